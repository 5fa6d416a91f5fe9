/*
 * Reads an HTML text in one forward pass and turns it into a flat element list, forms with their
 * fields, and the raw body text. The THtmlPage constructor drives the pass: it jumps from one '<'
 * to the next, hands each tag to ReadTag, and uses the tag name to open or close the current form
 * and select. Fields found while no form is open are kept only as elements. Afterwards a caller
 * changes fields through AsignarCampoFormulario and collects the pairs to send with Submission,
 * which reads the values as they stand at that moment.
 */
#include "app/config/core/HtmlPage.h"

#include <cctype>

#include "app/shell/core/Utf8.h"
#include "platform/os/PathText.h"

namespace tarvel::config {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = os::FoldedAscii(c);
  return s;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Finds Needle in Text from From without regard to the case of A to Z.
std::size_t FindAnyCase(const std::string& Text, const std::string& Needle, std::size_t From) {
  // Folding changes one char for one char, so a position found in the lowered copy is valid in
  // Text as well. The whole text is copied on each call.
  const std::string lower = Lower(Text);
  return lower.find(Lower(Needle), From);
}

// Reads a tag starting at Text[At] == '<'; returns the position after it.
// Sets Element (tag lower case) and Closing for "</x>".
std::size_t ReadTag(const std::string& Text, std::size_t At, THtmlElement& Element, bool& Closing) {
  std::size_t i = At + 1;
  Closing = i < Text.size() && Text[i] == '/';
  if (Closing) ++i;
  std::size_t nameStart = i;
  while (i < Text.size() && !Space(Text[i]) && Text[i] != '>' && Text[i] != '/') ++i;
  Element.Tag = Lower(Text.substr(nameStart, i - nameStart));
  while (i < Text.size() && Text[i] != '>') {
    if (Space(Text[i]) || Text[i] == '/') {
      ++i;
      continue;
    }
    std::size_t n = i;
    while (i < Text.size() && !Space(Text[i]) && Text[i] != '=' && Text[i] != '>') ++i;
    std::string name = Lower(Text.substr(n, i - n));
    while (i < Text.size() && Space(Text[i])) ++i;
    std::string value;
    if (i < Text.size() && Text[i] == '=') {
      ++i;
      while (i < Text.size() && Space(Text[i])) ++i;
      if (i < Text.size() && (Text[i] == '"' || Text[i] == '\'')) {
        const char quote = Text[i++];
        const std::size_t end = Text.find(quote, i);
        value = Text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        // An unclosed quote takes the rest of the text as the value, which leaves i at the end and
        // finishes the tag there.
        i = end == std::string::npos ? Text.size() : end + 1;
      } else {
        std::size_t v = i;
        while (i < Text.size() && !Space(Text[i]) && Text[i] != '>') ++i;
        value = Text.substr(v, i - v);
      }
    }
    // The first of two equal names wins. The name is empty when the tag has an '=' with nothing
    // before it; that value is read, to move on, and dropped.
    if (!name.empty() && !Element.Attributes.count(name)) Element.Attributes[name] = DecodeEntities(value);
  }
  return i < Text.size() ? i + 1 : Text.size();
}

}  // namespace

std::string THtmlElement::Attribute(const std::string& Name) const {
  auto it = Attributes.find(Name);
  return it == Attributes.end() ? std::string() : it->second;
}

THtmlField* THtmlForm::Field(const std::string& Name) {
  for (THtmlField& f : Fields)
    if (f.Name == Name) return &f;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> THtmlForm::Submission() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const THtmlField& f : Fields) {
    if (f.Name.empty()) continue;
    if (f.Tag == "input") {
      if (f.Type == "submit" || f.Type == "button" || f.Type == "reset" || f.Type == "image" || f.Type == "file")
        continue;
      if (f.Type == "radio" || f.Type == "checkbox") {
        if (f.Checked) out.emplace_back(f.Name, f.Value.empty() ? "on" : f.Value);
        continue;
      }
    }
    out.emplace_back(f.Name, f.Value);
  }
  return out;
}

THtmlPage::THtmlPage(const std::string& Html) {
  // The open form and the select whose options are being read, by index
  // (the vectors grow as the page is read).
  constexpr std::size_t kNone = std::string::npos;
  std::size_t formAt = kNone, selectAt = kNone;
  const auto form = [&]() -> THtmlForm* { return formAt == kNone ? nullptr : &FForms[formAt]; };
  const auto select = [&]() -> THtmlField* { return form() && selectAt != kNone ? &form()->Fields[selectAt] : nullptr; };
  bool selectChosen = false;
  std::size_t bodyStart = std::string::npos, bodyEnd = std::string::npos;
  std::size_t i = 0;
  while (i < Html.size()) {
    const std::size_t lt = Html.find('<', i);
    if (lt == std::string::npos) break;
    if (Html.compare(lt, 4, "<!--") == 0) {
      const std::size_t end = Html.find("-->", lt + 4);
      i = end == std::string::npos ? Html.size() : end + 3;
      continue;
    }
    if (lt + 1 >= Html.size() || !(std::isalpha(static_cast<unsigned char>(Html[lt + 1])) || Html[lt + 1] == '/')) {
      // A '<' before a digit or a blank is plain text, so step over that one character and search
      // on.
      i = lt + 1;
      continue;
    }
    THtmlElement e;
    bool closing = false;
    std::size_t after = ReadTag(Html, lt, e, closing);
    if (closing) {
      if (e.Tag == "form") formAt = selectAt = kNone;
      if (e.Tag == "select") selectAt = kNone;
      if (e.Tag == "body" && bodyEnd == std::string::npos) bodyEnd = lt;
      i = after;
      continue;
    }
    if (e.Tag == "body" && bodyStart == std::string::npos) bodyStart = after;
    if (e.Tag == "script" || e.Tag == "style" || e.Tag == "textarea") {
      // The content of these three is not markup: a '<' inside a script must not start an element,
      // so the search goes straight to the matching end tag, or to the end of the page when there
      // is none.
      const std::size_t end = FindAnyCase(Html, "</" + e.Tag, after);
      const std::string inner = Html.substr(after, end == std::string::npos ? std::string::npos : end - after);
      if (e.Tag == "textarea" && form()) {
        form()->Fields.push_back({"textarea", "", e.Attribute("name"), DecodeEntities(inner), false});
      }
      FElements.push_back(e);
      i = end == std::string::npos ? Html.size() : Html.find('>', end) + 1;
      // With no '>' after the end tag, find gives npos and adding 1 wraps to 0; without this line
      // the pass would start again at the top and never finish.
      if (i == 0) i = Html.size();
      continue;
    }
    if (e.Tag == "form") {
      FForms.push_back({Lower(e.Attribute("method")), e.Attribute("action"), {}});
      if (FForms.back().Method.empty()) FForms.back().Method = "get";
      formAt = FForms.size() - 1;
      selectAt = kNone;
    } else if (e.Tag == "input" && form()) {
      std::string type = Lower(e.Attribute("type"));
      if (type.empty()) type = "text";
      form()->Fields.push_back({"input", type, e.Attribute("name"), e.Attribute("value"), e.Attributes.count("checked") > 0});
    } else if (e.Tag == "select" && form()) {
      form()->Fields.push_back({"select", "", e.Attribute("name"), "", false});
      selectAt = form()->Fields.size() - 1;
      selectChosen = false;
    } else if (e.Tag == "option" && select()) {
      // The value of an option without one is its text.
      std::string value = e.Attribute("value");
      // Asks whether the attribute exists, not whether it is empty, so an option with an explicit
      // empty value keeps it.
      if (!e.Attributes.count("value")) {
        const std::size_t end = Html.find('<', after);
        value = shell::Utf8::Trim(DecodeEntities(Html.substr(after, end == std::string::npos ? std::string::npos : end - after)));
      }
      // An option is taken while the select still has no value, and a selected one replaces it and
      // locks the choice: with A, B selected and C, the value goes to A, then to B, and C is
      // ignored.
      if (!selectChosen && (e.Attributes.count("selected") || select()->Value.empty())) select()->Value = value;
      if (e.Attributes.count("selected")) selectChosen = true;
    }
    FElements.push_back(std::move(e));
    i = after;
  }
  if (bodyStart != std::string::npos) {
    FHasBody = true;
    // A closing body tag that comes before the opening one is ignored, which also keeps end -
    // bodyStart from wrapping below zero.
    const std::size_t end = bodyEnd == std::string::npos || bodyEnd < bodyStart ? Html.size() : bodyEnd;
    FBody = Html.substr(bodyStart, end - bodyStart);
  }
}

THtmlForm* THtmlPage::Form(std::size_t Index) { return Index < FForms.size() ? &FForms[Index] : nullptr; }

// The pointers lead into FElements, so they are valid no longer than the page object.
std::vector<const THtmlElement*> THtmlPage::Images() const {
  std::vector<const THtmlElement*> images;
  for (const THtmlElement& e : FElements)
    if (e.Tag == "img") images.push_back(&e);
  return images;
}

bool AsignarCampoFormulario(THtmlForm& Form, const std::string& Name, const std::string& Value) {
  THtmlField* f = Form.Field(Name);
  if (!f) return false;
  if (f->Tag == "input" && (f->Type == "radio" || f->Type == "checkbox")) f->Checked = Value == "checked";
  else f->Value = Value;
  return true;
}

std::string DecodeEntities(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '&') {
      out += Text[i];
      continue;
    }
    const std::size_t semi = Text.find(';', i);
    // At most nine characters may stand between '&' and ';', so a bare ampersand in running text
    // does not reach for a distant semicolon.
    if (semi == std::string::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    const std::string name = Text.substr(i + 1, semi - i - 1);
    char32_t c = 0;
    if (name == "amp") c = '&';
    else if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "quot") c = '"';
    else if (name == "apos" || name == "#39") c = '\'';
    else if (name == "nbsp") c = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
      try {
        c = static_cast<char32_t>(name[1] == 'x' || name[1] == 'X' ? std::stoul(name.substr(2), nullptr, 16)
                                                                   : std::stoul(name.substr(1)));
      } catch (...) {
        // std::stoul throws when no digit follows or the number is too large; 0 then marks the
        // entity as unknown.
        c = 0;
      }
      if (c > 0x10FFFF) c = 0;
    }
    if (!c) {
      // Just the '&' is written here; the rest follows as plain characters, so an unknown entity
      // comes out unchanged.
      out += '&';
      continue;
    }
    out += shell::Utf8::Encode(std::u32string(1, c));
    // Go on after the semicolon: an ampersand that comes out of an entity never starts another
    // one.
    i = semi;
  }
  return out;
}

}  // namespace tarvel::config
