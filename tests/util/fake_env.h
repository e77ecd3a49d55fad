// A test Env over the real one: files and directories are real (use a
// TempDir), while the clock, sleep, country, console, keyboard and terminal
// are fakes, and failures can be injected.  Over a MemEnv (mem_env.h) the
// files are in memory instead: no disk at all.
//
//   kes::test::FakeEnv env;            // installs itself with SetEnv
//   env.SetTime({2026, 3, 5, 23, 59, 59, 50});
//   env.HoldRegions(-1);               // every lock "held by another program"
//   EXPECT_EQ(LockRegion(file.get(), 0, 1), 33);   // instant: sleeps are fake
//   EXPECT_GE(env.slept_ms(), 20000);
//   env.FailOn(FakeOp::kWrite, ".jdx", kOsDiskFull);   // a full disk
//   EXPECT_EQ(env.calls(FakeOp::kFind), 17);
//
//   kes::test::MemEnv mem;              // in-memory files
//   kes::test::FakeEnv env(&mem);
#ifndef KESTRUNE_TESTS_UTIL_FAKE_ENV_H_
#define KESTRUNE_TESTS_UTIL_FAKE_ENV_H_

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

namespace kes::test {

enum class FakeOp {
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kTruncate,
  kDelete,
  kRename,
  kReplace,
  kFind,
  kList,
  kSync,
  kLink,  // LinkUnnamedFile
  kCount  // the number of operations
};

class FakeEnv : public EnvWrapper {
 public:
  // Wraps the real Env.  With install (the default) the fake becomes GetEnv()
  // until it is destroyed, when the previous Env comes back.
  explicit FakeEnv(bool install = true);
  // The same with the clock standing at now.
  explicit FakeEnv(const LocalTime& now, bool install = true);
  // Over another Env for the files (a MemEnv), which must outlive the fake.
  explicit FakeEnv(Env* files, bool install = true);
  ~FakeEnv() override;
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;

  // ---- clock: starts at 2026-01-01 12:00:00.00 and stands still; only
  // SleepMs and AdvanceMs move it ----
  void SetTime(const LocalTime& t);
  void AdvanceMs(int64_t ms);
  LocalTime Now() override;
  void SleepMs(int milliseconds) override;
  int64_t slept_ms() const { return slept_ms_; }
  int sleep_calls() const { return sleep_calls_; }

  // ---- country (default: code 1, month-day-year '/', ':', 24 hours) ----
  void SetCountry(const CountryInfo& info) { country_ = info; }
  CountryInfo Country() override { return country_; }

  // ---- console and keyboard ----
  void ConsoleWrite(const std::string& text) override { console_ += text; }
  const std::string& console() const { return console_; }
  void ClearConsole() { console_.clear(); }
  // Lines ReadLine gives in order; after them it reports end of input.
  void AddInputLine(const std::string& line) { input_.push_back(line); }
  bool ReadLine(std::string* line) override;
  // With on, the injected failures end as soon as ReadLine is called, as
  // when another program lets go of a base while the operator is asked.
  void ClearFailuresOnAnswer(bool on) { clear_failures_on_answer_ = on; }
  int read_line_calls() const { return read_line_calls_; }
  void SetHasTerminal(bool terminal) { terminal_ = terminal; }
  bool HasTerminal() override { return terminal_; }

  // ---- counted and injected failures ----
  // The calls of op made through this Env so far (failed ones included).
  int calls(FakeOp op) const { return calls_[static_cast<int>(op)]; }
  // Every path given to OpenFile, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  // Starts the counts and the list of opened paths again from nothing.
  void ClearCalls() {
    for (int& c : calls_) c = 0;
    std::vector<std::string>().swap(opened_);
  }
  // Operation op on any path containing path_part fails with os_error
  // (after `after` successful calls of that kind on such paths).  Open,
  // find, list, delete, rename and replace match the path as the caller gave
  // it (rename and replace: the source; link: the name given); read, write,
  // seek, size, truncate and sync match the path on disk of a file opened
  // through this Env (an unnamed file: its directory, ending with '/').
  // An empty path_part matches every path.
  void FailOn(FakeOp op, const std::string& path_part, int os_error, int after = 0);
  // The same, but only that one call fails: the calls after it succeed
  // again (a fault, where FailOn is a disk that stays full).
  void FailOnce(FakeOp op, const std::string& path_part, int os_error, int after = 0);
  void FailOpen(const std::string& path_part, int os_error) {
    FailOn(FakeOp::kOpen, path_part, os_error);
  }
  void ClearFailures() { failures_.clear(); }
  // How many failures FailOn has made happen so far.
  int injected() const { return injected_; }

  // ---- a region held by another program ----
  // The next `attempts` lock attempts on files opened through this Env are
  // refused with rc (33 by default); -1 refuses them all until changed.
  // rc 1 plays a file system without lock support.
  void HoldRegions(int attempts, int rc = kOsLockViolation);
  void ReleaseRegions() { hold_attempts_ = 0; }
  int lock_attempts() const { return lock_attempts_; }

  // ---- free space: the real figure unless one is set ----
  void SetDiskFree(int64_t bytes) { disk_free_ = bytes, fixed_disk_free_ = true; }
  // The paths DiskFree was asked about, in order.
  const std::vector<std::string>& disk_free_paths() const { return disk_free_paths_; }
  void ClearDiskFreePaths() { disk_free_paths_.clear(); }
  int64_t DiskFree(const std::string& path) override;

  int OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  int FindFile(const std::string& path, DirEntry* entry) override;
  int ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override;
  int DeleteFile(const std::string& path) override;
  int RenameFile(const std::string& from, const std::string& to) override;
  int ReplaceFile(const std::string& from, const std::string& to) override;
  int CreateUnnamedFile(const std::string& dir, std::unique_ptr<File>* file) override;
  int LinkUnnamedFile(File* file, const std::string& path) override;

  // Used by the wrapped files.
  int CheckFailure(FakeOp op, const std::string& path);
  int NextLockResult();

 private:
  struct Failure {
    FakeOp op;
    std::string path_part;
    int os_error;
    int after;
    bool once;
    bool spent = false;
  };

  bool installed_;
  Env* previous_ = nullptr;
  // The clock as seconds since the epoch of a UTC calendar plus hundredths,
  // so that it can be advanced across days and months.
  int64_t clock_seconds_ = 0;
  int clock_hundredths_ = 0;
  int64_t slept_ms_ = 0;
  int sleep_calls_ = 0;
  CountryInfo country_;
  std::string console_;
  std::deque<std::string> input_;
  int read_line_calls_ = 0;
  bool terminal_ = false;
  bool clear_failures_on_answer_ = false;
  std::vector<Failure> failures_;
  int injected_ = 0;
  int calls_[static_cast<int>(FakeOp::kCount)] = {};
  std::vector<std::string> opened_;
  bool fixed_disk_free_ = false;
  int64_t disk_free_ = -1;
  std::vector<std::string> disk_free_paths_;
  int hold_attempts_ = 0;
  int hold_rc_ = kOsLockViolation;
  int lock_attempts_ = 0;
};

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_FAKE_ENV_H_
