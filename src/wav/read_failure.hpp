#pragma once

#include "common/result.hpp"

#include <string>
#include <variant>

namespace partigen {

// Every way reading a sound file can fail.
enum class read_fault {
  input_not_opened,
  not_riff,
  no_format_chunk,
  no_data_chunk,
  unsupported_format,
  out_of_memory,
  truncated_data,
};

// What went wrong and the whole text to print for it on standard error.
struct read_failure {
  read_fault kind;
  std::string message;
};

template <class T = std::monostate>
using read_result = result<T, read_failure>;

}  // namespace partigen
