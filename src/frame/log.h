// The log file: one file appended by every run, cut back to LOGSIZELIMIT at
// the end of a run.  A line is date + " " + time + " Kes - " + text + CR LF.
#ifndef KESTRUNE_FRAME_LOG_H_
#define KESTRUNE_FRAME_LOG_H_

#include <cstdint>
#include <string>
#include <utility>

#include "platform/env.h"
#include "support/charset.h"

namespace kes {

extern std::string LogFileName;
extern uint16_t LogLevel;      // 1 by default; LOGn, DEBUG (5), LOGLEVEL
extern bool DebugMode;         // the DEBUG command-line word
extern int32_t LogSizeLimit;   // LOGSIZELIMIT, 102400 by default
constexpr uint16_t kDefaultLogLevel = 1;
constexpr int32_t kDefaultLogSizeLimit = 102400;
// LOGCHARSET: the set the log lines are written in.  The program's texts are
// code page 850; kUtf8 converts each line as it is written.
extern Charset LogCharset;

// Opens (or creates) LogFileName for appending.  False when it can be neither
// opened nor created; *error then receives the OS error number.
bool OpenLog(int* error = nullptr);
bool LogIsOpen();
// Appends one line; checks no level (callers test LogLevel themselves).  A
// failing write is a run-time I/O fault (exit code 101).
void LogLine(const std::string& text);
// Size of the open log file in bytes.
int64_t LogFileSize();
// Keeps the last LogSizeLimit bytes of the log.
void ReduceLogFile();
void CloseLog();

// The lines a reader writes about single records of one file (a record
// skipped, an area it cannot use): the first kMaxRecordLines are logged, the
// others only counted, and Finish logs how many were left out.  A damaged
// file thus gives a few lines and a summary instead of millions.
class RecordLines {
 public:
  static constexpr int32_t kMaxRecordLines = 10;
  explicit RecordLines(std::string file) : file_(std::move(file)) {}
  void Log(const std::string& text);
  // "WARNING : " + count + " more lines of this kind left out of the log"
  // + " (" + file + ")", when lines were left out.
  void Finish();

 private:
  std::string file_;
  int32_t logged_ = 0;
  int32_t left_out_ = 0;
};

// Removes count bytes from start on, moving the rest down in buffer-sized
// blocks, then cuts the file.  Returns an OS error number (0 = success).
int DeleteFileRange(File* file, int64_t start, int64_t count, int32_t buffer_size);

}  // namespace kes

#endif  // KESTRUNE_FRAME_LOG_H_
