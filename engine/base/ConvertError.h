#pragma once
// EConvertError: the conversion error of text-to-value readers.
//
// Conversion errors are not engine errors: readers of dates, times,
// booleans, numbers and currency raise this exception (never
// ETarvelEngineError), so callers can tell a bad literal from an engine
// failure and catch it on its own. Its what() is the finished message,
// for example "'2024-2-30' is not a valid date".

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace tarvel {

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& Message) : std::runtime_error(Message) {}
};

// Message templates of the readers; "%s" stands for the offending text.
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* SInvalidBoolean = "'%s' is not a valid boolean";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";

// Replaces each "%s" of Template in turn by the next of Args ("%%" gives
// one "%"; a "%s" without an argument left becomes empty).
std::string FormatConvertMessage(const std::string& Template,
                                 std::initializer_list<std::string> Args);

// Raises EConvertError with the message built from Template and Args.
[[noreturn]] void RaiseConvertError(const std::string& Template,
                                    std::initializer_list<std::string> Args);
[[noreturn]] void RaiseConvertError(const std::string& Template, const std::string& Arg);

}  // namespace tarvel
