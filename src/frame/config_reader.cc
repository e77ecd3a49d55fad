#include "frame/config_reader.h"

#include <set>

#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/runtime_error.h"
#include "support/charset.h"

namespace kes {

std::string ConfigArgument;

namespace {

constexpr size_t kReadChunk = 4096;
// Bytes a line of a UTF-8 file may take: 255 characters of up to 4 bytes.
constexpr size_t kMaxUtf8Line = 4 * kMaxText;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Whether the file of that name is read for the first time in this run.
bool FirstReading(const std::string& name) {
  static std::set<std::string> read;
  return read.insert(name).second;
}

// A line cut at kMaxUtf8Line bytes may end inside a character: that part
// is dropped rather than read as a malformed one.
void DropCutSequence(std::string* line) {
  for (size_t back = 1; back <= 3 && back <= line->size(); ++back) {
    const unsigned char c = static_cast<unsigned char>((*line)[line->size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) line->resize(line->size() - back);
    return;
  }
}

// Splits at the first blank; both parts trimmed.
void SplitKeyword(const std::string& line, std::string* keyword, std::string* argument) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    *keyword = Trim(line);
    argument->clear();
  } else {
    *keyword = Trim(line.substr(0, blank));
    *argument = Trim(line.substr(blank + 1));
  }
}

}  // namespace

TextFile::~TextFile() { FinishWarnings(); }

int TextFile::Open(const std::string& path) {
  FinishWarnings();
  name_ = path;
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  utf8_ = false;
  line_no_ = 0;
  file_.reset();
  int rc = GetEnv()->OpenFile(path, OpenMode::kReadOnly, &file_);
  if (rc != kOsOk) return rc;
  utf8_ = DetectUtf8();
  // A files list is read by several services in one run: what it holds is
  // said the first time only.
  if (utf8_ && FirstReading(name_)) {
    warnings_ = std::make_unique<RecordLines>(name_);
    if (LogLevel >= 3) LogLine(GetMessage(kMsgReadAsUtf8) + " (" + name_ + ")");
  }
  return kOsOk;
}

bool TextFile::DetectUtf8() {
  Utf8Detector detector;
  std::string block(kReadChunk, '\0');
  for (;;) {
    size_t got = 0;
    if (file_->Read(block.data(), block.size(), &got) != kOsOk) RaiseRuntimeError(kRteDiskRead);
    if (got == 0) break;
    detector.Feed(block.data(), got);
    // Code page 850 text is told apart at its first accented letter.
    if (detector.Refused()) break;
  }
  if (file_->Seek(0) != kOsOk) RaiseRuntimeError(kRteDiskRead);
  return detector.LooksLikeUtf8();
}

void TextFile::ConvertLine(std::string* line) {
  if (line_no_ == 1 && line->starts_with(kByteOrderMark)) line->erase(0, 3);
  DropCutSequence(line);
  std::u32string missing;
  *line = ToCp850(*line, Charset::kUtf8, &missing);
  if (line->size() > kMaxText) line->resize(kMaxText);
  if (!warnings_) return;
  for (char32_t c : missing) {
    warnings_->Log("WARNING : " + CodePointText(c) + " " + GetMessage(kMsgNoCp850Form) + " (" +
                   name_ + " " + GetMessage(kMsgLineNo) + IntToStr(line_no_) + ")");
  }
}

void TextFile::FinishWarnings() {
  if (warnings_) warnings_->Finish();
  warnings_.reset();
}

bool TextFile::Fill() {
  if (eof_ || !file_) {
    eof_ = true;
    return false;
  }
  buffer_.erase(0, pos_);
  pos_ = 0;
  size_t old = buffer_.size();
  buffer_.resize(old + kReadChunk);
  size_t got = 0;
  int rc = file_->Read(&buffer_[old], kReadChunk, &got);
  // A read error is an input/output fault, never the end of the file: the
  // lines after it would be lost without a word.
  if (rc != kOsOk) RaiseRuntimeError(kRteDiskRead);
  buffer_.resize(old + got);
  if (got == 0) eof_ = true;
  return buffer_.size() > old;
}

bool TextFile::AtEnd() {
  if (pos_ < buffer_.size()) return false;
  return !Fill();
}

// A line longer than kMaxText keeps its first kMaxText characters and the
// rest is dropped, so that one physical line is always one line read and the
// line numbers of the errors stay right.
bool TextFile::ReadRawLine(std::string* line) {
  line->clear();
  if (AtEnd()) {
    FinishWarnings();
    return false;
  }
  ++line_no_;
  const size_t limit = utf8_ ? kMaxUtf8Line : kMaxText;
  while (true) {
    if (pos_ >= buffer_.size() && !Fill()) break;
    char c = buffer_[pos_++];
    if (c == '\n') break;
    if (c == '\r') {
      if (pos_ >= buffer_.size()) Fill();
      if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
      break;
    }
    if (line->size() < limit) *line += c;
  }
  if (utf8_) ConvertLine(line);
  return true;
}

void ReadConfigLine(TextFile& file, std::string* keyword, std::string* argument, char comment) {
  keyword->clear();
  argument->clear();
  ConfigArgument.clear();
  std::string raw;
  while (file.ReadRawLine(&raw)) {
    ++ConfigLineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == comment) continue;
    for (char& c : line)
      if (c == '\t') c = ' ';
    std::string case_kept_keyword;
    SplitKeyword(line, &case_kept_keyword, &ConfigArgument);
    SplitKeyword(UpperCase(line), keyword, argument);
    return;
  }
}

TextBlock ReadTextBlock(TextFile& file) {
  TextBlock block;
  std::string raw;
  while (file.ReadRawLine(&raw)) {
    ++ConfigLineNo;
    if (UpperCase(Trim(raw)) == "ENDTXT") return block;
    // Empty lines are kept as they are (AddLine would store a blank).
    block.push_back(raw);
  }
  FatalError(GetMessage(kMsgMissingEndTxt));
}

}  // namespace kes
