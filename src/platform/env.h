// The only interface through which the program talks to the operating system.
//
// The rest of the program was written for a case-insensitive file system with
// DOS/OS2 error numbers and a CP850 console.  Env gives it those semantics on
// Linux:
//   * every path may use '\' or '/' as separator;
//   * an existing file or directory is found whatever the case of its name
//     (exact name first, then a case-insensitive scan of the parent, cached
//     for the run);
//   * components created by the program that do not exist yet are created in
//     lower case (an existing prefix keeps its own case);
//   * every failure is reported as an OS/2 error number (see os_errors.h),
//     0 meaning success.
//
// Env is abstract so that tests can wrap it (EnvWrapper) and replace the
// clock, the sleep, the console or inject failures.  GetEnv() gives the
// process-wide instance; SetEnv() replaces it (tests only; not thread-safe).
#ifndef KESTRUNE_PLATFORM_ENV_H_
#define KESTRUNE_PLATFORM_ENV_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_errors.h"

namespace kes {

// Local date and time with hundredths of a second.
struct LocalTime {
  int year = 1980;    // full year, e.g. 2026
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int hour = 0;       // 0..23
  int minute = 0;     // 0..59
  int second = 0;     // 0..59
  int hundredths = 0; // 0..99
  int weekday = 0;    // 0 = Sunday
};

// One entry of a directory search.
struct DirEntry {
  std::string name;        // name as stored on disk (no directory part)
  int64_t size = 0;        // bytes
  uint16_t dos_date = 0;   // packed DOS date of the modification time (local)
  uint16_t dos_time = 0;   // packed DOS time (seconds / 2)
  int64_t mtime = 0;       // modification time, Unix seconds
  bool is_dir = false;
};

// Country conventions of the process locale.
struct CountryInfo {
  uint16_t code = 1;       // telephone-style country code: 1 USA, 33 France...
  enum DateOrder { kMDY = 0, kDMY = 1, kYMD = 2 };
  int date_order = kMDY;
  char date_separator = '/';
  char time_separator = ':';
  bool clock12 = false;    // 12-hour clock with am/pm
};

enum class OpenMode {
  kReadOnly,      // existing regular file, read only (see OpenFile)
  kReadWrite,     // existing file, read and write
  kCreate,        // create, or truncate an existing file; read and write
  kOpenOrCreate,  // open an existing file read/write, create it when missing
  kAppend,        // open an existing file for writing, positioned at its end
  kCreateNew,     // create a file that must not exist yet (80 when it does)
};

// An open file.  All operations return an OS/2 error number (0 = success).
// Files are opened shared: there are no deny modes, exclusion between
// programs rests on LockRegion alone.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at the current position; *got receives the count
  // (short only at the end of the file).
  virtual int Read(void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at the current position, or fails.
  virtual int Write(const void* buf, size_t n) = 0;
  virtual int Seek(int64_t pos) = 0;
  virtual int64_t Tell() const = 0;
  // Read and Write at pos, in one call where the system has one; whether
  // the current position moves is left open (the defaults seek first).
  virtual int ReadAt(int64_t pos, void* buf, size_t n, size_t* got) {
    *got = 0;
    if (int rc = Seek(pos); rc != kOsOk) return rc;
    return Read(buf, n, got);
  }
  virtual int WriteAt(int64_t pos, const void* buf, size_t n) {
    if (int rc = Seek(pos); rc != kOsOk) return rc;
    return Write(buf, n);
  }
  virtual int Size(int64_t* size) = 0;
  // Cuts the file at the current position.
  virtual int Truncate() = 0;
  // Puts what was written on the disk itself, so that it survives a crash
  // of the system.  A file that cannot do that succeeds without doing it.
  virtual int Sync() { return kOsOk; }
  // One attempt, never blocking, at a write lock on [offset, offset+length).
  // 0 = locked; 33 = held by somebody else; 1 = the file system has no lock
  // support.  The lock belongs to this open file (open file description), so
  // it conflicts with classic fcntl locks of other processes.
  virtual int LockRegion(uint32_t offset, uint32_t length) = 0;
  virtual int UnlockRegion(uint32_t offset, uint32_t length) = 0;
  // The resolved path on disk.
  virtual const std::string& path() const = 0;
};

// Forwards every call to another File, which it owns; wrappers override
// what they change (as EnvWrapper does for Env).
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}
  File* target() const { return target_.get(); }

  int Read(void* buf, size_t n, size_t* got) override { return target_->Read(buf, n, got); }
  int Write(const void* buf, size_t n) override { return target_->Write(buf, n); }
  int Seek(int64_t pos) override { return target_->Seek(pos); }
  int64_t Tell() const override { return target_->Tell(); }
  int ReadAt(int64_t pos, void* buf, size_t n, size_t* got) override {
    return target_->ReadAt(pos, buf, n, got);
  }
  int WriteAt(int64_t pos, const void* buf, size_t n) override {
    return target_->WriteAt(pos, buf, n);
  }
  int Size(int64_t* size) override { return target_->Size(size); }
  int Truncate() override { return target_->Truncate(); }
  int Sync() override { return target_->Sync(); }
  int LockRegion(uint32_t offset, uint32_t length) override {
    return target_->LockRegion(offset, length);
  }
  int UnlockRegion(uint32_t offset, uint32_t length) override {
    return target_->UnlockRegion(offset, length);
  }
  const std::string& path() const override { return target_->path(); }

 private:
  std::unique_ptr<File> target_;
};

// Why a file operation failed, for the operator: the path on disk and the
// system's reason ("No such file or directory").
struct OsFailure {
  int error = 0;     // the OS/2 error number returned; 0 = none recorded
  std::string path;  // resolved; for a missing directory, the first one missing
  std::string reason;
};

class Env {
 public:
  virtual ~Env() = default;

  // ---- files and directories ----
  // A file opened read only must be a regular file: it is opened without
  // blocking (a FIFO without writer would wait for one) and checked on the
  // open descriptor, so that a device, FIFO or directory given as a
  // configuration, area file or files list is refused (5, access denied)
  // instead of being read forever.
  virtual int OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  // Finds an existing regular file (the "archive attribute" search).
  virtual int FindFile(const std::string& path, DirEntry* entry) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Lists the entries of a directory (regular files and directories).
  virtual int ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) = 0;
  virtual int DeleteFile(const std::string& path) = 0;
  virtual int RenameFile(const std::string& from, const std::string& to) = 0;
  // Puts the file from in the place of the file to in one step: at every
  // moment to names either its old contents or the whole new file, never a
  // missing or partial one.  An existing to is matched in any case and keeps
  // its spelling; a missing one is created as a new name.  from must exist
  // and lie on the same file system (17 otherwise); it is gone afterwards.
  // The way to write a file anew without ever losing it half-written.
  virtual int ReplaceFile(const std::string& from, const std::string& to) = 0;
  // Creates one directory level (the parent must exist).
  virtual int CreateDirectory(const std::string& path) = 0;
  // A new, empty file in the existing directory dir that has no name yet:
  // it is written out of sight of other programs and appears only when
  // LinkUnnamedFile gives it a name, complete.  Closed without a name it
  // leaves nothing behind.  (Where the file system has no unnamed files, a
  // hidden temporary name in dir stands in for it and is removed on close.)
  // Opened for reading and writing.
  virtual int CreateUnnamedFile(const std::string& dir, std::unique_ptr<File>* file) = 0;
  // Gives file, made by CreateUnnamedFile, the name path (in the same
  // directory) in one step, and only while no file of that name exists in
  // any case: 80 when one does, and the file stays unnamed.  The file stays
  // open; once named, closing it keeps it.
  virtual int LinkUnnamedFile(File* file, const std::string& path) = 0;
  // The path as it is, or would be, on disk: separators made '/', existing
  // components matched in any case, missing components in lower case.
  virtual std::string ResolvePath(const std::string& path) = 0;
  // Free bytes on the file system holding path; -1 when unknown.
  virtual int64_t DiskFree(const std::string& path) = 0;
  // The failure of the latest OpenFile, CreateDirectory, DeleteFile,
  // RenameFile, ListDirectory, CreateUnnamedFile or LinkUnnamedFile; error
  // 0 when that call succeeded (or this Env records nothing).  FindFile, a
  // probe that fails as a rule, leaves it alone.
  virtual OsFailure LastFailure() { return {}; }

  // ---- clock ----
  virtual LocalTime Now() = 0;
  virtual void SleepMs(int milliseconds) = 0;

  // ---- country, console, keyboard ----
  virtual CountryInfo Country() = 0;
  // Console text is CP850, converted to UTF-8 when the locale uses UTF-8
  // (terminal, file or pipe alike).  A piece of text that ends with a lone
  // CR is a progress line, meant to be overwritten by the next one: it is
  // written only when standard output is a terminal.
  virtual void ConsoleWrite(const std::string& text) = 0;
  // The text of an error that ends the run: written as ConsoleWrite does
  // and, when standard output is not a terminal, to standard error as well
  // (unless both are the same file), so that a run from cron whose output
  // is thrown away still reports it.  EnvWrapper does not forward it: a
  // wrapper that captures the console gets it through its ConsoleWrite.
  virtual void ConsoleErrorWrite(const std::string& text) { ConsoleWrite(text); }
  // One line from standard input; false at end of input.
  virtual bool ReadLine(std::string* line) = 0;
  // Standard input and output are both terminals.
  virtual bool HasTerminal() = 0;

  // ---- process ----
  virtual std::string ProgramPath() = 0;
  virtual void OsVersion(uint8_t* major, uint8_t* minor) = 0;
  virtual int64_t FreeHeap() = 0;
};

// Forwards every call to another Env; tests override what they need.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  int OpenFile(const std::string& p, OpenMode m, std::unique_ptr<File>* f) override {
    return target_->OpenFile(p, m, f);
  }
  int FindFile(const std::string& p, DirEntry* e) override { return target_->FindFile(p, e); }
  bool DirectoryExists(const std::string& p) override { return target_->DirectoryExists(p); }
  int ListDirectory(const std::string& d, std::vector<DirEntry>* e) override {
    return target_->ListDirectory(d, e);
  }
  int DeleteFile(const std::string& p) override { return target_->DeleteFile(p); }
  int RenameFile(const std::string& a, const std::string& b) override {
    return target_->RenameFile(a, b);
  }
  int ReplaceFile(const std::string& a, const std::string& b) override {
    return target_->ReplaceFile(a, b);
  }
  int CreateDirectory(const std::string& p) override { return target_->CreateDirectory(p); }
  int CreateUnnamedFile(const std::string& d, std::unique_ptr<File>* f) override {
    return target_->CreateUnnamedFile(d, f);
  }
  int LinkUnnamedFile(File* f, const std::string& p) override {
    return target_->LinkUnnamedFile(f, p);
  }
  std::string ResolvePath(const std::string& p) override { return target_->ResolvePath(p); }
  int64_t DiskFree(const std::string& p) override { return target_->DiskFree(p); }
  OsFailure LastFailure() override { return target_->LastFailure(); }
  LocalTime Now() override { return target_->Now(); }
  void SleepMs(int ms) override { target_->SleepMs(ms); }
  CountryInfo Country() override { return target_->Country(); }
  void ConsoleWrite(const std::string& t) override { target_->ConsoleWrite(t); }
  bool ReadLine(std::string* l) override { return target_->ReadLine(l); }
  bool HasTerminal() override { return target_->HasTerminal(); }
  std::string ProgramPath() override { return target_->ProgramPath(); }
  void OsVersion(uint8_t* a, uint8_t* b) override { target_->OsVersion(a, b); }
  int64_t FreeHeap() override { return target_->FreeHeap(); }

 private:
  Env* target_;
};

// The real Linux implementation (a process-wide singleton).
Env* PosixEnv();
// The Env the program uses; PosixEnv() unless a test replaced it.
Env* GetEnv();
// Replaces the Env (nullptr restores PosixEnv()).  Returns the previous one.
Env* SetEnv(Env* env);

}  // namespace kes

#endif  // KESTRUNE_PLATFORM_ENV_H_
