/*
 * Runs partigen with standard error on the child side of a pseudo-terminal and standard output in
 * a captured file. The parent reads the terminal side until it fails, then reaps the child and
 * reads the output file. The terminal is switched to raw output before fork, so the child inherits
 * those settings.
 */
#include "support/terminal_run.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

program_result run_partigen_on_terminal(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  temp_dir capture;
  const std::string out_path = capture.file("stdout");
  int terminal = -1;
  int child_side = -1;
  if (openpty(&terminal, &child_side, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // The bytes as written: no "\r" added before each "\n".
  termios modes{};
  if (tcgetattr(child_side, &modes) == 0) {
    // Clearing OPOST stops output processing, including the "\n" to "\r\n" mapping.
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(child_side, TCSANOW, &modes);
  }

  std::vector<std::string> copies = args;
  std::string program = PARTIGEN_EXE;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child needs only its own side; fd 2 then refers to that side after dup2.
    close(terminal);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(child_side, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must close its copy of the child's side; otherwise the terminal stays open after
  // the child exits and the read never fails.
  close(child_side);
  // Read while the program runs, so that it never waits on a full
  // terminal; the read fails with EIO once the program's side is closed.
  program_result result;
  char buffer[4096];
  // A read of 0 bytes, or any error other than EINTR (such as EIO after the child exits), ends the
  // capture.
  for (;;) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got > 0) {
      result.err.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(terminal);
  int wait_status = 0;
  // The child is reaped only after its terminal is drained, so it never blocks writing to a full
  // terminal while the parent waits.
  waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  std::ifstream file(out_path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  result.out = text.str();
  return result;
}
