#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace partigen {

// A value, or the error that kept it from being made. Nothing in the
// library prints or exits; errors travel back to the driver in this. Each
// layer names its own errors (E) where they arise, and an alias for its
// results, so that this layer knows none of them.
template <class T, class E>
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
