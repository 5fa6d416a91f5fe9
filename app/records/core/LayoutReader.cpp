/*
 * Turns the text lines of a form layout file into controls, their properties and palette buttons.
 * ChooseLayoutFile picks the user's file or the general one, ReadTextLines loads a file as UTF-8
 * lines, and ReadLayoutModule walks such lines section by section. In the control sections
 * SplitLayoutLine sorts a line, ReadControlLine reads a control, and ApplyLayoutProperty puts the
 * property lines that follow onto the control created last, so line order matters. A bad number
 * throws, and ReadLayoutModule then stops and keeps what it has.
 */
#include "app/records/core/LayoutReader.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/records/core/TextRules.h"
#include "app/shell/core/Utf8.h"
#include "platform/os/CodePage.h"
#include "platform/os/NumberText.h"
#include "platform/os/PathText.h"

namespace tarvel::records {
namespace {

// Limit on keys, values and the value list of a control line, counted in characters and not in
// bytes.
constexpr std::size_t kShortText = 255;

// At most 255 characters (code points) of a UTF-8 text.
std::string ShortText(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on the
    // first byte of character 256, so no UTF-8 sequence is split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == kShortText) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

std::string Trimmed(std::string_view text) { return shell::Utf8::Trim(std::string(text)); }

// Throws on text that is not an integer. Inside ReadLayoutModule that ends the whole reading, so
// callers that accept a blank must test for it first.
std::int32_t ReadInteger(const std::string& text) {
  std::int32_t value = 0;
  if (!TryStrToInt(Trimmed(text), value)) throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

Currency ReadAmount(const std::string& text, char separator) {
  Currency value = 0;
  if (!TryStrToCurr(Trimmed(text), value, separator))
    throw std::invalid_argument("'" + text + "' is not a valid amount");
  return value;
}

bool SameText(std::string_view a, std::string_view b) { return UpperText(a) == UpperText(b); }

// Codes whose key names a published property after the code character.
bool IsOrdinalCode(char c) {
  // TLayoutControl's IntegerProperty and Tag look only at entries with these codes, apart from
  // "P". A code added here is also checked as an integer by ApplyLayoutProperty.
  switch (c) {
    case '1': case '2': case '3': case '5': case '7': case '8':
    case 'F': case 'J': case 'L': case 'R': case 'K': case 'M': case 'N':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Matches class names exactly, case included. EditStyle matters only for TQuenzEdit, where 1 means
// a choice list. Unknown classes give ckNone, which ReadLayoutModule drops unless the field has a
// lookup.
TControlKind KindOfClass(std::string_view ClassName, std::int32_t EditStyle) {
  if (ClassName == "TQuenzEdit") return EditStyle == 1 ? ckChoiceList : ckTextEdit;
  if (ClassName == "TQuenzNumberEdit") return ckNumberEdit;
  if (ClassName == "TQuenzDateEdit") return ckDateEdit;
  if (ClassName == "TQuenzRadioGroup") return ckOptionGroup;
  if (ClassName == "TMemo") return ckMemo;
  if (ClassName == "TPanel") return ckPicture;
  if (ClassName == "TOvcRotatedLabel") return ckRotatedLabel;
  if (ClassName == "TGroupBox") return ckGroupBox;
  if (ClassName == "TCheckBox") return ckCheckBox;
  if (ClassName == "TScrollBox" || ClassName == "TPageControl" || ClassName == "TTabSheet") return ckContainer;
  return ckNone;
}

TLayoutLine SplitLayoutLine(std::string_view Line) {
  TLayoutLine result;
  if (!Line.empty() && Line[0] == '[') {
    result.Kind = TLineKind::Section;
    return result;
  }
  // "=" is looked for before ":", so a property value may contain colons: "6Text = 10:30" gives
  // the key "6Text" and the value "10:30". A separator in the first column does not count, as it
  // leaves no key.
  std::size_t sep = Line.find('=');
  if (sep != std::string_view::npos && sep >= 1) {
    result.Kind = TLineKind::Property;
  } else {
    sep = Line.find(':');
    if (sep == std::string_view::npos || sep < 1) return result;
    result.Kind = TLineKind::Control;
  }
  std::string key;
  // Blanks and "=" are dropped but ":" stays, so a control key still ends in the colon that
  // ReadControlLine cuts off. A key made only of blanks comes out empty.
  for (char c : Line.substr(0, sep + 1))
    if (c != ' ' && c != '=') key += c;
  result.Key = ShortText(key);
  result.Value = ShortText(Trimmed(Line.substr(sep + 1)));
  return result;
}

// "none" in any letter case counts as unbound, like an empty name; ReadLayoutModule creates no
// control for either.
bool IsBoundField(std::string_view FieldName) {
  return !FieldName.empty() && UpperText(FieldName) != "NONE";
}

// The name lies between a six-character keyword and the final colon: "ObjectEdit1:" has 12
// characters, so 12 - 7 = 5 are taken from offset 6, giving "Edit1". Shorter keys leave the name
// empty.
TControlLine ReadControlLine(const TLayoutLine& Line) {
  TControlLine result;
  // Six-character keyword, the name, then the ":" that ends the key.
  if (Line.Key.size() > 7) result.KeyName = Line.Key.substr(6, Line.Key.size() - 7);
  const std::string& value = Line.Value;
  // Containers carry a bare class name with no value list, so they return before the list is split
  // and take their name from the key.
  if (value == "TScrollBox" || value == "TPageControl" || value == "TTabSheet") {
    result.Container = true;
    result.ClassName = value;
    result.Values.Name = result.KeyName;
    return result;
  }
  std::size_t comma = value.find(',');
  result.ClassName = Trimmed(value.substr(0, comma));
  std::string list = comma == std::string::npos ? std::string() : ShortText(value.substr(comma + 1));
  // Each of the nine values needs a closing comma. With "...,Edit1,NAME" the field name stays
  // empty and the control counts as unbound; with "...,Edit1,NAME," it is "NAME". Values that are
  // not reached stay empty.
  std::string items[9];
  std::size_t pos = 0;
  for (int i = 0; i < 9 && pos <= list.size(); ++i) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) break;  // a value is ended by ","
    items[i] = list.substr(pos, end - pos);
    pos = end + 1;
  }
  // A blank number reads as 0, while any other text that is not an integer throws.
  auto integer = [](const std::string& text) { return Trimmed(text).empty() ? 0 : ReadInteger(text); };
  TLayoutValues& v = result.Values;
  v.Left = integer(items[0]);
  v.Top = integer(items[1]);
  v.Width = integer(items[2]);
  v.Height = integer(items[3]);
  v.EditStyle = integer(items[4]);
  v.ElementCount = std::max(0, integer(items[5]));
  v.ParentName = Trimmed(items[6]);
  v.Name = Trimmed(items[7]);
  if (v.Name.empty()) v.Name = result.KeyName;
  v.FieldName = Trimmed(items[8]);
  return result;
}

// Takes only the pieces closed by ";": "CODE;NAME" gives just "CODE", "CODE;NAME;" gives both.
// Empty pieces between two separators are kept.
std::vector<std::string> LookupDisplayFields(std::string_view Order) {
  std::vector<std::string> result;
  std::size_t pos = 0;
  for (std::size_t end; (end = Order.find(';', pos)) != std::string_view::npos; pos = end + 1)
    result.emplace_back(Order.substr(pos, end - pos));
  return result;
}

// Searches from the end, so the last line for a property wins. For "Tag" an entry with an ordinal
// code is preferred wherever it stands, and a "P" entry is used only when there is none. Returns
// nullopt when the layout does not set the property.
std::optional<std::int64_t> TLayoutControl::IntegerProperty(std::string_view Name) const {
  for (auto p = Properties.rbegin(); p != Properties.rend(); ++p) {
    if (p->Code.size() != 1 || !IsOrdinalCode(p->Code[0]) || !SameText(p->Name, Name)) continue;
    return ReadInteger(p->Value);
  }
  if (SameText(Name, "Tag"))
    for (auto p = Properties.rbegin(); p != Properties.rend(); ++p)
      if (p->Code == "P") return ReadInteger(p->Value);
  return std::nullopt;
}

std::optional<std::string> TLayoutControl::TextProperty(std::string_view Name) const {
  for (auto p = Properties.rbegin(); p != Properties.rend(); ++p)
    if ((p->Code == "6" || p->Code == "D") && SameText(p->Name, Name)) return p->Value;
  return std::nullopt;
}

// Here "P" entries and ordinal "Tag" entries rank alike, and the later line wins; 0 when there is
// neither.
std::int32_t TLayoutControl::Tag() const {
  for (auto p = Properties.rbegin(); p != Properties.rend(); ++p) {
    if (p->Code == "P") return ReadInteger(p->Value);
    if (p->Code.size() == 1 && IsOrdinalCode(p->Code[0]) && SameText(p->Name, "Tag")) return ReadInteger(p->Value);
  }
  return 0;
}

std::int32_t TLayoutControl::MaxLength() const {
  auto v = IntegerProperty("MaxLength");
  return v ? static_cast<std::int32_t>(*v) : 0;
}

// Without a stored index, a choice list that has elements starts on its first one; everything else
// gives -1, no selection. The answer therefore depends on whether the elements have been read yet.
std::int32_t TLayoutControl::ItemIndex() const {
  if (auto v = IntegerProperty("ItemIndex")) return static_cast<std::int32_t>(*v);
  return Kind == ckChoiceList && !Elements.empty() ? 0 : -1;
}

// Gives the starting value as text: the "Text" property or else the shown text for edits, the item
// index for lists, "1" or "0" for check boxes, and "" for the other kinds.
std::string DefaultTextOf(const TLayoutControl& Control) {
  switch (Control.Kind) {
    case ckTextEdit:
    case ckNumberEdit:
    case ckDateEdit:
      if (auto text = Control.TextProperty("Text")) return *text;
      return Control.ShownText;
    case ckChoiceList:
    case ckOptionGroup:
      return std::to_string(Control.ItemIndex());
    case ckCheckBox: {
      auto checked = Control.IntegerProperty("Checked");
      return checked && *checked != 0 ? "1" : "0";
    }
    default:
      return std::string();
  }
}

// The first character of the key selects the rule, and for "4", "E" and "G" the second one selects
// the part. Accepted lines are also appended to Properties in file order, which the backward
// searches rely on. Returns false, with the control unchanged, for a key it does not use, and
// throws on a bad number.
bool ApplyLayoutProperty(TLayoutControl& Control, const TLayoutLine& Line, const TLayoutEnvironment& Env) {
  if (Line.Key.empty()) return false;
  const std::string& key = Line.Key;
  const std::string& value = Line.Value;
  const char code = key[0];
  auto keep = [&](std::string codeText, std::string name) {
    Control.Properties.push_back({std::move(codeText), std::move(name), value});
  };
  if (IsOrdinalCode(code)) {
    // Checked before it is stored, so that IntegerProperty and Tag can convert the kept text later
    // without throwing.
    ReadInteger(value);  // the value must be an integer
    keep(std::string(1, code), key.substr(1));
    if (code == 'M' || code == 'N') Control.DefaultText = DefaultTextOf(Control);
    return true;
  }
  switch (code) {
    case '6':
      keep("6", key.substr(1));
      Control.DefaultText = DefaultTextOf(Control);
      return true;
    case 'D':
      keep("D", key.substr(1));
      return true;
    case '9':
      Control.LabelText = value;
      keep("9", "");
      return true;
    case 'Q':
      Control.Title = value;
      keep("Q", "");
      return true;
    case 'P':
      ReadInteger(value);
      keep("P", "Tag");
      return true;
    case '4': {
      if (key.size() < 2) return false;
      switch (key[1]) {
        case '1': Control.Font.Color = ReadInteger(value); break;
        case '2': Control.Font.Height = ReadInteger(value); break;
        case '3': Control.Font.Name = value; break;
        case '4':
          // One character per style, in the order bold, italic, underline, strike-out: "1010" is
          // bold and underlined. Characters missing from a short value mean off.
          Control.Font.Bold = value.size() > 0 && value[0] == '1';
          Control.Font.Italic = value.size() > 1 && value[1] == '1';
          Control.Font.Underline = value.size() > 2 && value[2] == '1';
          Control.Font.StrikeOut = value.size() > 3 && value[3] == '1';
          Control.Font.Assigned = true;
          break;
        default: return false;
      }
      keep(key.substr(0, 2), "");
      return true;
    }
    case 'E': {
      if (key.size() < 2) return false;
      // Reads TipoDato at the moment of the call, so an "E1" line takes effect only on the "E4"
      // and "E5" lines after it. Type 0 has no decimals; other types use the session's amount
      // decimals, not the line's value.
      auto decimals = [&] { return Control.TipoDato == 0 ? 0 : Env.AmountDecimals; };
      switch (key[1]) {
        case '1': Control.TipoDato = ReadInteger(value); break;
        case '2': Control.MinValue = ReadAmount(value, Env.DecimalSeparator); break;
        case '3': Control.MaxValue = ReadAmount(value, Env.DecimalSeparator); break;
        case '4':
          Control.Decimals = decimals();
          Control.Value = ReadAmount(value, Env.DecimalSeparator);
          // The text is kept as written beside the parsed amount, because DefaultTextOf falls back
          // to it when there is no "Text" property.
          Control.ShownText = value;
          break;
        case '5': Control.Decimals = decimals(); break;
        default: return false;
      }
      keep(key.substr(0, 2), "");
      return true;
    }
    case 'G': {
      if (key.size() < 2) return false;
      switch (key[1]) {
        // Dates are stored as text and not parsed, so a malformed date does not stop the reading.
        case '1': Control.EarliestDate = value; break;
        case '2': Control.LatestDate = value; break;
        case '3': Control.CurrentDate = value; Control.ShownText = value; break;
        default: return false;
      }
      keep(key.substr(0, 2), "");
      return true;
    }
    default:
      return false;  // "A" "B" "C" "#" "$" "@" and unknown codes: the record editor's or nobody's
  }
}

// Moves Next past the closing ")" so that the caller goes on with the line after the list. Without
// a ")" the list runs to the end of the file. Blank lines inside it become empty elements.
std::vector<std::string> ReadElementLines(const std::vector<std::string>& Lines, std::size_t& Next) {
  std::vector<std::string> result;
  while (Next < Lines.size()) {
    std::string item = Trimmed(Lines[Next++]);
    if (item == ")") break;
    result.push_back(std::move(item));
  }
  return result;
}

// Takes the text between the first two "#" of a line: "1#Natural#x" gives "Natural". With one "#"
// it takes the rest of the line, with none the whole line, so there is one element for every line.
std::vector<std::string> FiscalElements(const std::vector<std::string>& Lines) {
  std::vector<std::string> result;
  for (const std::string& line : Lines) {
    std::size_t first = line.find('#');
    if (first == std::string::npos) {
      result.push_back(line);
      continue;
    }
    std::size_t second = line.find('#', first + 1);
    if (second == std::string::npos) {
      result.push_back(line.substr(first + 1));
    } else {
      result.push_back(line.substr(first + 1, second - first - 1));
    }
  }
  return result;
}

// The layout after "=" is fixed: character 0 is the enabled digit, 1 is skipped, 2 is the edit
// flag and the hint starts at 3. "12=1,XNew" on line index 40 gives number 12, enabled, flag X,
// hint "New" and the name "Button40X". Naming by line index keeps buttons with the same number
// apart.
std::optional<TPaletteButton> ReadPaletteLine(std::string_view Line, std::int32_t LineIndex) {
  std::size_t eq = Line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string number = Trimmed(Line.substr(0, eq));
  std::string_view rest = Line.substr(eq + 1);
  if (number.empty() || rest.empty()) return std::nullopt;
  TPaletteButton button;
  if (!TryStrToInt(number, button.Number)) return std::nullopt;
  button.Enabled = rest[0] == '1';
  button.EditFlag = rest.size() > 2 ? rest[2] : '\0';
  button.Hint = rest.size() > 3 ? std::string(rest.substr(3)) : std::string();
  button.LineIndex = LineIndex;
  button.Name = "Button" + std::to_string(LineIndex);
  if (button.EditFlag != '\0') button.Name += button.EditFlag;
  return button;
}

TLayoutDescription ReadLayoutModule(const std::vector<std::string>& Lines, const TLayoutEnvironment& Env) {
  TLayoutDescription result;
  // Sections are told apart by their order, not by the text in the brackets; -1 stands for the
  // lines before the first one. Sections 2 and 3 hold controls, and section 4 holds the palette.
  int section = -1;
  std::size_t i = 0;
  bool current = false;  // the last control line created a control
  try {
    while (i < Lines.size()) {
      const std::string& line = Lines[i];
      if (!line.empty() && line[0] == '[') {
        ++section;
        ++i;
        current = false;
        if (section == 0) {
          if (i < Lines.size() && !(Lines[i].size() && Lines[i][0] == '[')) ++i;  // one line, no effect
        } else if (section == 4) {
          // Palette buttons: the lines to the end of the file, last first.
          for (std::size_t j = Lines.size(); j-- > i;) {
            // The index j counts from the start of the file, so inserting a line anywhere above
            // changes the button names. Only numbers above 8 are kept.
            auto button = ReadPaletteLine(Lines[j], static_cast<std::int32_t>(j));
            if (button && button->Number > 8) result.Buttons.push_back(std::move(*button));
          }
          break;
        }
        continue;
      }
      // Must come before the line is handled: ReadElementLines takes i as the first line of its
      // list and moves it on.
      ++i;
      if (section != 2 && section != 3) continue;
      TLayoutLine split = SplitLayoutLine(line);
      if (split.Kind == TLineKind::Control) {
        // Cleared before the checks, so that the properties of a skipped control are ignored and
        // do not land on the control created before it.
        current = false;
        TControlLine control = ReadControlLine(split);
        if (control.Container || !IsBoundField(control.Values.FieldName)) continue;
        TControlKind kind = KindOfClass(control.ClassName, control.Values.EditStyle);
        TLookupSettings lookup;
        if (Env.FieldLookup) {
          if (auto row = Env.FieldLookup(control.Values.FieldName)) {
            lookup = *row;
            // A lookup on the field overrides the class, so even a class that KindOfClass does not
            // know becomes a control.
            if (lookup.HasLookup()) kind = ckLookup;
          }
        }
        if (kind == ckNone || kind == ckRotatedLabel || kind == ckGroupBox || kind == ckContainer) continue;
        TLayoutControl created;
        created.ClassName = control.ClassName;
        created.Kind = kind;
        created.Values = control.Values;
        created.Lookup = lookup;
        result.Controls.push_back(std::move(created));
        current = true;
      } else if (split.Kind == TLineKind::Property && current) {
        TLayoutControl& control = result.Controls.back();
        // An empty key is harmless here: index 0 of an empty string reads as a null character, and
        // ApplyLayoutProperty then refuses the line.
        if (split.Key[0] == 'H') {
          if (UpperText(control.Values.FieldName) == "FP_TIPORETENCION" && Env.FiscalPersonLines) {
            if (control.Kind == ckChoiceList || control.Kind == ckOptionGroup) {
              control.Elements = FiscalElements(*Env.FiscalPersonLines);
              control.ElementsFromFiscalFile = true;
            }
          } else {
            // The list is read even for kinds that have no elements, to carry i past it; otherwise
            // its lines would be taken for layout lines.
            std::vector<std::string> items = ReadElementLines(Lines, i);
            if (control.Kind == ckChoiceList || control.Kind == ckOptionGroup) control.Elements = std::move(items);
          }
          control.Properties.push_back({"H", "", split.Value});
        } else {
          ApplyLayoutProperty(control, split, Env);
        }
      }
    }
  } catch (const std::exception&) {
    // Reading stops; what was read stays.
  }
  return result;
}

// Returns nullopt only when the file cannot be opened or read; an empty file gives an empty list.
// Blank lines are kept, so indexes match the file, and a final line break adds no extra line: "a",
// CR LF, CR LF, "b" gives "a", "" and "b".
std::optional<std::vector<std::string>> ReadTextLines(const std::string& PathText) {
  std::ifstream in(os::NativePathFromUtf8(PathText), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::size_t stop = end == std::string::npos ? bytes.size() : end;
    std::size_t last = stop;
    if (last > pos && bytes[last - 1] == '\r') --last;
    lines.push_back(os::Cp1252ToUtf8(std::string_view(bytes).substr(pos, last - pos)));
    pos = end == std::string::npos ? bytes.size() : end + 1;
  }
  return lines;
}

// Only form 1 carries the suffix. The form number has at least two digits and the user code no
// padding: form 12 and user 7 give "SCUSER127.SYS".
std::string UserLayoutFileName(std::int32_t FormNumber, std::int32_t UserCode, const std::string& Suffix) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", FormNumber);
  return "SCUSER" + (FormNumber == 1 ? Suffix : std::string()) + number + std::to_string(UserCode) + ".SYS";
}

std::string GeneralLayoutFileName(std::int32_t FormNumber, const std::string& Suffix) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", FormNumber);
  return "FMASTER" + (FormNumber == 1 ? Suffix : std::string()) + number + ".SYS";
}

// The folder must already end in its separator, as the names are simply appended. The user's file
// is chosen only if it opens; the general path is returned without a check, so ReadTextLines may
// still give nullopt for it.
std::string ChooseLayoutFile(const std::string& FolderPathText, std::int32_t FormNumber, std::int32_t UserCode,
                             const std::string& Suffix) {
  std::string user = FolderPathText + UserLayoutFileName(FormNumber, UserCode, Suffix);
  std::ifstream probe(os::NativePathFromUtf8(user), std::ios::binary);
  if (probe) return user;
  return FolderPathText + GeneralLayoutFileName(FormNumber, Suffix);
}

}  // namespace tarvel::records
