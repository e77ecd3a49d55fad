// The message bases of a dry run (the TEST word): everything is read as in a
// real run, nothing is written.
//
// TOB puts a TDryRunBase in front of every base it opens during a dry run.
// Reading, counting and locking go to the real base (a dry run reads under
// the same locks as a real one, so it is safe beside a running tosser); every
// change stays in memory.  A message added is kept under the area's tag for
// the rest of the run, so that a later step reading the same area (a filter
// scanning the area of the announcements, or the destination of an earlier
// filter) finds it where the real run would have written it.
//
// An area whose base does not exist yet, which a real run would create, is
// a TEmptyBase behind its TDryRunBase: an empty area that creates nothing.
//
// What the formats write as a side effect of opening or reading (a last-read
// file a base lacks, a JAM user's new last-read record) is kept off the disk
// by ReadOnlyEnv (platform/read_only_env.h), on which a dry run runs.
#ifndef KESTRUNE_AREAS_DRY_RUN_BASE_H_
#define KESTRUNE_AREAS_DRY_RUN_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/msgbase.h"

namespace kes {

class TDryRunBase : public TMsgBase {
 public:
  // base: the real base (or a TEmptyBase), owned; tag: the area's tag as
  // defined (upper case), under which added messages are kept.
  TDryRunBase(std::unique_ptr<TMsgBase> base, const std::string& tag);

  bool Lock() override { return base_->Lock(); }
  void Unlock() override { base_->Unlock(); }
  int32_t GetLastRead() override { return base_->GetLastRead(); }
  // Nothing is stored; at log level 3 the pointer is logged ("Last-read
  // pointer a real run would set: " + tag + " " + index).
  void SetLastRead(int32_t index) override;
  // The value set on this object, else the base's.
  int32_t GetMaxMessages() override;
  void SetMaxMessages(int32_t count) override { max_messages_ = count; }
  // The base's messages, then those added to the area in this run.
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override { return Read(index, true); }
  std::unique_ptr<TMessage> ReadHeader(int32_t index) override { return Read(index, false); }
  bool ReadsHeaderAlone() const override { return base_->ReadsHeaderAlone(); }
  // Nothing is deleted: true.
  bool DeleteMessage(int32_t index) override { return true; }
  // Gives msg a fresh MSGID as every base does, and keeps a copy in memory
  // as the area's next message: true.
  bool AddMessage(TMessage* msg) override;
  int32_t MessageCount() override;

  // Forgets the messages added in this run (for tests that run twice).
  static void ForgetAddedMessages();

 private:
  std::unique_ptr<TMessage> Read(int32_t index, bool with_text);

  std::unique_ptr<TMsgBase> base_;
  std::string tag_;
  std::vector<std::unique_ptr<TMessage>>* added_;  // of the whole run, by tag
  int32_t max_messages_ = -1;                      // -1: not set
};

// An area without messages: no last-read pointer, nothing to read, nothing
// written; the locks only count.
class TEmptyBase : public TMsgBase {
 public:
  bool Lock() override {
    ++lock_count_;
    return true;
  }
  void Unlock() override {
    if (lock_count_ > 0) --lock_count_;
  }
  int32_t GetLastRead() override { return 0; }
  void SetLastRead(int32_t) override {}
  int32_t GetMaxMessages() override { return 0; }
  void SetMaxMessages(int32_t) override {}
  // No message: nullptr with MsgBErr 1001 (bad index).
  std::unique_ptr<TMessage> ReadMessage(int32_t index) override;
  bool DeleteMessage(int32_t index) override;
  // Refused (MsgBErr 1002): it is meant to stand behind a TDryRunBase.
  bool AddMessage(TMessage* msg) override;
  int32_t MessageCount() override { return 0; }

 private:
  int lock_count_ = 0;
};

// The base of a dry run for an area whose base does not exist: an empty
// one.  The first time in the run for a tag it logs "Missing base read as
// empty (a real run creates it): " + tag + " (" + path + ")".
std::unique_ptr<TMsgBase> MissingBaseStandIn(const std::string& tag, const std::string& path);

// What a dry run logs, at level 2, in place of a message a service would
// post to the area tag: "Would post to " + tag + " : "subject" (from ->
// to), " + lines + " line(s) :", then its first kPreviewLines lines of text,
// each after "  | ".
constexpr size_t kPreviewLines = 20;
void LogWouldPost(const std::string& tag, const TMessage& msg);

}  // namespace kes

#endif  // KESTRUNE_AREAS_DRY_RUN_BASE_H_
