/*
 * Implements the test helpers: temporary directories, whole-file reading and writing, directory
 * snapshots, file dates, and running the kestrune executable or any program in a forked child
 * wired to pipes. The paths of the executable and the source tree come from the environment,
 * falling back to compile-time defaults. RunKestrune and RunKestruneKilledAfter share ExecKestrune
 * for the child side, which enters the directory and execs KestruneBinary().
 */
#include "util/testutil.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kes::test {

// mkdtemp rewrites the trailing XXXXXX of a writable NUL-terminated buffer in place to the created
// name; an empty TMPDIR counts as unset.
TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kes-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

// Any value of KES_KEEP_TMP, even an empty one, keeps the directory; the error_code overload keeps
// a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  if (getenv("KES_KEEP_TMP")) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Binary mode keeps the bytes as stored, with no line-end translation.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keyed by file name alone; subdirectories are skipped, not descended into.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
  }
  return files;
}

// Empty pieces between separators are kept and an empty text gives none; for example "a,,b," with
// ',' gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text, char sep) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

// tm_isdst of -1 lets mktime decide daylight saving for that local date; access and modification
// times are both set to the same second.
bool SetFileDate(const std::string& path, int day, int month, int year, int hour, int minute,
                 int second) {
  std::tm tm{};
  tm.tm_mday = day;
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const time_t when = std::mktime(&tm);
  timeval times[2] = {{when, 0}, {when, 0}};
  return utimes(path.c_str(), times) == 0;
}

// An empty KES_BIN counts as unset, as does an empty KES_SOURCE below.
std::string KestruneBinary() {
  const char* b = getenv("KES_BIN");
  return b && *b ? b : KES_DEFAULT_BIN;
}

std::string SourceDir() {
  const char* s = getenv("KES_SOURCE");
  return s && *s ? s : KES_DEFAULT_SOURCE;
}

namespace {

// In a forked child: goes to cwd (when given) and runs the program with
// args; never returns (126 when cwd cannot be entered, 127 when it cannot
// be run).
[[noreturn]] void ExecKestrune(const std::vector<std::string>& args, const std::string& cwd) {
  // The argv strings are copied with strdup because execv takes non-const char*; the copies live
  // until the process image is replaced or the child exits.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::string bin = KestruneBinary();
  std::vector<char*> argv;
  argv.push_back(strdup(bin.c_str()));
  for (const auto& a : args) argv.push_back(strdup(a.c_str()));
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

}  // namespace

// The child reads one pipe as standard input and writes both standard output and error into the
// other, so out holds them interleaved as written.
RunResult RunKestrune(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& extra_env, const std::string& input) {
  RunResult result;
  int out_pipe[2];
  int in_pipe[2];
  // A pipe failure gives exit_code -1 and no output.
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(out_pipe[1], 2);
    close(out_pipe[0]);
    close(in_pipe[1]);
    // putenv keeps the pointer it is given, so each entry is copied into storage that lasts until
    // exec.
    for (const auto& e : extra_env) putenv(strdup(e.c_str()));
    ExecKestrune(args, cwd);
  }
  // The parent closes its copies of the child's ends; otherwise reading out_pipe would never see
  // end-of-file.
  close(out_pipe[1]);
  close(in_pipe[0]);
  if (!input.empty()) {
    ssize_t w = write(in_pipe[1], input.data(), input.size());
    (void)w;
  }
  // Closing the write end lets the child see end of input; with no input it sees end-of-file at
  // once.
  close(in_pipe[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0)
    result.out.append(buf, static_cast<size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal maps to 128 plus the signal number, so SIGKILL gives 137.
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.exit_code = 128 + WTERMSIG(status);
  return result;
}

std::string FindProgram(const std::string& name) {
  // A name with a slash is checked as given and never searched in PATH.
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing empty entry be visited; empty entries are skipped by end > start rather
  // than taken as the current directory, so "/bin::/usr/bin" tries /bin/name, then /usr/bin/name.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

int RunKestruneKilledAfter(const std::vector<std::string>& args, const std::string& cwd, int ms) {
  pid_t pid = fork();
  if (pid == 0) {
    // All three standard streams go to /dev/null, so the child never blocks writing output nobody
    // reads.
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    ExecKestrune(args, cwd);
  }
  if (pid < 0) return -1;
  int status = 0;
  // Polls with WNOHANG every 200 microseconds until the deadline, then sends SIGKILL and reaps the
  // child, so status describes the kill.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(200);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // -1 when the status shows neither an exit nor a signal, and also when fork failed.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// argv[0] is executed directly with execv, so it must be a path; the child's standard error goes
// to its own pipe only when err is given.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
               std::string* out, std::string* err) {
  int out_pipe[2], err_pipe[2];
  if (argv.empty() || pipe(out_pipe) != 0) return -1;
  // The first pipe is closed again when the second cannot be made.
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err ? err_pipe[1] : out_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    for (const auto& e : extra_env) putenv(strdup(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(strdup(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  out->clear();
  std::string errors;
  // Both pipes are read as data comes, so a child filling one of them never
  // waits for the other to be read.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {out, &errors};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    // A failing poll ends the reading; a read giving 0 or an error closes that pipe and sets its
    // fd to -1, which poll ignores, until both are closed.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  if (err) *err = errors;
  int status = 0;
  waitpid(pid, &status, 0);
  // As in RunKestrune, a signal death maps to 128 plus the signal number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads pairs of hex digits; an odd last digit is dropped, and a pair that does not start with a
// hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Strips a trailing CR, then keeps what follows the first " Kes - " tag, whose 7 characters are
// skipped; lines without the tag stay whole, so "12:00:01 Kes - Tossed 3" gives "Tossed 3".
std::vector<std::string> LogTexts(const std::string& log_bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log_bytes.size()) {
    size_t end = log_bytes.find('\n', start);
    if (end == std::string::npos) end = log_bytes.size();
    std::string line = log_bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tag = line.find(" Kes - ");
    lines.push_back(tag == std::string::npos ? line : line.substr(tag + 7));
    start = end + 1;
  }
  return lines;
}

}  // namespace kes::test
