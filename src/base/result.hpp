#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace quindle {

// An error travels up as a value. Each layer that knows why it was doing something adds that
// purpose in front: "opening registry: unable to open database file".
struct Error {
  std::string message;
  int code = 0;  // the errno of a failed system call, so callers can tell "not found" apart

  Error Wrap(std::string_view doing) const { return {std::string(doing) + ": " + message, code}; }
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message), 0});
}

// Fail with the error of `r`, with `doing` added in front.
template <typename T>
std::unexpected<Error> Wrapped(const Result<T>& r, std::string_view doing) {
  return std::unexpected(r.error().Wrap(doing));
}

// Fail with the error of `r` unchanged.
template <typename T>
std::unexpected<Error> Forward(const Result<T>& r) {
  return std::unexpected(r.error());
}

}  // namespace quindle
