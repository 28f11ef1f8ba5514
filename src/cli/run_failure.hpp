#pragma once

#include "common/result.hpp"
#include "wav/read_failure.hpp"

#include <string>
#include <utility>
#include <variant>

namespace partigen {

// The ways a run fails besides reading its input, whose faults keep the
// reader's names (read_fault). An output that cannot be written is
// output_failed whatever the output.
enum class run_fault {
  bad_stretch,
  output_failed,
  bad_option_value,
  no_period,
  out_of_memory,  // anywhere in the run, not only while reading
};

// What went wrong in a run and the whole text to print for it on standard
// error. A reader's failure converts as it is, so that the run reports the
// reader's own words; exit_status_for gives the status of either kind.
struct run_failure {
  run_failure(read_fault what, std::string text) : kind(what), message(std::move(text)) {}
  run_failure(run_fault what, std::string text) : kind(what), message(std::move(text)) {}
  run_failure(read_failure read) : kind(read.kind), message(std::move(read.message)) {}

  std::variant<read_fault, run_fault> kind;
  std::string message;
};

template <class T = std::monostate>
using run_result = result<T, run_failure>;

}  // namespace partigen
