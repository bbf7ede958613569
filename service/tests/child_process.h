#pragma once
// The service program run as a child process, its standard output (and, when asked, its
// standard error) read line by line.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace snapveil::service::testing {

class ChildProcess {
 public:
  /** Runs the program (this build's service by default) with the arguments. */
  explicit ChildProcess(std::vector<std::string> args, bool with_errors = false,
                        const std::string& program = SERVICE_EXECUTABLE) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (with_errors) posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
  }
  ~ChildProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      wait();
    }
    if (output_) fclose(output_);
  }

  /** The next line of standard output without its newline; empty at the end. */
  std::string line() {
    std::string text;
    for (int c; output_ && (c = fgetc(output_)) != EOF && c != '\n';) text += static_cast<char>(c);
    return text;
  }
  std::string rest() {
    std::string text;
    for (int c; output_ && (c = fgetc(output_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  void signal(int number) { kill(pid_, number); }
  /** Stops the process (SIGSTOP) and returns once all of it has stopped: the signal alone
   *  stops it only when the thread chosen for it next runs, which on a busy machine can be
   *  after another of its threads has gone on with its work. */
  void freeze() {
    kill(pid_, SIGSTOP);
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) == pid_ && !WIFSTOPPED(status)) waited_ = true;
  }
  /** Waits for the end; the exit code, or 128 + signal. */
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  FILE* output_ = nullptr;
};

/** Runs the program (this build's service by default) to its end: exit code and standard
 *  output (with standard error when asked). */
inline std::pair<int, std::string> run_service(std::vector<std::string> args, bool with_errors = false,
                                               const std::string& program = SERVICE_EXECUTABLE) {
  ChildProcess child(std::move(args), with_errors, program);
  std::string out = child.rest();
  return {child.wait(), out};
}

}  // namespace snapveil::service::testing
