#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace partigen {

// Every way a run can fail. The stages report one of these with its
// message; the command line alone turns it into an exit status.
enum class fault {
  input_not_opened,
  not_riff,
  no_format_chunk,
  no_data_chunk,
  unsupported_format,
  out_of_memory,
  truncated_data,
  bad_stretch,
  output_failed,
  bad_option_value,
  no_period,
};

// A failure: what went wrong and the whole text to print for it on
// standard error.
struct failure {
  fault kind;
  std::string message;
};

// A value, or the failure that kept it from being made. Nothing in the
// library prints or exits; failures travel back to the driver in this.
template <class T = std::monostate, class E = failure>
class [[nodiscard]] result {
 public:
  result()
    requires std::is_same_v<T, std::monostate>
  = default;
  result(T value) : state_(std::move(value)) {}
  result(E error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // Only when !ok().
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

}  // namespace partigen
