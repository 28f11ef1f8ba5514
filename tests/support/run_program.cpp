/*
 * Runs partigen either as a child process or in this process, for tests. run_partigen builds argv,
 * forks, and in the child redirects the standard streams to files, changes directory and applies
 * resource limits before execv. The parent waits for the child and then reads the captured files
 * back. Each capture lives in a temp_dir, which is deleted when it goes out of scope at the end of
 * the call.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace partigen;

// mkdtemp replaces the XXXXXX in the buffer in place and creates the directory, so `pattern`
// becomes the real path.
temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "partigen-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// Errors during removal are swallowed, so the destructor never throws.
temp_dir::~temp_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

program_result run_partigen(const std::vector<std::string>& args, const std::filesystem::path& dir,
                            const process_setup& setup) {
  // The captured streams live in their own directory, so the program's
  // directory holds only what the test and the program put there.
  temp_dir capture;
  // A caller's stdout_path is opened in the child before chdir, so a relative path is taken from
  // the test's own working directory.
  const std::string out_path = setup.stdout_path.empty() ? capture.file("stdout") : setup.stdout_path;
  const std::string err_path = capture.file("stderr");

  std::vector<char*> argv;
  std::string program = PARTIGEN_EXE;
  argv.push_back(program.data());
  // execv takes non-const char pointers, so it is given copies that live until the call returns.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // A given path is opened without O_TRUNC, so a device such as /dev/full is opened as it is and
    // an existing file is overwritten from its start.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | (setup.stdout_path.empty() ? O_TRUNC : 0), 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child exits with 127 on any setup failure, and a test sees that as exit status 127.
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(setup.one_log ? out : err, 2);
    if (setup.file_size_limit >= 0) {
      // A write past the limit then fails with EFBIG instead of a signal.
      const rlimit limit{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
      signal(SIGXFSZ, SIG_IGN);
      // The soft and hard limits are equal, so the program cannot raise either one.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (setup.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.address_space_limit), static_cast<rlim_t>(setup.address_space_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  program_result result;
  // A child killed by a signal reports -1.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  // When output went to a caller's path, `out` is left empty.
  if (setup.stdout_path.empty()) result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

int run_in_process(const std::vector<std::string>& args, const run_io& io) {
  std::vector<const char*> argv = {"partigen"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  // argc leaves out the trailing null, so argv[argc] is null, as main expects.
  return partigen_main(static_cast<int>(argv.size()) - 1, argv.data(), io);
}
