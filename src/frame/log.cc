/*
 * Keeps one log file handle for the process and appends stamped lines to it. OpenLog sets the
 * shared handle, LogLine and ReduceLogFile do nothing until it is set, and CloseLog drops it. A
 * failed write or reduction becomes a run-time fault through RaiseRuntimeError, which throws
 * ProgramExit. DeleteFileRange does the byte moving behind ReduceLogFile and reports its errors as
 * numbers instead.
 */
#include "frame/log.h"

#include <algorithm>
#include <vector>

#include "frame/catalogue.h"
#include "frame/runtime_error.h"
#include "support/dates.h"
#include "support/text.h"

namespace kes {

std::string LogFileName;
uint16_t LogLevel = kDefaultLogLevel;
bool DebugMode = false;
int32_t LogSizeLimit = kDefaultLogSizeLimit;
Charset LogCharset = Charset::kCp850;

namespace {

constexpr int32_t kReduceBufferSize = 32768;

// Null while the log is closed; LogLine then drops its text silently.
std::unique_ptr<File> g_log;

}  // namespace

bool OpenLog(int* error) {
  std::unique_ptr<File> file;
  int64_t size = 0;
  int rc = GetEnv()->OpenFile(LogFileName, OpenMode::kOpenOrCreate, &file);
  // Each step runs only if the previous one returned kOsOk, and rc keeps the first failure; on
  // success the handle is positioned at the end of the file.
  if (rc == kOsOk && (rc = file->Size(&size)) == kOsOk) rc = file->Seek(size);
  if (rc != kOsOk) {
    if (error != nullptr) *error = rc;
    return false;
  }
  // Only a fully opened file replaces the handle; on failure any log already open stays as it was.
  g_log = std::move(file);
  return true;
}

bool LogIsOpen() { return g_log != nullptr; }

// The text is kept whole even when the line passes 255 characters: cutting
// it would lose the end of a long error (a path, the line number) and the
// CR LF that separates it from the next line.
void LogLine(const std::string& text) {
  if (!g_log) return;
  LocalTime now = GetEnv()->Now();
  std::string line = FormatDate(DateMask, now.day, now.month, now.year) + " " +
                     FormatTime(TimeMask, TimeToSeconds(now.hour, now.minute, now.second)) +
                     " Kes - " +
                     (LogCharset == Charset::kCp850 ? text : FromCp850(text, LogCharset)) + "\r\n";
  int64_t size = 0;
  // Seeking to the current size before every write puts each line at the end, even if the position
  // was moved since the last one.
  int rc = g_log->Size(&size);
  if (rc == kOsOk) rc = g_log->Seek(size);
  if (rc == kOsOk) rc = g_log->Write(line.data(), line.size());
  if (rc != kOsOk) RaiseRuntimeError(kRteDiskWrite);
}

int64_t LogFileSize() {
  int64_t size = 0;
  if (!g_log || g_log->Size(&size) != kOsOk) return 0;
  return size;
}

void ReduceLogFile() {
  if (!g_log) return;
  int64_t size = LogFileSize();
  // A negative limit turns reduction off; with a size of 5000 and a limit of 1000, the first 4000
  // bytes are removed.
  if (LogSizeLimit < 0 || size <= LogSizeLimit) return;
  int rc = DeleteFileRange(g_log.get(), 0, size - LogSizeLimit, kReduceBufferSize);
  if (rc != kOsOk) RaiseRuntimeError(kRteDiskWrite);
  // Later lines go after what was kept.
  if (g_log->Seek(LogFileSize()) != kOsOk) RaiseRuntimeError(kRteDiskRead);
}

void CloseLog() { g_log.reset(); }

void RecordLines::Log(const std::string& text) {
  // logged_ is never reset, so once kMaxRecordLines lines are written, every later line is only
  // counted, even after Finish.
  if (logged_ < kMaxRecordLines) {
    ++logged_;
    LogLine(text);
  } else {
    ++left_out_;
  }
}

void RecordLines::Finish() {
  if (left_out_ == 0) return;
  LogLine("WARNING : " + IntToStr(left_out_) + " " + GetMessage(kMsgLinesLeftOut) + " (" + file_ +
          ")");
  left_out_ = 0;
}

int DeleteFileRange(File* file, int64_t start, int64_t count, int32_t buffer_size) {
  int64_t size = 0;
  int rc = file->Size(&size);
  if (rc != kOsOk) return rc;
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  if (start > size) start = size;
  // Clamping keeps the range inside the file: start 7 and count 10 on a 10-byte file becomes count
  // 3.
  if (size - start < count) count = size - start;
  if (buffer_size < 1) buffer_size = 1;
  std::vector<char> buffer(static_cast<size_t>(buffer_size));
  int64_t src = start + count;
  int64_t dst = start;
  // Moves the tail down from src to dst, front to back; because dst is below src, no block
  // overwrites bytes that have not been read yet. For start 2 and count 3 on ten bytes, bytes 5..9
  // move to 2..6 and the file is cut at 7.
  while (src < size) {
    size_t chunk = static_cast<size_t>(std::min<int64_t>(buffer_size, size - src));
    size_t got = 0;
    if ((rc = file->Seek(src)) != kOsOk) return rc;
    if ((rc = file->Read(buffer.data(), chunk, &got)) != kOsOk) return rc;
    if (got != chunk) return kOsHandleEof;
    if ((rc = file->Seek(dst)) != kOsOk) return rc;
    if ((rc = file->Write(buffer.data(), chunk)) != kOsOk) return rc;
    src += static_cast<int64_t>(chunk);
    dst += static_cast<int64_t>(chunk);
  }
  if ((rc = file->Seek(size - count)) != kOsOk) return rc;
  return file->Truncate();
}

}  // namespace kes
