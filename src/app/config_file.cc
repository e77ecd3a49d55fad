/*
 * Reads configuration files line by line and applies each keyword through a table of handlers,
 * which check the argument and store it in the global settings or hand it to the area, filter and
 * file-service modules. ReadConfigFile drives the loop: ReadConfigLine splits a line into keyword
 * and argument, ApplyKeyword finds the handler by exact name, and a handler may read further lines
 * of the same file (text blocks, filters) or start a nested ReadConfigFile for INCLUDE. The
 * nesting depth lives in a file-level counter kept by IncludeLevel, and ConfigLineNo is saved and
 * restored around each file. A refused value ends the run through FatalError.
 */
#include "app/config_file.h"

#include <cstring>

#include "areas/area_files.h"
#include "areas/msgarea.h"
#include "areas/written_areas.h"
#include "fileservices/filearea.h"
#include "filters/filterdef.h"
#include "frame/catalogue.h"
#include "frame/config_reader.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "support/dates.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

namespace {

// ADDRESS keeps at most this many characters of its argument, and only that cut text is parsed.
constexpr size_t kAddressLength = 30;
// Upper bound of SQUISHMAXMSG; 2000000001 is refused, and 99999999999 is already refused by Long
// because it does not fit 32 bits.
constexpr int32_t kMaxSquishMessages = 2000000000;
// At most this many files are open at once: the main file at depth 0 through the 16th at depth 15,
// so the INCLUDE inside the 16th is the one refused.
constexpr int kMaxIncludeDepth = 16;

// Incremented and decremented only by IncludeLevel and compared in ReadConfigFile before a file is
// opened.
int g_include_depth = 0;

// Counts the files being read (INCLUDE nesting) while one is open.
class IncludeLevel {
 public:
  IncludeLevel() { ++g_include_depth; }
  ~IncludeLevel() { --g_include_depth; }
};

// One line of the file being read.
struct Line {
  // Both strings are the reader's per-line buffers, so a Line is only valid during the handler
  // call that receives it.
  TextFile& file;
  const std::string& keyword;
  // Handlers that must keep the case as written (names, subjects, FILEAREA, AREASWRITTENTO,
  // INCLUDE) read ConfigArgument instead of this field.
  const std::string& upper;  // the argument in upper case
};

// A text shorter than length comes back whole; substr never reads past the end.
std::string Cut(const std::string& text, size_t length) { return text.substr(0, length); }

// A signed 32-bit number, or the keyword's error.
int32_t Long(const std::string& argument, const std::string& error) {
  int32_t value = 0;
  // Any text StrToLong refuses, an empty argument or a number too wide for 32 bits included, stops
  // the run with the keyword's own message.
  if (!StrToLong(argument, &value)) FatalError(error);
  return value;
}

// An unsigned 16-bit number.  A value outside 0..65535 is refused with the
// keyword's error rather than wrapped to its low 16 bits: LOCKMAXDELAY 70000
// silently becoming 4464 would surprise anyone.
uint16_t Word(const std::string& argument, const std::string& error) {
  int32_t value = Long(argument, error);
  if (value < 0 || value > 0xFFFF) FatalError(error);
  return static_cast<uint16_t>(value);
}

// A text block, allowed once.
void Block(const Line& line, std::unique_ptr<TextBlock>* slot, const std::string& error) {
  // The check comes before the block is read, so a second definition is reported on the keyword's
  // line, not on the line of its closing EndTxt.
  if (*slot) FatalError(error);
  *slot = std::make_unique<TextBlock>(ReadTextBlock(line.file));
}

void Block(const Line& line, std::unique_ptr<TextBlock>* slot, int message) {
  Block(line, slot, GetMessage(message));
}

// Used where no dedicated message exists: the general "already defined" text followed by the
// keyword as it was read.
void BlockNamed(const Line& line, std::unique_ptr<TextBlock>* slot) {
  Block(line, slot, GetMessage(kMsgKeywordTwice) + " " + line.keyword);
}

using Handler = void (*)(const Line&);

// One table entry: the upper-case keyword name and the handler that consumes its line.
struct Keyword {
  const char* name;
  Handler apply;
};

// The keywords, in the order the reader tests them.
const Keyword kKeywords[] = {
    {"SQUISHUSERNO",
     [](const Line& l) { SquishUserNo = Word(l.upper, GetMessage(kMsgBadSquishUserNo)); }},
    {"JAMUSERNAME", [](const Line& l) { JamUserCrc = JamCrc(l.upper); }},
    {"JAMUSERCRC",
     [](const Line& l) {
       // Read as signed 32 bits and reinterpreted, so -1 stores 0xFFFFFFFF.
       JamUserCrc = static_cast<uint32_t>(Long(l.upper, GetMessage(kMsgBadNumber)));
     }},
    {"FIDOUSERNO",
     [](const Line& l) {
       // The message carries the refused argument in parentheses, e.g. "(-1)".
       FidoUserNo = Word(l.upper, GetMessage(kMsgBadFidoUserNo) + " (" + l.upper + ")");
     }},
    {"LOGLEVEL", [](const Line& l) { LogLevel = Word(l.upper, GetMessage(kMsgBadLogLevel)); }},
    // 0 is accepted, as the message says: a Squish base takes 0 as "no
    // limit".
    {"SQUISHMAXMSG",
     [](const Line& l) {
       int32_t v = Long(l.upper, GetMessage(kMsgBadSquishMaxMsg));
       if (v < 0 || v > kMaxSquishMessages) FatalError(GetMessage(kMsgBadSquishMaxMsg));
       SquishMaxMsg = v;
     }},
    {"LOGSIZELIMIT",
     [](const Line& l) { LogSizeLimit = Long(l.upper, GetMessage(kMsgBadLogSizeLimit)); }},
    // The log is code page 850 unless the operator reads it in UTF-8.
    {"LOGCHARSET",
     [](const Line& l) {
       // The argument is already upper case, so "utf-8" and "cp850" are accepted too; an empty
       // argument falls to the error with "()".
       if (l.upper == "CP850") {
         LogCharset = Charset::kCp850;
       } else if (l.upper == "UTF-8") {
         LogCharset = Charset::kUtf8;
       } else {
         FatalError(GetMessage(kMsgBadLogCharset) + " (" + l.upper + ")");
       }
     }},
    {"STATMSGFROM", [](const Line&) { StatMsgFrom = Cut(ConfigArgument, kNameFieldSize); }},
    {"STATMSGTO", [](const Line&) { StatMsgTo = Cut(ConfigArgument, kNameFieldSize); }},
    {"STATMSGSUBJECT",
     [](const Line&) { StatMsgSubject = Cut(ConfigArgument, kSubjectFieldSize); }},
    {"NFASUBJECT", [](const Line&) { NfaSubject = Cut(ConfigArgument, kSubjectFieldSize); }},
    {"AREA", [](const Line& l) { KeywordArea(l.upper); }},
    {"BEGINFILTER", [](const Line& l) { KeywordBeginFilter(l.file); }},
    {"TRACKKEYWORD", [](const Line&) { TrackKeyword = true; }},
    {"FRANCAIS",
     [](const Line&) {
       // The language changes before anything else, so every later message, errors included, comes
       // in French from this line on.
       SetLanguage(Language::kFrench);
       if (LogLevel >= 4)
         LogLine(
             "Messages en fran\x87"
             "ais");
     }},
    {"ENGLISH",
     [](const Line&) {
       SetLanguage(Language::kEnglish);
       if (LogLevel >= 4) LogLine("English language selected");
     }},
    {"AREAFILE", [](const Line& l) { KeywordAreaFile(l.upper); }},
    {"AFXMAXANSWERS",
     [](const Line& l) { AfxMaxAnswers = Word(l.upper, GetMessage(kMsgBadNumber)); }},
    {"AFXMAXDESCLINES",
     [](const Line& l) { AfxMaxDescLines = Word(l.upper, GetMessage(kMsgBadNumber)); }},
    {"AFXREQAREA", [](const Line& l) { AfxReqArea = Cut(l.upper, kMaxTagLength); }},
    {"NFAANNOUNCE",
     [](const Line& l) {
       // Duplicate detection rests on the stored tag being non-empty, so an earlier NFAANNOUNCE
       // with no argument does not count as a first definition.
       if (!NfaAnnounce.empty()) FatalError(GetMessage(kMsgNfaAnnounceTwice));
       NfaAnnounce = Cut(l.upper, kMaxTagLength);
     }},
    {"AFXANSAREA", [](const Line& l) { AfxAnsArea = Cut(l.upper, kMaxTagLength); }},
    {"AFXFOUNDHDR", [](const Line& l) { Block(l, &AfxFoundHdr, kMsgAfxFoundHdrTwice); }},
    {"AFXFOUNDFTR", [](const Line& l) { Block(l, &AfxFoundFtr, kMsgAfxFoundFtrTwice); }},
    {"STATFTR", [](const Line& l) { Block(l, &StatFtr, kMsgStatFtrTwice); }},
    {"NFAMESSAGEHDR", [](const Line& l) { Block(l, &NfaMessageHdr, kMsgNfaMessageHdrTwice); }},
    {"NFAMESSAGEFTR", [](const Line& l) { Block(l, &NfaMessageFtr, kMsgNfaMessageFtrTwice); }},
    {"AFLFILEHDR", [](const Line& l) { Block(l, &AflFileHdr, kMsgAflFileHdrTwice); }},
    {"AFLFILEFTR", [](const Line& l) { Block(l, &AflFileFtr, kMsgAflFileFtrTwice); }},
    {"FILEAREA", [](const Line&) { KeywordFileArea(Cut(ConfigArgument, kMaxText)); }},
    {"ADDRESS",
     [](const Line& l) {
       // The cut text is stored before it is parsed; a text that does not parse ends the run
       // anyway.
       SystemAddressText = Cut(l.upper, kAddressLength);
       if (!ParseAddress(SystemAddressText, &SystemAddress)) FatalError(GetMessage(kMsgBadAddress));
     }},
    {"LORAFILES", [](const Line& l) { KeywordLoraFiles(Cut(l.upper, kMaxText)); }},
    {"MAXIMUSFILES", [](const Line& l) { KeywordMaximusFiles(Cut(l.upper, kMaxText)); }},
    {"NFAMEMOSIZE",
     [](const Line& l) {
       // The range is checked on the 32-bit value before narrowing: 65636 would otherwise wrap to
       // 100, a valid size.
       int32_t v = Long(l.upper, GetMessage(kMsgBadNumber));
       if (v < 100 || v > 16300) FatalError(GetMessage(kMsgBadNfaMemoSize));
       NfaMemoSize = static_cast<uint16_t>(v);
     }},
    {"AFXSCAN", [](const Line& l) { KeywordScan(l.keyword, l.upper); }},
    {"NFASCAN", [](const Line& l) { KeywordScan(l.keyword, l.upper); }},
    {"NFAUNSCAN", [](const Line& l) { KeywordScan(l.keyword, l.upper); }},
    {"AFLSCAN", [](const Line& l) { KeywordScan(l.keyword, l.upper); }},
    {"LOCKMAXDELAY", [](const Line& l) { LockTimeout = Word(l.upper, GetMessage(kMsgBadNumber)); }},
    {"RESCAN", [](const Line&) { RescanMode = true; }},
    {"ALLFILESLISTING", [](const Line& l) { AllFilesListing = Cut(l.upper, kMaxText); }},
    // Kept whole: a directory cut short would be another directory.
    {"HUDSONPATH", [](const Line& l) { HudsonPath = l.upper; }},
    {"HUDSONUSERNO",
     [](const Line& l) {
       HudsonUserNo = Word(l.upper, GetMessage(kMsgBadHudsonUserNo) + " (" + l.upper + ")");
     }},
    {"FSTAREA", [](const Line& l) { FstArea = Cut(l.upper, kMaxTagLength); }},
    {"FSTFTR", [](const Line& l) { Block(l, &FstFtr, kMsgFstFtrTwice); }},
    {"FSTAREATPL", [](const Line& l) { BlockNamed(l, &FstAreaTpl); }},
    {"AFLAREAHDR", [](const Line& l) { BlockNamed(l, &AflAreaHdr); }},
    {"AFLAREAFTR", [](const Line& l) { BlockNamed(l, &AflAreaFtr); }},
    {"AFXAREATPL", [](const Line& l) { BlockNamed(l, &AfxAreaTpl); }},
    {"AREASWRITTENTO",
     [](const Line& l) {
       // An AREASWRITTENTO with an empty argument leaves nothing defined, so a later one is still
       // accepted.
       if (WrittenAreasDefined()) FatalError(GetMessage(kMsgKeywordTwice) + " " + l.keyword);
       KeywordAreasWrittenTo(Cut(ConfigArgument, kMaxText));
     }},
    {"FSTSCAN", [](const Line& l) { KeywordScan(l.keyword, l.upper); }},
    {"FSTUNSCAN", [](const Line& l) { KeywordScan(l.keyword, l.upper); }},
    {"FSTSUBJECT", [](const Line&) { FstSubject = Cut(ConfigArgument, kSubjectFieldSize); }},
    {"POPUPONERROR", [](const Line&) { PopUpOnError = true; }},
    {"V128OK", [](const Line&) { V128Ok = true; }},
    {"INCLUDE", [](const Line&) { ReadConfigFile(Cut(ConfigArgument, kMaxText)); }},
};

// Linear search in table order with exact comparison; the keyword reaches here in upper case, so
// the file may spell it in any case.
void ApplyKeyword(const Line& line) {
  for (const Keyword& k : kKeywords) {
    if (line.keyword == k.name) {
      k.apply(line);
      return;
    }
  }
  FatalError(GetMessage(kMsgUnknownKeyword) + " (" + line.keyword + ")");
}

}  // namespace

// The depth test runs before ConfigLineNo is reset, so an INCLUDE too deep is reported with the
// line number of that INCLUDE in the parent file.
void ReadConfigFile(const std::string& name) {
  if (LogLevel >= 2) LogLine("> " + GetMessage(kMsgConfigFile) + " " + name);
  // An INCLUDE loop would otherwise open files until none can be opened;
  // the error names the INCLUDE line that goes one level too deep.
  if (g_include_depth >= kMaxIncludeDepth)
    FatalError("Too many nested INCLUDE files (" + name + ")");
  // ConfigLineNo is shared by every level; the parent's count is kept here while the included file
  // counts from 1.
  int32_t saved_line = ConfigLineNo;
  ConfigLineNo = 0;
  TextFile file;
  // ConfigLineNo is already 0 here, so the open failure carries no line number; FailureDetail adds
  // the system's reason as a second line.
  if (int rc = file.Open(name); rc != kOsOk) {
    FatalError(GetMessage(kMsgCantOpenConfig) + " (" + name + ")", FailureDetail(name, rc));
  }
  // Created only after a successful open, so a file that cannot be opened is not counted; its
  // destructor also lowers the depth when a fatal error unwinds out of this call.
  IncludeLevel level;
  // Reused for every line; the Line built below refers to them rather than copying.
  std::string keyword, argument;
  while (!file.AtEnd()) {
    ReadConfigLine(file, &keyword, &argument);
    // Blank and comment lines give an empty keyword and are skipped, while still counted in
    // ConfigLineNo.
    if (keyword.empty()) continue;
    ApplyKeyword(Line{file, keyword, argument});
  }
  // Reached only at a normal end; after a fatal error ConfigLineNo keeps the failing file's line
  // so the message can show it.
  ConfigLineNo = saved_line;
  if (LogLevel >= 3) LogLine("< Over with " + name);
}

std::vector<std::string> ConfigKeywordNames() {
  std::vector<std::string> names;
  // Copies the names in table order, the same order ApplyKeyword tests them.
  for (const Keyword& k : kKeywords) names.push_back(k.name);
  return names;
}

void CheckV128() {
  // Set by a V128OK line anywhere in the configuration, included files too.
  if (V128Ok) return;
  static const char* const kLines[] = {
      "Kestrune has undergone a lot of changes between v1.27 and",
      "1.28. Some of these changes may cause unwanted behaviours",
      "if Kestrune v1.28 is used with a configuration file that",
      "was designed for use with pre-1.28 versions.",
      "For this reason, I encourage you to check the Kestrune.Cfg",
      "file that came with your current version of Kestrune, and",
      "make the appropriate changes to your configuration file(s).",
  };
  std::string text;
  // Each line gets its own newline so the notice reaches the console in a single write.
  for (const char* line : kLines) text += std::string(line) + "\n";
  GetEnv()->ConsoleWrite(text);
  // The notice is written first so it is already on the console when the fatal error ends the run.
  FatalError(GetMessage(kMsgNotReadyFor128));
}

}  // namespace kes
