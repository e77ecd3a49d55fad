/*
 * Turns the area lists of three outside formats into message areas appended to MsgAreas, all
 * reached through KeywordAreaFile, which picks the reader by its type word. Each reader maps an
 * entry to a base type and kind, then composes an AREA-style line for ParseMsgAreaLine. Every
 * fault goes through FatalError. While a text file is read, LineCountScope makes faults name the
 * area file's own line and restores the configuration's count afterwards.
 */
#include "areas/area_files.h"

#include <cstdint>
#include <memory>

#include "areas/lora_sysmsg.h"
#include "areas/msgarea.h"
#include "frame/catalogue.h"
#include "frame/config_reader.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "platform/env.h"
#include "support/text.h"

namespace kes {

namespace {


// The definition line every reader composes, in the syntax of the AREA
// keyword: tag "description" <type><kind> location.
std::string ComposeAreaLine(const std::string& tag, const std::string& description, char type,
                            char kind, const std::string& location) {
  // Nothing is escaped. A quote inside the tag or description ends the quoted part early, and the
  // parser then meets leftover text where the type letters belong, which gives an unknown base
  // type fault.
  return tag + " \"" + description + "\" " + type + kind + " " + location;
}

void DefineArea(const std::string& line) { MsgAreas.push_back(ParseMsgAreaLine(line)); }

// Saves ConfigLineNo and sets it for an area file, so that the errors met in
// the file name its own lines; gives the saved count back on scope exit.
class LineCountScope {
 public:
  // The destructor also runs when FatalError unwinds out of a reader, so the count is given back
  // on error as well.
  explicit LineCountScope(int32_t start) : saved_(ConfigLineNo) { ConfigLineNo = start; }
  ~LineCountScope() { ConfigLineNo = saved_; }
  LineCountScope(const LineCountScope&) = delete;
  LineCountScope& operator=(const LineCountScope&) = delete;

 private:
  int32_t saved_;
};

}  // namespace

void ReadAreasBbs(const std::string& file_name) {
  const std::string file = file_name.substr(0, kMaxPathLength);
  if (LogLevel >= 2) LogLine("> " + GetMessage(kMsgProcessingAreaFile) + " " + file);

  TextFile text;
  // The file is opened before the line-count scope, so a missing file is reported against the
  // AREAFILE line of the configuration.
  if (text.Open(file) != 0) FatalError(GetMessage(kMsgCannotOpenAreaFile) + " (" + file + ")");
  if (text.AtEnd()) FatalError(GetMessage(kMsgAreaFileEmpty));

  {
    LineCountScope line_count(1);
    std::string line;
    text.ReadRawLine(&line);  // the system's name line

    std::string keyword;
    std::string argument;
    for (;;) {
      ReadConfigLine(text, &keyword, &argument);
      if (keyword.empty()) break;

      char type;
      std::string location;
      std::string tag;
      std::string rest;
      if (keyword[0] == '$' || keyword[0] == '!') {
        // "$path tag nodes..." is a Squish area, "!path tag nodes..." a JAM one.
        type = keyword[0] == '$' ? 'M' : 'J';
        // Joining lets the path follow the sign directly or after a space. For "$ /squish/spaced
        // SPACED" the keyword tail is empty, and the trimmed "/squish/spaced SPACED" still gives
        // the path and the tag SPACED.
        rest = Trim(keyword.substr(1) + " " + argument);
        SplitAt(rest, &location, &rest, ' ');
        SplitAt(rest, &tag, &rest, ' ');
      } else {
        int32_t board = 0;
        // A number is a Hudson board, and writing it back turns "+7" into "7".
        if (StrToLong(keyword, &board)) {
          type = 'H';
          location = IntToStr(board);
        } else if (keyword == "P") {
          continue;  // a pass-through area has no base
        } else {
          type = 'F';
          location = keyword;
        }
        SplitAt(argument, &tag, &rest, ' ');
      }
      // The tag is cut before the duplicate check, so tags that differ only past kMaxTagLength
      // collide.
      tag = tag.substr(0, kMaxTagLength);

      if (location.empty() || tag.empty()) {
        FatalError(GetMessage(kMsgBadAreaFileLine) + " (" + file + ")");
      }
      if (FindMsgArea(tag) != -1) {
        FatalError(GetMessage(kMsgDuplicateInAreaFile) + " (" + file + " : " + tag + ")");
      }
      // Areas.BBS carries no description or kind, so the tag is reused as the description and
      // every area is echo mail.
      DefineArea(ComposeAreaLine(tag, tag, type, 'E', location));
    }
  }

  if (LogLevel >= 2) LogLine("< Off Areas.BBS");
}

void ReadSquishCfg(const std::string& file_name) {
  const std::string file = file_name.substr(0, kMaxPathLength);
  if (LogLevel >= 2) LogLine("> " + GetMessage(kMsgProcessingSquishCfg) + " " + file);

  TextFile text;
  if (text.Open(file) != 0) FatalError(GetMessage(kMsgCantOpenFile) + " (" + file + ")");

  {
    LineCountScope line_count(0);
    std::string keyword;
    std::string argument;
    for (;;) {
      ReadConfigLine(text, &keyword, &argument);
      if (keyword.empty()) break;

      char kind;
      if (keyword == "ECHOAREA") {
        kind = 'E';
      } else if (keyword == "NETAREA" || keyword == "DUPEAREA") {
        kind = 'N';
      } else if (keyword == "BADAREA") {
        kind = 'L';
      } else {
        continue;
      }
      // The switches are found anywhere in the argument. -0 drops a pass-through area before any
      // type is chosen, and -$ (also inside -$m500) makes a Squish base; otherwise the base is
      // Fido.
      if (argument.find(" -0") != std::string::npos) continue;  // pass-through
      const char type = argument.find(" -$") != std::string::npos ? 'M' : 'F';

      std::string tag;
      std::string location;
      std::string rest;
      SplitAt(argument, &tag, &rest, ' ');
      SplitAt(rest, &location, &rest, ' ');
      tag = tag.substr(0, kMaxTagLength);
      if (tag.empty() || location.empty()) FatalError(GetMessage(kMsgBadSquishCfgLine));
      if (FindMsgArea(tag) != -1) {
        FatalError(GetMessage(kMsgDuplicateInSquishCfg) + " (" + file + " : " + tag + ")");
      }
      DefineArea(ComposeAreaLine(tag, tag, type, kind, location));
    }
  }

  if (LogLevel >= 2) LogLine("< Off Squish.Cfg");
}

void ReadLoraSysMsg(const std::string& file) {
  if (LogLevel >= 2) LogLine("> Processing Lora SysMsg.Dat (" + file + ")");

  std::unique_ptr<File> data;
  if (GetEnv()->OpenFile(file, OpenMode::kReadOnly, &data) != 0) {
    FatalError(GetMessage(kMsgCantOpenFile) + " (" + file + ")");
  }

  uint8_t buffer[kLoraMsgAreaRecordSize];
  for (long record_no = 1;; ++record_no) {
    size_t got = 0;
    const int rc = data->Read(buffer, sizeof buffer, &got);
    if (rc != 0) {
      FatalError(GetMessage(kMsgCantOpenFile) + " (" + file + " : " + IntToStr(rc) + ")");
    }
    // Zero bytes is the normal end, so an empty file defines nothing.
    if (got == 0) break;
    LoraMsgAreaRecord record;
    if (!DecodeLoraMsgAreaRecord(buffer, got, &record)) {
      // Lora writes whole records only: a short tail is damage, not an area.
      LogLine("WARNING : " + file + " ends with an incomplete record of " + IntToStr(got) +
              " bytes, ignored");
      break;
    }

    const std::string tag = record.tag.substr(0, kMaxTagLength);
    if (Trim(tag).empty()) {
      // Unused records and areas without an echo tag cannot be named by
      // any service, so they are passed over instead of ending the run.
      if (LogLevel >= 3) LogLine("  Lora record " + IntToStr(record_no) + " has no tag, skipped");
      continue;
    }

    char type = 0;
    std::string location = record.path;
    // The base is chosen by precedence. A nonzero unsupported word rules the record out. Otherwise
    // a nonzero board makes a Hudson area named by its number, whatever the non-Hudson word holds.
    // Otherwise a zero non-Hudson word gives Squish or Fido by the Squish flag. In every other
    // case type stays 0.
    if (record.unsupported_word == 0) {
      if (record.board != 0) {
        type = 'H';
        location = IntToStr(record.board);
      } else if (record.non_hudson_word == 0) {
        type = (record.flags & kLoraFlagSquish) ? 'M' : 'F';
      }
    }
    // EchoMail wins when both mail flags are set; with neither flag the area is local.
    const char kind = (record.flags & kLoraFlagEchoMail)  ? 'E'
                      : (record.flags & kLoraFlagNetMail) ? 'N'
                                                          : 'L';
    if (type == 0) {
      // Logged at every log level, and the run goes on.
      LogLine("  " + GetMessage(kMsgUnsupportedFormat) + " (" + tag + ")");
      continue;
    }

    std::unique_ptr<MsgAreaDef> def =
        ParseMsgAreaLine(ComposeAreaLine(tag, record.description, type, kind, location));
    // Checked on the parsed tag, which the fault shows upper-cased: a record tagged "Fido.Sysop"
    // clashes with an existing FIDO.SYSOP.
    if (FindMsgArea(def->Tag) != -1) {
      FatalError(GetMessage(kMsgDuplicateArea) + " (" + def->Tag + ")");
    }
    MsgAreas.push_back(std::move(def));
  }

  data.reset();
  if (LogLevel >= 2) LogLine("< Off Lora SysMsg.Dat");
}

void KeywordAreaFile(const std::string& upper_argument) {
  std::string type;
  std::string file;
  SplitAt(upper_argument, &type, &file, ' ');
  if (file.empty()) FatalError(GetMessage(kMsgNoFileName));
  // Only upper-case type words match. The missing file name is checked first, so an empty argument
  // gives that fault rather than a bad type.
  if (type == "AREASBBS") {
    ReadAreasBbs(file);
  } else if (type == "SQUISH") {
    ReadSquishCfg(file);
  } else if (type == "LORA") {
    ReadLoraSysMsg(file);
  } else {
    FatalError(GetMessage(kMsgBadAreaFileType));
  }
}

}  // namespace kes
