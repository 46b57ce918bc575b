#pragma once
// Starting helper programs from tests: a real second process on the same root (LUMORA_ROOT is
// inherited), optionally held at a start line until the test releases every child at once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace plat::testing {

// Pipe ends above the low numbers, so that dup2 onto fd 1 or 3 never meets an end already there.
inline bool highPipe(int fds[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fds[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    close(raw[i]);
  }
  return fds[0] >= 0 && fds[1] >= 0;
}

class ChildProcess {
 public:
  // Starts `argv` with its stdout captured. With `gate`, the child's fd 3 is the read end of the
  // start line: it reads until end of file before it begins.
  ChildProcess(const std::vector<std::string>& argv, int gate = -1) {
    int out[2];
    if (!highPipe(out)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (gate >= 0) posix_spawn_file_actions_adddup2(&actions, gate, 3);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) wait();
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads the child's whole output, waits for it, and returns its exit code (-1 when it did not
  // exit normally).
  int wait() {
    char buffer[4096];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// A start line: children given gate() block until release().
class StartLine {
 public:
  StartLine() {
    if (!highPipe(fds_)) fds_[0] = fds_[1] = -1;
  }
  ~StartLine() {
    release();
    if (fds_[0] >= 0) close(fds_[0]);
  }
  int gate() const { return fds_[0]; }
  void release() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

// In a helper program: waits at the start line when one was given as fd 3.
inline void waitAtStartLine() {
  char c;
  if (fcntl(3, F_GETFD) == -1) return;
  while (read(3, &c, 1) > 0) {
  }
  close(3);
}

}  // namespace plat::testing
