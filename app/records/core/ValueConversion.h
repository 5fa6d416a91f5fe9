#pragma once
// How the record editor turns what its controls show into field values:
// the number edit's text cut to its digits, the "%" mark of a percentage,
// and a control's text read by the data type of the field it is stored in
// (text as it is; whole numbers; Booleans as "1"/"0"; reals and amounts
// with the locale's decimal separator; dates, times and date-times in the
// locale's formats).
//
// A text that is no value of its field's type is refused (nullopt): the
// editor then stops the save with "El campo <label> debe contener un dato
// válido." instead of storing something else. An empty (or blank) text
// stores no value in a field that is not text (the field is cleared).
//
// Texts are UTF-8. Thread-safe (pure functions; the formats are passed in).

#include <optional>
#include <string>
#include <string_view>

#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {

// The number edit's text keeping only "-", the digits and the decimal
// separator ("1.234,50 %" -> "1234,50" with ',').
std::string NumberFieldText(std::string_view Text, char DecimalSeparator);

// Whether a number edit's text carries the percentage mark "%": the
// Boolean companion field (field name + "P") stores it.
bool HasPercentMark(std::string_view Text);

// The value Text gives a field of type Type: a null variant for an empty
// text in a field that is not text; nullopt when the text is no value of
// that type. Types that take no text (BLOBs, pictures) give nullopt.
std::optional<data::TVariant> FieldValueOfText(data::TFieldType Type, const std::string& Text,
                                               const TFormatSettings& Formats);

// The message that stops a save whose control holds no valid value:
// Label is the control's label text, or its title when that is empty.
std::string InvalidValueMessage(const std::string& LabelText, const std::string& Title);

}  // namespace tarvel::records
