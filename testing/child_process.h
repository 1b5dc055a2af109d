#pragma once

// Runs part of a test in a child process of its own, for what may end a process (a signal at its
// default disposition) or changes the whole process (a resource limit): the test process goes on
// whatever the child does. The child runs the body on its one thread, sends back the text the
// body returns and ends without running the process's exit handlers.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace marquelle::testing {

struct ChildOutcome {
  // "exited 0", "exited 3", or "killed by <the signal's description>" ("killed by File size
  // limit exceeded").
  std::string ending;
  // What the body returned (empty when the child did not get that far).
  std::string text;
};

inline ChildOutcome runInChild(const std::function<std::string()>& body) {
  ChildOutcome outcome;
  int channel[2];
  if (pipe(channel) != 0) return {"no pipe", ""};
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return {"no child", ""};
  }
  if (child == 0) {
    close(channel[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("threw: ") + e.what();
    } catch (...) {
      text = "threw";
    }
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(channel[1], text.data() + sent, text.size() - sent);
      if (n <= 0) _exit(2);
      sent += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof(buffer))) > 0;)
    outcome.text.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status))
    outcome.ending = "exited " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    outcome.ending = std::string("killed by ") + strsignal(WTERMSIG(status));
  return outcome;
}

}  // namespace marquelle::testing
