#pragma once
// A tolerant reader of an HTML page, enough to fill and submit a page's
// form and to find its images the way a browser's document object gives
// them: no scripts run, no style is read, nothing is laid out. A page that
// builds its form or its images by script shows none of them here.
//
// What it gives: the elements in document order (tag names and attribute
// names lower-cased, attribute values with the common character entities
// decoded), the forms with their fields, and the body's inner HTML as
// written. Unclosed and misnested tags are taken as they come; text inside
// <script>, <style> and comments is skipped.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::config {

struct THtmlElement {
  std::string Tag;                                // lower case: "img", "input"
  std::map<std::string, std::string> Attributes;  // lower-case names
  std::string Attribute(const std::string& Name) const;
};

// A field of a form, as a browser would submit it.
struct THtmlField {
  std::string Tag;    // "input", "textarea" or "select"
  std::string Type;   // an input's type, lower case ("text" when none)
  std::string Name;
  std::string Value;  // the current value (a select's chosen option)
  bool Checked = false;
};

struct THtmlForm {
  std::string Method;  // lower case, "get" when none
  std::string Action;  // as written (empty: the page itself)
  std::vector<THtmlField> Fields;

  // The first field called Name (nullptr when none).
  THtmlField* Field(const std::string& Name);
  // The fields a submission sends, as name and value pairs in order:
  // named fields, radio buttons and check boxes only when checked
  // ("on" when they have no value), buttons and file fields never.
  std::vector<std::pair<std::string, std::string>> Submission() const;
};

class THtmlPage {
 public:
  explicit THtmlPage(const std::string& Html);

  const std::vector<THtmlElement>& Elements() const { return FElements; }
  std::vector<THtmlForm>& Forms() { return FForms; }
  // The form of that index, nullptr when there is none.
  THtmlForm* Form(std::size_t Index);
  // The body's inner HTML; empty when the page has no <body> element.
  bool HasBody() const { return FHasBody; }
  const std::string& BodyHtml() const { return FBody; }
  // The img elements of the body, in order.
  std::vector<const THtmlElement*> Images() const;

 private:
  std::vector<THtmlElement> FElements;
  std::vector<THtmlForm> FForms;
  bool FHasBody = false;
  std::string FBody;
};

// Sets a form field as a browser's document object does: a textarea or
// select takes Value; a radio button or check box is checked exactly when
// Value is "checked"; any other input takes Value. False when the form has
// no field of that name.
bool AsignarCampoFormulario(THtmlForm& Form, const std::string& Name, const std::string& Value);

// Decodes the character entities of a text (&amp; &lt; &gt; &quot; &#39;
// &nbsp; and numeric ones), UTF-8 in and out.
std::string DecodeEntities(const std::string& Text);

}  // namespace tarvel::config
