#pragma once

#include "cli/driver.hpp"

#include <filesystem>
#include <string>
#include <vector>

using namespace partigen;

// A fresh, empty directory that is removed with the object.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct program_result {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// How the process is set up besides its arguments and directory.
struct process_setup {
  std::string stdout_path;  // where standard output goes instead of being captured ("/dev/full")
  long file_size_limit = -1;  // bytes any one file may grow to, as a full disk would stop it; -1: no limit
  long address_space_limit = -1;  // bytes of memory the process may map; -1: no limit
  bool one_log = false;  // standard error goes where standard output goes, as with "> log 2>&1"
};

// Runs the built partigen with `args` in directory `dir`, with no standard
// input, and captures both output streams and the exit status.
program_result run_partigen(const std::vector<std::string>& args, const std::filesystem::path& dir,
                            const process_setup& setup = {});

// Runs partigen_main in this process with `args` after the program name.
int run_in_process(const std::vector<std::string>& args, const run_io& io);
