#include "frame/config_reader.h"

#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/runtime_error.h"

namespace kes {

std::string ConfigArgument;

namespace {

constexpr size_t kReadChunk = 4096;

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

int TextFile::Open(const std::string& path) {
  name_ = path;
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  file_.reset();
  return GetEnv()->OpenFile(path, OpenMode::kReadOnly, &file_);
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
  if (AtEnd()) return false;
  while (true) {
    if (pos_ >= buffer_.size() && !Fill()) return true;
    char c = buffer_[pos_++];
    if (c == '\n') return true;
    if (c == '\r') {
      if (pos_ >= buffer_.size()) Fill();
      if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    if (line->size() < kMaxText) *line += c;
  }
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
