/*
 * Reads just enough SQL to answer two questions: which single table a statement selects from, and
 * which index would match its ORDER BY. Both functions first split the statement into tokens, then
 * walk them with one index that the helpers test or advance. Each token records its parenthesis
 * depth, and only clauses at depth 0 count, so a subselect's FROM or ORDER BY is passed over.
 * Shapes they don't handle, such as joins or expressions, give an empty string or nullptr.
 */
#include "platform/data/SqlNames.h"

#include <cctype>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel::data {

namespace {

enum class TTokenKind { Word, Quoted, Literal, Sign };

struct TToken {
  TTokenKind Kind;
  std::string Text;  // names without their quotes; a sign as itself
  int Depth;         // parentheses open before it
};

// The dot counts as a word character, so an unquoted t.x is one token. Bytes from 0x80 up are
// accepted so that UTF-8 letters such as ñ don't split a name.
bool IsWordChar(char C) {
  const auto u = static_cast<unsigned char>(C);
  return std::isalnum(u) || C == '_' || C == '$' || C == '#' || C == '@' || C == '.' || u >= 0x80;
}

// The statement's tokens up to its first ';' outside quotes.
std::vector<TToken> Tokens(const std::string& S) {
  std::vector<TToken> tokens;
  int depth = 0;
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n) {
    const char c = S[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && S[i + 1] == '-') {
      while (i < n && S[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && S[i + 1] == '*') {
      // An unclosed comment swallows the rest of the statement.
      const std::size_t end = S.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::string text;
      ++i;
      while (i < n) {
        if (S[i] == close) {
          // A doubled quote stands for one quote character: 'it''s' gives it's. Brackets have no
          // such form, so the first ']' closes the name.
          if (close != ']' && i + 1 < n && S[i + 1] == close) {
            text += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += S[i++];
      }
      // Single quotes make a Literal, which IsName rejects, so a string value is never taken for a
      // table or column.
      tokens.push_back({c == '\'' ? TTokenKind::Literal : TTokenKind::Quoted, text, depth});
    } else if (IsWordChar(c) && c != '.') {
      const std::size_t start = i;
      while (i < n && IsWordChar(S[i])) ++i;
      tokens.push_back({TTokenKind::Word, S.substr(start, i - start), depth});
    } else if (c == ';') {
      break;
    } else {
      // Depth drops before ')' is stored and rises after '(' is stored, so both parentheses carry
      // the outer depth and only what lies between them is deeper. A stray ')' can't take it below
      // 0.
      if (c == ')' && depth > 0) --depth;
      tokens.push_back({TTokenKind::Sign, std::string(1, c), depth});
      if (c == '(') ++depth;
      ++i;
    }
  }
  return tokens;
}

// Only unquoted words qualify, so a column written "Order" in quotes is not taken for the clause.
bool IsKeyword(const TToken& T, const char* Keyword) {
  return T.Kind == TTokenKind::Word && SameText(T.Text, Keyword);
}

// Out-of-range positions give false, so callers may look past the last token without their own
// check.
bool IsSign(const std::vector<TToken>& Tokens, std::size_t I, char Sign) {
  return I < Tokens.size() && Tokens[I].Kind == TTokenKind::Sign && Tokens[I].Text[0] == Sign;
}

bool IsName(const TToken& T) { return T.Kind == TTokenKind::Word || T.Kind == TTokenKind::Quoted; }

// A qualified name starting at I ("t.x", "t"."x", t."x"): its last part;
// I moves past it.
std::string ReadName(const std::vector<TToken>& Tokens, std::size_t& I) {
  std::string name = Tokens[I].Text;
  ++I;
  while (IsSign(Tokens, I, '.') && I + 1 < Tokens.size() && IsName(Tokens[I + 1])) {
    name = Tokens[I + 1].Text;
    I += 2;
  }
  return name;
}

std::string LastPart(const std::string& Name) {
  const auto dot = Name.find_last_of('.');
  return dot == std::string::npos ? Name : Name.substr(dot + 1);
}

bool AllDigits(const std::string& Text) {
  if (Text.empty()) return false;
  for (char c : Text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string GetTableNameFromSQL(const std::string& SQL) {
  const std::vector<TToken> tokens = Tokens(SQL);
  std::size_t i = 0;
  while (i < tokens.size() && !(tokens[i].Depth == 0 && IsKeyword(tokens[i], "FROM"))) ++i;
  // Steps over FROM. A missing FROM, a FROM with nothing after it and a subselect in parentheses
  // all end here with an empty result.
  if (++i >= tokens.size() || tokens[i].Depth != 0 || !IsName(tokens[i])) return std::string();
  const std::string name = tokens[i].Text;
  ++i;
  // A qualified quoted name ("db"."t") keeps its whole text.
  std::string whole = name;
  while (IsSign(tokens, i, '.') && i + 1 < tokens.size() && IsName(tokens[i + 1])) {
    whole += "." + tokens[i + 1].Text;
    i += 2;
  }
  // An alias, with or without AS.
  if (i < tokens.size() && IsKeyword(tokens[i], "AS")) ++i;
  // Words that can follow a table name. Without this list, the WHERE of "FROM Clientes WHERE"
  // would be skipped as if it were an alias.
  static const char* const kAfterTable[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "TOP",
                                            "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN",
                                            "NATURAL", "OUTER", "LOCALE", "ENCRYPTED", "NOJOINOPTIMIZE",
                                            "JOINOPTIMIZECOSTS", "NOWHEREJOINS", "FOR", "EXCEPT",
                                            "INTERSECT"};
  auto isAfterTable = [&](const TToken& T) {
    for (const char* k : kAfterTable)
      if (IsKeyword(T, k)) return true;
    return false;
  };
  if (i < tokens.size() && IsName(tokens[i]) && !isAfterTable(tokens[i])) ++i;
  // The alias has been passed, so a comma or join word here means a second table: "FROM a x, b"
  // gives an empty string, not a.
  if (i < tokens.size() && tokens[i].Depth == 0) {
    if (IsSign(tokens, i, ',')) return std::string();
    for (const char* join : {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER"})
      if (IsKeyword(tokens[i], join)) return std::string();
  }
  return whole;
}

// The caller owns the result; nullptr means no ORDER BY or an item that can't be tied to a plain
// column. "ORDER BY A DESC, B" gives fields "A;B" with A alone in the descending list.
std::unique_ptr<TIndexDef> GetIndexForOrderBy(const std::string& SQL, const TDataSet* DataSet) {
  const std::vector<TToken> tokens = Tokens(SQL);
  std::size_t i = 0;
  while (i + 1 < tokens.size() &&
         !(tokens[i].Depth == 0 && IsKeyword(tokens[i], "ORDER") && IsKeyword(tokens[i + 1], "BY")))
    ++i;
  if (i + 1 >= tokens.size()) return nullptr;
  i += 2;
  std::string fields, descending;
  bool any = false;
  while (i < tokens.size() && tokens[i].Depth == 0) {
    std::string name;
    const TToken& t = tokens[i];
    if (t.Kind == TTokenKind::Word && AllDigits(t.Text)) {
      // More than nine digits could overflow int and make stoi throw, so such a number becomes 0
      // and fails the range check below.
      const int position = std::stoi(t.Text.size() > 9 ? "0" : t.Text);
      if (DataSet == nullptr || position < 1 || position > DataSet->FieldCount()) return nullptr;
      // Positions in SQL count from 1: "ORDER BY 2" takes Fields()[1].
      name = DataSet->Fields()[position - 1]->FieldName();
      ++i;
    } else if (IsName(t)) {
      // An unquoted t.Total is one token and is cut to Total, while a quoted "a.b" keeps its dot
      // as part of the name.
      name = t.Kind == TTokenKind::Word ? LastPart(t.Text) : t.Text;
      std::size_t j = i;
      const std::string last = ReadName(tokens, j);
      // j has moved more than one token only when separate '.' signs joined quoted parts; the last
      // part is then the column.
      if (j != i + 1) name = last;
      i = j;
    } else {
      return nullptr;
    }
    if (name.empty()) return nullptr;
    bool desc = false;
    if (i < tokens.size() && (IsKeyword(tokens[i], "DESC") || IsKeyword(tokens[i], "DESCENDING"))) {
      desc = true;
      ++i;
    } else if (i < tokens.size() && (IsKeyword(tokens[i], "ASC") || IsKeyword(tokens[i], "ASCENDING"))) {
      ++i;
    }
    if (any) fields += ';';
    fields += name;
    if (desc) descending += (descending.empty() ? "" : ";") + name;
    any = true;
    if (IsSign(tokens, i, ',')) {
      ++i;
      continue;
    }
    // The list ends at the statement's end or at the next clause; anything
    // else makes the item an expression.
    if (i < tokens.size() && tokens[i].Depth == 0 && tokens[i].Kind != TTokenKind::Word) return nullptr;
    // Stops on a word and leaves i there for the NOCASE test. UPPER(A) never gets here: UPPER is
    // read as a name, then '(' is rejected above.
    break;
  }
  if (!any) return nullptr;
  auto index = std::make_unique<TIndexDef>(nullptr);
  index->SetFields(fields);
  index->DescFields = descending;
  // NOCASE right after the list applies to all its fields, not just the last.
  if (i < tokens.size() && IsKeyword(tokens[i], "NOCASE")) index->CaseInsFields = fields;
  return index;
}

}  // namespace tarvel::data
