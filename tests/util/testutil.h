// Helpers shared by the tests: temporary directories, whole-file I/O and
// running the real executable.
#ifndef KESTRUNE_TESTS_UTIL_TESTUTIL_H_
#define KESTRUNE_TESTS_UTIL_TESTUTIL_H_

#include <map>
#include <string>
#include <vector>

namespace kes::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents by
// the destructor unless KES_KEEP_TMP is set.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);   // whole file; empty when missing
// Every regular file of a directory by name, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir);
// The pieces of text between the separators; a separator at the end opens
// no empty last piece.
std::vector<std::string> SplitLines(const std::string& text, char sep);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
// Sets the modification time of path to a local date and time, noon unless
// given (noon keeps the day whatever the daylight-saving change); false on
// failure.
bool SetFileDate(const std::string& path, int day, int month, int year, int hour = 12,
                 int minute = 0, int second = 0);

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output and error together
};
// Runs the kestrune executable (env KES_BIN) with args in directory cwd,
// standard input from /dev/null unless input is given.  extra_env holds
// "NAME=value" entries added to (or replacing in) the environment.
RunResult RunKestrune(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& extra_env = {},
                      const std::string& input = "");

// Runs the kestrune executable as RunKestrune does (output thrown away) and
// kills it with SIGKILL after ms milliseconds unless it has ended by then.
// Gives its exit code, 128 + 9 when it was killed.
int RunKestruneKilledAfter(const std::vector<std::string>& args, const std::string& cwd, int ms);

// The full path of an executable found in PATH (name itself when it holds a
// '/' and is executable); empty when there is none.
std::string FindProgram(const std::string& name);
// Runs argv (argv[0] a path; no shell) with standard input from /dev/null
// and extra "NAME=value" environment entries.  Gives the exit code (128 +
// signal when killed), standard output in *out, and standard error in *err,
// or with the output when err is null.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
               std::string* out, std::string* err = nullptr);
// "4142" -> "AB".
std::string FromHex(const std::string& hex);

// Path of the kestrune executable and of the source tree (from the test
// environment, set by CTest).
std::string KestruneBinary();
std::string SourceDir();

// Log lines with their date and time removed ("Kes - " and what follows).
std::vector<std::string> LogTexts(const std::string& log_bytes);

}  // namespace kes::test

#endif  // KESTRUNE_TESTS_UTIL_TESTUTIL_H_
