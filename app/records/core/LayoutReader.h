#pragma once
// LayoutReader: the screen layout files of the record editors and the
// information windows, read into plain descriptions of controls (no Qt).
//
// A layout file is Windows-1252 text, one entry per line (CR LF or LF),
// written by the suite's layout designer; this system only reads it.
//
//   [anything]                         starts a section; sections count from 0
//   <6-char keyword><name>:<Class>,v1,v2,...,v9,   control line
//   <code><PropertyName>=<value>        property line (applies to the last control)
//   <element>                           element lines after an "H" line, up to ")"
//   <number>=<visible><sep><editflag><hint>   section 4: one palette button per line
//
// Line kinds (sections 0 to 3): the first "=" at position 2 or later
// (1-based) makes a property line; otherwise the first ":" at position 2 or
// later makes a control line; other lines are ignored. The key is the text
// up to and including the separator with every blank and every "=" removed;
// the value is the rest, trimmed. Key and value keep at most 255 characters.
//
// The nine values of a control line, each ended by ",", text after the
// ninth comma ignored, the list at most 255 characters:
//   1 left  2 top  3 width  4 height  5 edit style (1: text edit -> choice
//   list)  6 element count (negative -> 0)  7 parent container  8 control
//   name (replaces the key's)  9 field name ("None" in any case or empty:
//   bound to no field).
//
// Two readers apply the same steps: the information window's layout module
// (ReadLayoutModule below: sections 2 and 3 give one TLayoutControl per
// control line bound to a field, section 4 gives palette buttons with
// numbers above 8) and the record editor, which builds its whole form from
// the line-level steps (SplitLayoutLine, ReadControlLine, KindOfClass,
// ApplyLayoutProperty, ReadElementLines, ReadPaletteLine) with its own
// handling of sections 0, 1 and containers.
//
// Texts in the descriptions are UTF-8. Thread-safe (pure functions).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/ValueTypes.h"

namespace tarvel::records {

// Control kinds shared by both readers and the window's control records.
enum TControlKind : std::int32_t {
  ckNone = 0,  // class not registered: no control, no record
  ckTextEdit = 1,
  ckNumberEdit = 2,
  ckDateEdit = 3,
  ckChoiceList = 4,   // TQuenzEdit with edit style 1 (TwwDBComboBox)
  ckOptionGroup = 5,  // TQuenzRadioGroup
  ckMemo = 6,         // TMemo
  ckPicture = 7,      // TPanel (TfcImager)
  ckRotatedLabel = 8,
  ckGroupBox = 9,
  ckCheckBox = 10,
  ckLookup = 11,                // any class whose field has a look-up
  ckContainer = 2147483647,     // TScrollBox, TPageControl, TTabSheet (record editor)
};

// The kind of a class text, edit style being value 5 of the line; ckNone
// for a class that is not registered. Containers give ckContainer.
TControlKind KindOfClass(std::string_view ClassName, std::int32_t EditStyle);

// --- Lines --------------------------------------------------------------

enum class TLineKind { Section, Property, Control, Other };

struct TLayoutLine {
  TLineKind Kind = TLineKind::Other;
  std::string Key;    // blanks and "=" removed, separator kept (":" or "=" dropped by the "=" rule)
  std::string Value;  // trimmed
};

// Classifies one line and splits it (sections 0 to 3).
TLayoutLine SplitLayoutLine(std::string_view Line);

// The nine values of a control line.
struct TLayoutValues {
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::int32_t EditStyle = 0;
  std::int32_t ElementCount = 0;  // never negative
  std::string ParentName;
  std::string Name;       // value 8, or the name from the key when empty
  std::string FieldName;  // value 9 as written
};

struct TControlLine {
  std::string KeyName;    // control name taken from the key
  std::string ClassName;  // trimmed text between ":" and the first ","
  bool Container = false; // value is exactly TScrollBox, TPageControl or TTabSheet
  TLayoutValues Values;
};

// Reads a control line (Line.Kind == Control). Values that are no integer
// raise std::invalid_argument (the reading of the file then stops, as an
// exception while reading does).
TControlLine ReadControlLine(const TLayoutLine& Line);

// True when value 9 binds the control to a field: non-empty and not "NONE"
// in any capitalisation.
bool IsBoundField(std::string_view FieldName);

// --- Field look-ups (from the field configuration table) -----------------

struct TLookupSettings {
  std::string File;    // FS_LOOKUPFILE: base name of the look-up table
  std::string Field;   // FS_LOOKUPFIELD
  std::string Order;   // FS_LOOKUPORDER: "A;B;" display columns
  std::string Filter;  // FS_LOOKUPFILTER
  std::string Index;   // FS_LOOKUPINDEX
  // A look-up combo replaces the class's control only when both are set.
  bool HasLookup() const { return !File.empty() && !Field.empty(); }
};

// The display columns of FS_LOOKUPORDER: each name ended by ";"; a name
// after the last ";" is not used.
std::vector<std::string> LookupDisplayFields(std::string_view Order);

// --- Properties ----------------------------------------------------------

// One property line as the window applies it to its control: Code is the
// property code ("1", "6", "D", "K", "41".."44", "9", "E1".."E5",
// "G1".."G3", "H", "P", "Q", ...), Name the published property's name for
// the codes that name one ("1Tag=5" -> Code "1", Name "Tag"), Value the
// line's value.
struct TLayoutProperty {
  std::string Code;
  std::string Name;
  std::string Value;
};

struct TLayoutFont {
  bool Assigned = false;  // a "44" line assigned the font to the control
  std::optional<std::int32_t> Color;   // "41"
  std::optional<std::int32_t> Height;  // "42"
  std::optional<std::string> Name;     // "43"
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;  // "44"
};

// The description of one control a layout line gives, with the effect of
// its property lines kept as plain values. The window creates the real
// control from it and applies Properties in order by name; a name its
// control lacks does nothing.
struct TLayoutControl {
  std::string ClassName;
  TControlKind Kind = ckNone;
  TLayoutValues Values;  // Values.Name is the control's name
  TLookupSettings Lookup;  // the five FS_LOOKUP* texts of the field (kind 11)
  std::vector<TLayoutProperty> Properties;  // property lines that apply, in file order
  std::vector<std::string> Elements;  // items of an option group or choice list
  bool ElementsFromFiscalFile = false;

  // Kept values.
  std::string LabelText;    // "9"
  std::string Title;        // "Q"
  std::string DefaultText;  // "6", "M", "N" by kind (see DefaultTextOf)
  TLayoutFont Font;
  // Number edit ("E1".."E5").
  std::int32_t TipoDato = 1;  // 0 "Entero" whole numbers, 1 "Reales"
  std::optional<Currency> MinValue, MaxValue, Value;
  std::optional<std::int32_t> Decimals;
  std::string ShownText;  // "E4" (the value as written) and "G3"
  // Date edit ("G1".."G3"), texts as written.
  std::string EarliestDate, LatestDate, CurrentDate;

  // The last integer an ordinal or string code gave property Name (letter
  // case ignored); nullopt when no line set it. String codes keep text.
  std::optional<std::int64_t> IntegerProperty(std::string_view Name) const;
  std::optional<std::string> TextProperty(std::string_view Name) const;
  std::int32_t Tag() const;        // "P" or an ordinal "Tag" line; 0 by default
  std::int32_t MaxLength() const;  // ordinal "MaxLength"; 0 by default
  std::int32_t ItemIndex() const;  // ordinal "ItemIndex"; 0 for a filled choice list, else -1
};

// The environment of the property steps.
struct TLayoutEnvironment {
  // The look-up settings of a field (FindKey on the field configuration
  // table); nullopt when the field has no row. Unset: no look-ups.
  std::function<std::optional<TLookupSettings>(const std::string& FieldName)> FieldLookup;
  // The lines of DirectorioDatos + "FISCAL\SPersRetencion.TXT" when that
  // file exists (UTF-8); nullopt otherwise.
  std::optional<std::vector<std::string>> FiscalPersonLines;
  // Amount decimals in force for "Reales" number edits ("E4", "E5").
  std::int32_t AmountDecimals = 2;
  // Decimal separator of amounts ("E2".."E5").
  char DecimalSeparator = ',';
};

// Applies one property line of the layout module to Control. Returns false
// for codes the layout module ignores ("A", "B", "C", "#", "$", "@", and
// unknown codes). Integers and amounts that do not convert raise
// std::invalid_argument.
bool ApplyLayoutProperty(TLayoutControl& Control, const TLayoutLine& Line, const TLayoutEnvironment& Env);

// The default text of a control after a "6", "M" or "N" line: text for
// kinds 1 to 3, item index for 4, option index for 5, "1"/"0" for 10.
// Kind 11's (the first display field of the first look-up record) needs
// the look-up table and is the window's.
std::string DefaultTextOf(const TLayoutControl& Control);

// Element lines after an "H" line: every following line, trimmed, up to the
// first line that is exactly ")" (which is consumed). Next is the index of
// the first line after the "H" line; it ends after the ")" line, or at
// Lines.size() when there is none.
std::vector<std::string> ReadElementLines(const std::vector<std::string>& Lines, std::size_t& Next);

// The items of the fiscal person file: per line the text between the first
// and second "#" (the whole line without "#", the text after it with one).
std::vector<std::string> FiscalElements(const std::vector<std::string>& Lines);

// --- Section 4 -------------------------------------------------------------

struct TPaletteButton {
  std::int32_t Number = 0;  // the button's Tag
  bool Enabled = false;     // visibility character "1"
  char EditFlag = 0;        // third character after "="
  std::string Hint;         // caption and hint
  std::int32_t LineIndex = 0;
  std::string Name;         // "Button" + line index + edit flag
};

// One section 4 line (LineIndex is its index in the file); nullopt for a
// line without "=", an empty number or visibility character, or a number
// that is no integer.
std::optional<TPaletteButton> ReadPaletteLine(std::string_view Line, std::int32_t LineIndex);

// --- The layout module -----------------------------------------------------

struct TLayoutDescription {
  std::vector<TLayoutControl> Controls;  // in file order
  std::vector<TPaletteButton> Buttons;   // numbers above 8, last line first
};

// Reads the lines of a layout file as the information window's layout
// module does: sections 2 and 3 give controls bound to a field (kinds 8
// and 9 and unregistered classes give none; "None" skips the line's
// properties); section 4 runs to the end of the file. An exception while
// reading ends the reading; what was read stays.
TLayoutDescription ReadLayoutModule(const std::vector<std::string>& Lines, const TLayoutEnvironment& Env);

// The lines of a text file (Windows-1252, CR LF or LF) as UTF-8; nullopt
// when the file does not exist or cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& PathText);

// Layout file names in the user configuration folder: "SCUSER" + [suffix]
// + form number + user code + ".SYS", "FMASTER" + [suffix] + form number +
// ".SYS"; the table-name suffix stands before the number of form 01 only.
std::string UserLayoutFileName(std::int32_t FormNumber, std::int32_t UserCode, const std::string& Suffix);
std::string GeneralLayoutFileName(std::int32_t FormNumber, const std::string& Suffix);
// Folder + the per-user file when it exists, else folder + the general
// file (which may not exist).
std::string ChooseLayoutFile(const std::string& FolderPathText, std::int32_t FormNumber, std::int32_t UserCode,
                             const std::string& Suffix);

}  // namespace tarvel::records
