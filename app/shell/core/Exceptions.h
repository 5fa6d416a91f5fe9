#pragma once
// The application's exceptions: the base class of raised errors with its
// message, the three classes the windows raise, and the conversion error of
// text-to-number and text-to-date reading.

#include <stdexcept>
#include <string>

namespace tarvel::shell {

// A raised error with a message (UTF-8) shown to the user as it is.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// User-facing errors ("Fecha inválida.").
class ErrorMessages : public Exception {
  using Exception::Exception;
};
// Program errors found by a window's own consistency checks.
class DebugMessages : public Exception {
  using Exception::Exception;
};
// Drive, folder and file errors of backup, restore, copy and price import.
class ErrorHandles : public Exception {
  using Exception::Exception;
};
// A text that is not a valid number or date.
class EConvertError : public Exception {
  using Exception::Exception;
};

}  // namespace tarvel::shell
