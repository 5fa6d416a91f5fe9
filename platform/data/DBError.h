#pragma once
// EDatabaseError: the dataset layer's one exception for misuse of datasets,
// fields, links and parameters, and EAbort, the silent exception that ends
// an operation without a message (an error event answering daAbort).
//
// The message texts are the layer's own and are quoted by callers and
// tests exactly; they are collected here as constants.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvel::data {

class TComponent;

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// Raised to end an operation silently (no message is shown).
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// A value that does not convert (text that is no number, a variant of the
// wrong kind, text with no Windows-1252 form).
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// An object of the wrong class where a particular one is required.
class EInvalidCast : public std::runtime_error {
 public:
  explicit EInvalidCast(const std::string& message = "Invalid class typecast") : std::runtime_error(message) {}
};

// A record that a provider or cached updates could not apply: the
// message, where it happened (Context), the error's own code, the code of
// the update error before it (0 without one) and the exception it wraps
// (empty when none).
class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(const std::string& Message, const std::string& Context, int ErrorCode, int PreviousError,
               std::exception_ptr OriginalException)
      : EDatabaseError(Message),
        Context(Context),
        ErrorCode(ErrorCode),
        PreviousError(PreviousError),
        OriginalException(std::move(OriginalException)) {}
  std::string Context;
  int ErrorCode = 0;
  int PreviousError = 0;
  std::exception_ptr OriginalException;
};

// Message texts.
inline constexpr std::string_view SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view SNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view SRecordNotFound = "Record not found";
inline constexpr std::string_view SFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view SFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view SNotEditingTable = "Table is not in edit or insert mode";
inline constexpr std::string_view SDuplicateName = "Duplicate name '%s' in %s";
inline constexpr std::string_view SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr std::string_view SIndexNotFound = "Index '%s' not found";
inline constexpr std::string_view SParamNotFound = "Parameter '%s' not found";
inline constexpr std::string_view SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr std::string_view SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr std::string_view SNotAnInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view SNotAFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view SNotADate = "'%s' is not a valid date";
inline constexpr std::string_view SNotATime = "'%s' is not a valid time";
inline constexpr std::string_view SNotADateTime = "'%s' is not a valid date and time";
inline constexpr std::string_view SNotABoolean = "'%s' is not a valid boolean value for field '%s'";
inline constexpr std::string_view SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr std::string_view SCircularDataLink = "Circular data links are not allowed";
inline constexpr std::string_view SNoWindows1252Form = "Text '%s' has a character with no Windows-1252 form";
inline constexpr std::string_view SInvalidUtf8 = "Text is not valid UTF-8";
inline constexpr std::string_view SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr std::string_view SFieldIndexError = "Field index out of range";
inline constexpr std::string_view SListIndexError = "List index out of bounds (%d)";
inline constexpr std::string_view SDuplicateString = "String list does not allow duplicates";
inline constexpr std::string_view SSortedListError = "Operation not allowed on sorted list";
inline constexpr std::string_view SInvalidBookmark = "Invalid bookmark";
inline constexpr std::string_view SStreamReadError = "Stream read error";
inline constexpr std::string_view SStreamWriteError = "Stream write error";
inline constexpr std::string_view SFileOpenError = "Cannot open file \"%s\". %s";
inline constexpr std::string_view SFileCreateError = "Cannot create file \"%s\". %s";
inline constexpr std::string_view SInvalidVarCast = "Invalid variant type conversion";
inline constexpr std::string_view SAssignError = "Cannot assign a %s to a %s";
inline constexpr std::string_view SAbstractError = "Abstract Error";
inline constexpr std::string_view SInvalidFieldKind = "Invalid FieldKind";
inline constexpr std::string_view SFieldNameMissing = "Field name missing";
inline constexpr std::string_view SDuplicateComponentName = "A component named %s already exists";

// The text with each "%s" replaced by the next argument in turn ("%%" is
// a percent sign).
std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> args);

// Raises EDatabaseError with the message; with a component that has a
// name, the message is prefixed "Name: ".
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string_view> args,
                                   const TComponent* component = nullptr);

}  // namespace tarvel::data
