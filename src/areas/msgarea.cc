#include "areas/msgarea.h"

#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "support/text.h"

namespace kes {

std::vector<std::unique_ptr<MsgAreaDef>> MsgAreas;

namespace {


const char* TypeLabel(uint8_t type) {
  switch (type) {
    case btFido:
      return " *.MSG  ";
    case btJam:
      return " JAM    ";
    case btHudson:
      return " Hudson ";
    case btSquish:
      return " Squish ";
    default:
      return " ?????? ";
  }
}

const char* KindLabel(uint8_t kind) {
  switch (kind) {
    case akNetMail:
      return "NetMail  ";
    case akEchoMail:
      return "EchoMail ";
    case akLocal:
      return "Local    ";
    default:
      return "???????? ";
  }
}

}  // namespace

std::unique_ptr<MsgAreaDef> ParseMsgAreaLine(const std::string& line) {
  auto def = std::make_unique<MsgAreaDef>();
  std::string piece;
  std::string rest = line;

  SplitAt(rest, &piece, &rest, ' ');
  if (piece.empty()) FatalError(GetMessage(kMsgInvalidArea));
  def->Tag = UpperCase(piece).substr(0, kMaxTagLength);

  if (rest.empty() || rest[0] != '"') FatalError(GetMessage(kMsgInvalidAreaName));
  rest.erase(0, 1);
  // The description is only checked for its closing quote, then dropped.
  SplitAt(rest, &piece, &rest, '"');
  if (rest.empty()) FatalError(GetMessage(kMsgMissingClosingQuote));

  switch (rest[0]) {
    case 'F':
      def->BaseType = btFido;
      break;
    case 'M':
      def->BaseType = btSquish;
      break;
    case 'J':
      def->BaseType = btJam;
      break;
    case 'H':
      def->BaseType = btHudson;
      break;
    default:
      FatalError(GetMessage(kMsgUnknownType));
  }
  // A one-letter type word is followed by a blank, which reads as netmail.
  if (rest.size() >= 2) {
    switch (rest[1]) {
      case 'E':
        def->Kind = akEchoMail;
        break;
      case 'L':
        def->Kind = akLocal;
        break;
      default:
        def->Kind = akNetMail;
        break;
    }
  }

  SplitAt(rest, &piece, &rest, ' ');  // the type word
  if (rest.empty()) FatalError(GetMessage(kMsgMissingPath));
  SplitAt(rest, &piece, &rest, ' ');  // whatever follows the location is ignored
  def->Path = piece.substr(0, kMaxPathLength);

  // A *.MSG directory always ends with a separator.  On this platform '/'
  // separates as well as '\', so a path that already ends with one keeps it.
  if (def->BaseType == btFido && def->Path.back() != '\\' && def->Path.back() != '/') {
    def->Path = (def->Path + '\\').substr(0, kMaxPathLength);
  }

  if (LogLevel >= 3) {
    LogLine("  Msg area : " + PadRight(def->Tag, 20) + TypeLabel(def->BaseType) +
            KindLabel(def->Kind) + def->Path);
  }
  return def;
}

int FindMsgArea(const std::string& tag) {
  const std::string wanted = UpperCase(tag);
  for (size_t i = 0; i < MsgAreas.size(); ++i) {
    if (MsgAreas[i]->Tag == wanted) return static_cast<int>(i);
  }
  return -1;
}

void KeywordArea(const std::string& upper_argument) {
  std::unique_ptr<MsgAreaDef> def = ParseMsgAreaLine(upper_argument);
  if (FindMsgArea(def->Tag) != -1) {
    FatalError(GetMessage(kMsgDuplicateArea) + " (" + def->Tag + ")");
  }
  MsgAreas.push_back(std::move(def));
}

}  // namespace kes
