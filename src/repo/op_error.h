#pragma once
// Errors are values: an OpError is an outermost text over the chain of causes it
// wraps ("git add a.txt" over libgit2's reason). The window shows only the
// outermost text; remote results show the whole chain.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace selvane {

// What kind of failure an error is, for the code that decides by it; the
// text is for people and no decision reads it.
enum class ErrorKind : uint8_t {
  Failed,  // anything not told apart below
  Stale,   // what the user saw is no longer what is on disk; nothing was done
};

class OpError {
 public:
  explicit OpError(std::string text, ErrorKind kind = ErrorKind::Failed) : kind_(kind) {
    chain_.push_back(std::move(text));
  }

  // The last libgit2 error of this thread, formatted as the user reads it.
  // Call it right at the failing libgit2 call: the next call overwrites it.
  static OpError from_git(int code);

  // The context becomes the outermost text; this error becomes its cause,
  // and its kind stays the kind of the whole.
  OpError wrap(std::string context) && {
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
  }

  const std::string& outermost() const { return chain_.front(); }
  ErrorKind kind() const { return kind_; }
  const std::vector<std::string>& chain() const { return chain_; }
  // "outermost: cause: cause".
  std::string full_text() const;

 private:
  std::vector<std::string> chain_;
  ErrorKind kind_;
};

template <class T>
using Result = std::expected<T, OpError>;
using Status = Result<void>;

inline std::unexpected<OpError> fail(std::string text, ErrorKind kind = ErrorKind::Failed) {
  return std::unexpected(OpError(std::move(text), kind));
}

// Text of libgit2's last error on this thread for a call that returned `code`:
// the message, then "; class=Name (n)" and "; code=Name (n)" where named.
std::string git_error_text(int code);

// The names libgit2 gives its error classes 1..34 and its named codes; empty
// for anything without a name (class 0, code -1, unknown numbers).
std::string git_error_class_name(int klass);
std::string git_error_code_name(int code);

}  // namespace selvane
