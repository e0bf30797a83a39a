// Errors are values: a command answers its result or one of the system's error texts.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kalemba {

// One of the system's error texts: a lower-case code ("no_speech") or a code, ": " and a
// description from the platform or a library ("disk: No space left on device").
struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }
inline Error error(std::string_view code, std::string_view description) {
  return Error{std::string(code) + ": " + std::string(description)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error e) : v_(std::move(e)) {}      // NOLINT: implicit by design
  // Anything the value type can be made from (a JSON value for a command's output).
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_constructible_v<T, U &&>)
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace kalemba
