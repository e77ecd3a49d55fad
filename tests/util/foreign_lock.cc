#include "util/foreign_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kes::test {

namespace {

// One attempt at a classic write lock on byte offset of the file at path.
bool ClassicLock(const std::string& path, uint32_t offset) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  return fcntl(fd, F_SETLK, &fl) == 0;
}

}  // namespace

ForeignLockHolder::ForeignLockHolder(const std::string& path, int hold_ms, uint32_t offset) {
  int ready[2], stop[2];
  if (pipe(ready) != 0) return;
  if (pipe(stop) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(stop[1]);
    char ok = ClassicLock(path, offset) ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1 || ok != 'y') _exit(2);
    // Until the time is over or the parent closes its end; the lock goes
    // with the process.
    pollfd p = {stop[0], POLLIN, 0};
    poll(&p, 1, hold_ms < 0 ? -1 : hold_ms);
    _exit(0);
  }
  close(ready[1]);
  close(stop[0]);
  stop_ = stop[1];
  char c = 'n';
  holding_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
  close(ready[0]);
}

ForeignLockHolder::~ForeignLockHolder() { Release(); }

void ForeignLockHolder::Release() {
  if (stop_ >= 0) close(stop_);
  stop_ = -1;
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool ForeignCanLock(const std::string& path, uint32_t offset) {
  pid_t pid = fork();
  if (pid == 0) _exit(ClassicLock(path, offset) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kes::test
