#pragma once

#include "common/result.hpp"

#include <string>
#include <variant>

namespace partigen {

// An output that could not be written whole: the whole text to print for
// it on standard error. There is one way for it to fail, so no kind.
struct write_failure {
  std::string message;
};

using write_result = result<std::monostate, write_failure>;

}  // namespace partigen
