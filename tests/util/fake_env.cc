/*
 * Implements the test Env. Every file it opens is wrapped so that read, write, seek, size,
 * truncate and sync pass through CheckFailure before reaching the real file, and lock attempts
 * pass through NextLockResult. CheckFailure counts each call per operation and returns the error
 * of the first matching injected failure. The clock is kept as UTC seconds plus hundredths, so
 * SleepMs and AdvanceMs move it at once. All file-system calls except DiskFree meet the same check
 * before reaching the wrapped Env.
 */
#include "util/fake_env.h"

#include <time.h>

namespace kes::test {
namespace {

// env_ is not owned and is used on every call, so the FakeEnv must outlive each file opened
// through it.
class FakeFile final : public FileWrapper {
 public:
  FakeFile(FakeEnv* env, std::unique_ptr<File> real) : FileWrapper(std::move(real)), env_(env) {}

  int Read(void* buf, size_t n, size_t* got) override {
    // An injected failure reports nothing read and leaves the real file untouched.
    if (int rc = env_->CheckFailure(FakeOp::kRead, path())) {
      *got = 0;
      return rc;
    }
    return target()->Read(buf, n, got);
  }
  int Write(const void* buf, size_t n) override {
    if (int rc = env_->CheckFailure(FakeOp::kWrite, path())) return rc;
    return target()->Write(buf, n);
  }
  int Seek(int64_t pos) override {
    if (int rc = env_->CheckFailure(FakeOp::kSeek, path())) return rc;
    return target()->Seek(pos);
  }
  // A read or write at a position is a seek and a read or write here, so
  // that each is counted and can be made to fail.
  int ReadAt(int64_t pos, void* buf, size_t n, size_t* got) override {
    return File::ReadAt(pos, buf, n, got);
  }
  int WriteAt(int64_t pos, const void* buf, size_t n) override {
    return File::WriteAt(pos, buf, n);
  }
  int Size(int64_t* size) override {
    if (int rc = env_->CheckFailure(FakeOp::kSize, path())) return rc;
    return target()->Size(size);
  }
  int Truncate() override {
    if (int rc = env_->CheckFailure(FakeOp::kTruncate, path())) return rc;
    return target()->Truncate();
  }
  int Sync() override {
    if (int rc = env_->CheckFailure(FakeOp::kSync, path())) return rc;
    return target()->Sync();
  }
  int LockRegion(uint32_t offset, uint32_t length) override {
    if (int rc = env_->NextLockResult()) return rc;
    return target()->LockRegion(offset, length);
  }

 private:
  FakeEnv* env_;
};

// timegm reads the fields as UTC, so the result does not depend on the machine's time zone;
// hundredths and weekday are not used here.
int64_t ToSeconds(const LocalTime& t) {
  struct tm tm = {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

FakeEnv::FakeEnv(bool install) : EnvWrapper(PosixEnv()), installed_(install) {
  SetTime({2026, 1, 1, 12, 0, 0, 0, 4});
  if (installed_) previous_ = SetEnv(this);
}

FakeEnv::FakeEnv(const LocalTime& now, bool install) : FakeEnv(install) { SetTime(now); }

FakeEnv::FakeEnv(Env* files, bool install) : EnvWrapper(files), installed_(install) {
  SetTime({2026, 1, 1, 12, 0, 0, 0, 4});
  if (installed_) previous_ = SetEnv(this);
}

FakeEnv::~FakeEnv() {
  if (installed_) SetEnv(previous_ == PosixEnv() ? nullptr : previous_);
}

void FakeEnv::SetTime(const LocalTime& t) {
  clock_seconds_ = ToSeconds(t);
  clock_hundredths_ = t.hundredths;
}

void FakeEnv::AdvanceMs(int64_t ms) {
  // Parts of a hundredth are dropped: with hundredths 50, AdvanceMs(1234) gives h = 50 + 123 =
  // 173, so one second is carried and 73 hundredths stay, and the last 4 ms are lost.
  int64_t h = clock_hundredths_ + ms / 10;
  clock_seconds_ += h / 100;
  clock_hundredths_ = static_cast<int>(h % 100);
}

LocalTime FakeEnv::Now() {
  time_t s = static_cast<time_t>(clock_seconds_);
  struct tm tm;
  gmtime_r(&s, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.hundredths = clock_hundredths_;
  t.weekday = tm.tm_wday;
  return t;
}

void FakeEnv::SleepMs(int milliseconds) {
  // Every call is counted, but a zero or negative sleep neither adds to slept_ms nor moves the
  // clock.
  ++sleep_calls_;
  if (milliseconds <= 0) return;
  slept_ms_ += milliseconds;
  AdvanceMs(milliseconds);
}

bool FakeEnv::ReadLine(std::string* line) {
  ++read_line_calls_;
  if (clear_failures_on_answer_) ClearFailures();
  if (input_.empty()) {
    line->clear();
    return false;
  }
  *line = input_.front();
  input_.pop_front();
  return true;
}

void FakeEnv::FailOn(FakeOp op, const std::string& path_part, int os_error, int after) {
  failures_.push_back({op, path_part, os_error, after, false});
}

void FakeEnv::FailOnce(FakeOp op, const std::string& path_part, int os_error, int after) {
  failures_.push_back({op, path_part, os_error, after, true});
}

int FakeEnv::CheckFailure(FakeOp op, const std::string& path) {
  // Counting comes first, so failed calls count too. Entries are tried in the order they were
  // added; a matching entry with calls left in after uses one up and lets later entries try the
  // same call. Example: FailOn(kWrite, ".jdx", e, 2) lets two .jdx writes through and fails every
  // later one.
  ++calls_[static_cast<int>(op)];
  for (Failure& f : failures_) {
    if (f.spent || f.op != op || path.find(f.path_part) == std::string::npos) continue;
    if (f.after > 0) {
      --f.after;
      continue;
    }
    ++injected_;
    f.spent = f.once;
    return f.os_error;
  }
  return 0;
}

void FakeEnv::HoldRegions(int attempts, int rc) {
  hold_attempts_ = attempts;
  hold_rc_ = rc;
}

int FakeEnv::NextLockResult() {
  ++lock_attempts_;
  // A negative count never runs down, so every attempt is refused; HoldRegions(2) refuses two
  // attempts and lets the third through.
  if (hold_attempts_ == 0) return 0;
  if (hold_attempts_ > 0) --hold_attempts_;
  return hold_rc_;
}

int FakeEnv::OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  // Reset and recorded before the check, so a failed open leaves *file empty and still shows in
  // opened().
  file->reset();
  opened_.push_back(path);
  if (int rc = CheckFailure(FakeOp::kOpen, path)) return rc;
  std::unique_ptr<File> real;
  int rc = target()->OpenFile(path, mode, &real);
  if (rc != 0) return rc;
  *file = std::make_unique<FakeFile>(this, std::move(real));
  return 0;
}

int64_t FakeEnv::DiskFree(const std::string& path) {
  disk_free_paths_.push_back(path);
  return fixed_disk_free_ ? disk_free_ : target()->DiskFree(path);
}

int FakeEnv::FindFile(const std::string& path, DirEntry* entry) {
  if (int rc = CheckFailure(FakeOp::kFind, path)) return rc;
  return target()->FindFile(path, entry);
}

int FakeEnv::ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) {
  if (int rc = CheckFailure(FakeOp::kList, dir)) return rc;
  return target()->ListDirectory(dir, entries);
}

int FakeEnv::DeleteFile(const std::string& path) {
  if (int rc = CheckFailure(FakeOp::kDelete, path)) return rc;
  return target()->DeleteFile(path);
}

int FakeEnv::RenameFile(const std::string& from, const std::string& to) {
  if (int rc = CheckFailure(FakeOp::kRename, from)) return rc;
  return target()->RenameFile(from, to);
}

int FakeEnv::ReplaceFile(const std::string& from, const std::string& to) {
  if (int rc = CheckFailure(FakeOp::kReplace, from)) return rc;
  return target()->ReplaceFile(from, to);
}

int FakeEnv::CreateUnnamedFile(const std::string& dir, std::unique_ptr<File>* file) {
  file->reset();
  opened_.push_back(dir);
  if (int rc = CheckFailure(FakeOp::kOpen, dir)) return rc;
  std::unique_ptr<File> real;
  int rc = target()->CreateUnnamedFile(dir, &real);
  if (rc != 0) return rc;
  *file = std::make_unique<FakeFile>(this, std::move(real));
  return 0;
}

int FakeEnv::LinkUnnamedFile(File* file, const std::string& path) {
  if (int rc = CheckFailure(FakeOp::kLink, path)) return rc;
  // The target Env gets back the file it created itself; a File not wrapped here is passed as it
  // is.
  auto* fake = dynamic_cast<FakeFile*>(file);
  return target()->LinkUnnamedFile(fake != nullptr ? fake->target() : file, path);
}

}  // namespace kes::test
