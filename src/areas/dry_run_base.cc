/*
 * Keeps a dry run's writes in memory. TDryRunBase passes reads, counts and locks to the base it
 * owns, and appends added messages to a per-tag vector in a static map that lives for the whole
 * run. Any TDryRunBase opened later for the same tag therefore finds them after the stored
 * messages. TEmptyBase answers as a base with no messages and refuses adds, so it sits under a
 * TDryRunBase for areas without a base. LogWouldPost logs a preview of a message, and a set of
 * reported tags keeps the missing-base line to one per tag.
 */
#include "areas/dry_run_base.h"

#include <map>
#include <set>

#include "frame/catalogue.h"
#include "frame/log.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

namespace {

// The messages added in this run, by area tag.
std::map<std::string, std::vector<std::unique_ptr<TMessage>>>& AddedMessages() {
  static std::map<std::string, std::vector<std::unique_ptr<TMessage>>> added;
  return added;
}

// The tags whose missing base has been reported in this run.
std::set<std::string>& ReportedMissing() {
  static std::set<std::string> reported;
  return reported;
}

}  // namespace

TDryRunBase::TDryRunBase(std::unique_ptr<TMsgBase> base, const std::string& tag)
    : base_(std::move(base)), tag_(tag), added_(&AddedMessages()[tag]) {}

void TDryRunBase::SetLastRead(int32_t index) {
  if (LogLevel >= 3) LogLine(GetMessage(kMsgWouldSetLastRead) + " " + tag_ + " " + IntToStr(index));
}

int32_t TDryRunBase::GetMaxMessages() {
  return max_messages_ >= 0 ? max_messages_ : base_->GetMaxMessages();
}

std::unique_ptr<TMessage> TDryRunBase::Read(int32_t index, bool with_text) {
  auto read_stored = [&] {
    return with_text ? base_->ReadMessage(index) : base_->ReadHeader(index);
  };
  // Counting a *.MSG area probes for files: not done for every message of
  // an area that got nothing in this run.
  if (added_->empty()) return read_stored();
  const int32_t stored = base_->MessageCount();
  if (index <= stored) return read_stored();
  // Added messages follow the stored ones: with 2 stored, index 3 gives k = 0 and index 4 gives k
  // = 1.
  const size_t k = static_cast<size_t>(index - stored - 1);
  if (k >= added_->size()) {
    MsgBErr = kErrBadIndex;
    return nullptr;
  }
  return (*added_)[k]->Clone();
}

bool TDryRunBase::AddMessage(TMessage* msg) {
  // The MSGID goes onto the caller's message before the copy is taken, so both carry the same one.
  msg->AddMsgId();
  added_->push_back(msg->Clone());
  return true;
}

int32_t TDryRunBase::MessageCount() {
  return base_->MessageCount() + static_cast<int32_t>(added_->size());
}

void TDryRunBase::ForgetAddedMessages() {
  // Clearing the reported tags as well lets a later run log a missing base again.
  AddedMessages().clear();
  ReportedMissing().clear();
}

std::unique_ptr<TMessage> TEmptyBase::ReadMessage(int32_t) {
  MsgBErr = kErrBadIndex;
  return nullptr;
}

bool TEmptyBase::DeleteMessage(int32_t) {
  MsgBErr = kErrBadIndex;
  return false;
}

bool TEmptyBase::AddMessage(TMessage*) {
  MsgBErr = kErrNotSupported;
  return false;
}

void LogWouldPost(const std::string& tag, const TMessage& msg) {
  if (LogLevel < 2) return;
  StringList lines;
  std::string text = msg.Text;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  size_t start = 0;
  // Each '\r' ends a line, so "Hello\r" gives the one line "Hello" and no empty last line.
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  LogLine(GetMessage(kMsgWouldPost) + " " + tag + " : \"" + BlankControls(msg.Subject) + "\" (" +
          BlankControls(msg.From) + " -> " + BlankControls(msg.To) + "), " +
          IntToStr(static_cast<int64_t>(lines.size())) + " " + GetMessage(kMsgLines) + " :");
  for (size_t i = 0; i < lines.size() && i < kPreviewLines; ++i) {
    LogLine("  | " + BlankControls(lines[i]));
  }
}

std::unique_ptr<TMsgBase> MissingBaseStandIn(const std::string& tag, const std::string& path) {
  // insert reports true only for a tag not yet in the set, so each tag is logged once per run.
  if (ReportedMissing().insert(tag).second) {
    LogLine(GetMessage(kMsgMissingBaseEmpty) + " " + tag + " (" + path + ")");
  }
  return std::make_unique<TDryRunBase>(std::make_unique<TEmptyBase>(), tag);
}

}  // namespace kes
