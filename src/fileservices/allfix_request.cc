#include "fileservices/allfix_request.h"

#include <algorithm>
#include <string>

#include "frame/catalogue.h"
#include "frame/log.h"
#include "support/text.h"

namespace kes {

namespace {

// Tokens with fewer significant characters than this ask for too much of
// the file areas ("ZIP", "*.*") and are dropped.
constexpr size_t kMinSignificant = 4;

size_t SignificantCharacters(const std::string& token) {
  size_t count = 0;
  for (char c : token) {
    if (c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) ++count;
  }
  return count;
}

// Cuts the first token from the front of text (upper case, trimmed) and
// gives it with its marker.
void CutToken(std::string* text, std::string* token, char* marker) {
  std::string& t = *text;
  if (t[0] == '"') {
    // "quoted words": one keyword, blanks included.
    size_t close = t.find('"', 1);
    *token = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    t.erase(0, close == std::string::npos ? t.size() : close + 1);
    *marker = KeywordMarker;
  } else if (t[0] == '/') {
    // /word or /"quoted words": a keyword.
    t.erase(0, 1);
    if (!t.empty() && t[0] == '"') {
      t.erase(0, 1);
      SplitAt(t, token, &t, '"');
    } else {
      SplitAt(t, token, &t, ' ');
    }
    *marker = KeywordMarker;
  } else {
    SplitAt(t, token, &t, ' ');
    *marker = FileSpecMarker;
  }
  t = Trim(t);
}

std::string Summary(const AfxRequest& request, size_t max_summary) {
  std::string summary;
  for (size_t i = 0; i < request.size() && summary.size() < max_summary; ++i) {
    std::string element = request[i];
    if (!element.empty() && element[0] == AndMarker) {
      if (i > 0) summary += " & ";
      element.erase(0, 1);
    } else if (i > 0) {
      summary += " | ";
    }
    // The plain line of an empty request shows as a keyword without its
    // first letter.
    summary += !element.empty() && element[0] == FileSpecMarker ? "FileSpec(" : "KeyWord(";
    if (!element.empty()) summary.append(element, 1, std::string::npos);
    summary += ")";
  }
  if (summary.size() > max_summary) summary.resize(max_summary);
  return summary;
}

// One part (name or extension) of a mask against the same part of an entry,
// from position first on.  Parts of 8.3 names have the same width on both
// sides; beyond the shorter one the entry reads as blanks and the mask as
// '?' when it ends in '?' (it came from a '*', or the last DOS position
// accepts anything), as blanks otherwise.
bool PartMatches(const std::string& mask, const std::string& entry, size_t first) {
  const size_t width = std::max(mask.size(), entry.size());
  const char mask_fill = !mask.empty() && mask.back() == '?' ? '?' : ' ';
  for (size_t i = first; i < width; ++i) {
    const char m = i < mask.size() ? mask[i] : mask_fill;
    const char e = i < entry.size() ? entry[i] : ' ';
    if (m != '?' && m != e) return false;
  }
  return true;
}

bool FileSpecMatches(const std::string& mask, const FileEntry& entry) {
  std::string name, ext;
  SplitFileName(mask, &name, &ext);
  // Without an extension the mask accepts any.
  if (Trim(ext).empty()) SplitFileName(mask + ".*", &name, &ext);
  if (DebugMode) LogLine("Match FSp : " + name + ext + "/" + entry.Name + entry.Ext);
  return PartMatches(name, entry.Name, 0) && PartMatches(ext, entry.Ext, 1);
}

bool KeywordMatches(const std::string& keyword, const FileEntry& entry) {
  if (DebugMode) LogLine("Match Kwd : " + keyword + "/" + entry.Name + entry.Ext);
  for (const std::string& line : entry.Desc) {
    if (UpperCase(line).find(keyword) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool AnalyzeRequest(const std::string& text, size_t max_summary, AfxRequest* request,
                    std::string* summary) {
  if (LogLevel >= 4) LogLine("> Analyzing Afx request (" + text + ")");
  request->clear();
  std::string rest = UpperCase(Trim(text));
  bool and_mode = false;
  while (!rest.empty()) {
    std::string token;
    char marker = FileSpecMarker;
    CutToken(&rest, &token, &marker);
    if (marker == FileSpecMarker && token == "AND") {
      and_mode = true;
      continue;
    }
    if (marker == FileSpecMarker && token == "OR") continue;
    if (SignificantCharacters(token) < kMinSignificant) {
      and_mode = false;
      continue;
    }
    request->push_back((and_mode ? std::string(1, AndMarker) : std::string()) + marker + token);
  }

  const bool usable = !request->empty();
  if (!usable) request->push_back(GetMessage(kMsgEmptyRequest));
  *summary = Summary(*request, max_summary);
  if (LogLevel >= 4) {
    LogLine("  Analyzis : \xAE" + *summary + "\xAF");
    LogLine("< Off request analyzis");
  }
  return usable;
}

bool MatchRequest(const AfxRequest& request, const FileEntry& entry) {
  bool result = false;
  bool match = false;
  for (size_t i = 0; i < request.size(); ++i) {
    const std::string& element = request[i];
    const bool joined_by_and = !element.empty() && element[0] == AndMarker;
    const size_t at = joined_by_and ? 1 : 0;
    if (element.size() > at && element[at] == FileSpecMarker) {
      match = FileSpecMatches(element.substr(at + 1), entry);
    } else if (element.size() > at && element[at] == KeywordMarker) {
      match = KeywordMatches(element.substr(at + 1), entry);
    }
    // Anything else leaves the previous match as it was.

    // A term joined by AND to nothing (its left neighbour was dropped) is
    // the first term: joined to the false start value it could never match.
    if (joined_by_and && i > 0) {
      result = result && match;
    } else {
      result = result || match;
    }
  }
  return result;
}

}  // namespace kes
