#pragma once
// Printing failures as the user sees them: in Spanish. The system's own
// explanation (errno texts, Qt's error strings, any exception's English
// text) goes to the program's log (Qt's warning output), never into a
// message box.
//
// Threads: any.

#include <exception>
#include <stdexcept>
#include <string>

namespace tarvel::ui {

// The text shown when printing or exporting fails for a reason that has no
// text of its own.
inline constexpr const char* kPrintFailedText =
    "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  adecuadamente "
    "instalado.";

// A printing or exporting failure: what() is the Spanish text for the
// user, Detail() the system's explanation for the log (may be empty).
class EPrintError : public std::runtime_error {
 public:
  explicit EPrintError(const std::string& UserText, std::string Detail = {})
      : std::runtime_error(UserText), FDetail(std::move(Detail)) {}
  const std::string& Detail() const { return FDetail; }

 private:
  std::string FDetail;
};

// The Spanish text to show for Error: an EPrintError's own text, else
// kPrintFailedText. Writes the detail (EPrintError::Detail, or the other
// exception's what()) to the log.
std::string PrintFailureText(const std::exception& Error);

}  // namespace tarvel::ui
