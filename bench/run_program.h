#pragma once

// Runs a program (Debian's ffmpeg, for the benchmarks that encode their clips) without a shell,
// its input and output on /dev/null, or its input fed through a pipe.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace marquelle::bench {

// Writes everything to the descriptor; false when the reader went away.
inline bool writeAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// True when the program (looked up in PATH) ran and exited with 0. With a feeder, the program's
// standard input is a pipe that the feeder writes to (through writeAll) until it returns; a
// feeder that returns false fails the run.
inline bool runProgram(std::vector<std::string> arguments,
                       const std::function<bool(int fd)>& feeder = nullptr) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  if (feeder && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (feeder)
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  bool fed = true;
  if (feeder) {
    ::close(pipeEnds[0]);
    if (spawned == 0) {
      // A program that stops reading must fail the write, not end this process.
      struct sigaction ignore {}, previous {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &ignore, &previous);
      fed = feeder(pipeEnds[1]);
      sigaction(SIGPIPE, &previous, nullptr);
    }
    ::close(pipeEnds[1]);
  }
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return fed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace marquelle::bench
