// The log file: one file appended by every run, cut back to LOGSIZELIMIT at
// the end of a run.  A line is date + " " + time + " Kes - " + text + CR LF.
#ifndef KESTRUNE_FRAME_LOG_H_
#define KESTRUNE_FRAME_LOG_H_

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace kes {

extern std::string LogFileName;
extern uint16_t LogLevel;      // 1 by default; LOGn, DEBUG (5), LOGLEVEL
extern bool DebugMode;         // the DEBUG command-line word
extern int32_t LogSizeLimit;   // LOGSIZELIMIT, 102400 by default
constexpr uint16_t kDefaultLogLevel = 1;
constexpr int32_t kDefaultLogSizeLimit = 102400;

// Opens (or creates) LogFileName for appending.  False when it can be neither
// opened nor created.
bool OpenLog();
bool LogIsOpen();
// Appends one line; checks no level (callers test LogLevel themselves).  A
// failing write is a run-time I/O fault (exit code 101).
void LogLine(const std::string& text);
// Size of the open log file in bytes.
int64_t LogFileSize();
// Keeps the last LogSizeLimit bytes of the log.
void ReduceLogFile();
void CloseLog();

// Removes count bytes from start on, moving the rest down in buffer-sized
// blocks, then cuts the file.  Returns an OS error number (0 = success).
int DeleteFileRange(File* file, int64_t start, int64_t count, int32_t buffer_size);

}  // namespace kes

#endif  // KESTRUNE_FRAME_LOG_H_
