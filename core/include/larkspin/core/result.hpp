// A value or a failure, for functions that report failures as values: the one result type of the shell.
//
// The failure is what the module says went wrong: a code (an enum whose name is printed), a text, or both
// (update::Error's kind and message). It is always written as fail(...): a Result is made from its value
// type alone, never from a failure's type, so a value whose type happens to be the failure's (a text meant
// as a command's answer, say) can never be taken for a failure, and a failure never for a value:
//
//   Result<nlohmann::ordered_json> answer() { return fail("language: unknown"); }  // a failure
//   Result<nlohmann::ordered_json> answer() { return nlohmann::ordered_json(text); }  // an answer
//   Result<nlohmann::ordered_json> answer() { return text; }  // does not compile
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace larkspin::core {

// The value of a Result that has nothing to return but its success.
struct Done {
  friend bool operator==(Done, Done) = default;
};

// A failure on its way into a Result; made by fail().
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return Failure<std::decay_t<E>>{std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* text) { return Failure<std::string>{text}; }

template <typename T, typename E = std::string>
class Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  template <typename F, std::enable_if_t<std::is_constructible_v<E, F&&>, int> = 0>
  Result(Failure<F> failure) : m_state(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on a result that is ok() / !ok() respectively.
  const T& value() const& { return std::get<0>(m_state); }
  T& value() & { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  const E& error() const { return std::get<1>(m_state); }
  // The failure, or nothing on a result that is ok().
  std::optional<E> failure() const { return ok() ? std::nullopt : std::optional<E>(error()); }

  const T* operator->() const { return &value(); }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, E> m_state;
};

// Success, or the failure text: what an operation that returns nothing else gives back.
using Status = Result<Done>;

}  // namespace larkspin::core
