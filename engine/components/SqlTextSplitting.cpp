// ParseSQL: cuts the next statement out of a query's SQL text.
//
// The text is read in its Windows-1252 form, one byte a character, so that
// positions, lines and columns count characters as the engine does when it
// reports an error inside the statement (the statement's start is handed
// to it as a line and column offset).
//
// Character classes: white space is 0 .. 32, a line end 10 or 13, a name
// character 'A'..'Z', 'a'..'z', '0'..'9', '_', '!', '$', '@' or 128 .. 254.
//
// Reading a statement, while characters remain:
//   1. blanks and comments ("-- .." to the line end, "/* .. */") are
//      copied (SkipSpace);
//   2. by the next character:
//      '"' or '\''  a quoted literal, copied with its quotes; a doubled
//                   quote stays inside it;
//      ':'          a marker: the name in double quotes (a doubled quote
//                   is one quote), in brackets, or the run of name
//                   characters; '?' is copied in its place, with or
//                   without a name;
//      ';'          not copied; the blanks and comments after it are, and
//                   the statement ends;
//      '['          a bracketed name, copied up to and including ']';
//      other        copied.
// Every line end is counted, also inside quoted literals and bracketed
// names, as the engine counts them when it reports a position.

#include <string>
#include <vector>

#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelParams.h"

namespace tarvel {

namespace {

bool IsBlank(unsigned char C) { return C <= 32; }
bool IsLineEnd(unsigned char C) { return C == 10 || C == 13; }
bool IsNameChar(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '!' ||
         C == '$' || C == '@' || (C >= 128 && C <= 254);
}

// One call's reading state. Positions are 1-based, as the caller's.
class TStatementReader {
 public:
  TStatementReader(const std::string& Text, int& Pos, int& Line, int LineStart)
      : FText(Text), FLength(static_cast<int>(Text.size())), FPos(Pos), FLine(Line), FLineStart(LineStart) {}

  // Reads one statement; calls Marker (name) for each named marker.
  template <typename OnMarker>
  std::string ReadStatement(OnMarker&& Marker);
  int LineStart() const { return FLineStart; }

 private:
  unsigned char At(int Pos) const { return static_cast<unsigned char>(FText[static_cast<std::size_t>(Pos - 1)]); }
  bool Within(int Pos) const { return Pos >= 1 && Pos <= FLength; }
  void Append(unsigned char C) { FOut.push_back(static_cast<char>(C)); }
  void NextChar();
  void SkipSpace();
  std::string ReadMarkerName();

  const std::string& FText;
  const int FLength;
  int& FPos;
  int& FLine;
  int FLineStart;
  std::string FOut;
};

void TStatementReader::NextChar() {
  const unsigned char c = At(FPos);
  Append(c);
  ++FPos;
  if (c == 10) {
    ++FLine;
    FLineStart = FPos;
  } else if (c == 13) {
    // CR LF is one line end.
    if (Within(FPos) && At(FPos) == 10) {
      Append(10);
      ++FPos;
    }
    ++FLine;
    FLineStart = FPos;
  }
}

void TStatementReader::SkipSpace() {
  for (;;) {
    while (Within(FPos) && IsBlank(At(FPos))) NextChar();
    if (Within(FPos + 1) && At(FPos) == '-' && At(FPos + 1) == '-') {
      Append('-');
      Append('-');
      FPos += 2;
      while (Within(FPos) && !IsLineEnd(At(FPos))) Append(At(FPos++));
      continue;
    }
    if (Within(FPos + 1) && At(FPos) == '/' && At(FPos + 1) == '*') {
      Append('/');
      Append('*');
      FPos += 2;
      while (Within(FPos) && !(At(FPos) == '*' && (FPos == FLength || At(FPos + 1) == '/'))) NextChar();
      if (Within(FPos + 1) && At(FPos) == '*' && At(FPos + 1) == '/') {
        Append('*');
        Append('/');
        FPos += 2;
      }
      continue;
    }
    return;
  }
}

std::string TStatementReader::ReadMarkerName() {
  std::string name;
  if (Within(FPos) && At(FPos) == '"') {
    ++FPos;
    while (Within(FPos)) {
      const unsigned char c = At(FPos++);
      if (c != '"') {
        name.push_back(static_cast<char>(c));
        continue;
      }
      if (Within(FPos) && At(FPos) == '"') {  // a doubled quote
        name.push_back('"');
        ++FPos;
        continue;
      }
      break;
    }
    return name;
  }
  if (Within(FPos) && At(FPos) == '[') {
    ++FPos;
    while (Within(FPos) && At(FPos) != ']') name.push_back(static_cast<char>(At(FPos++)));
    if (Within(FPos)) ++FPos;  // the ']'
    return name;
  }
  while (Within(FPos) && IsNameChar(At(FPos))) name.push_back(static_cast<char>(At(FPos++)));
  return name;
}

template <typename OnMarker>
std::string TStatementReader::ReadStatement(OnMarker&& Marker) {
  while (FPos <= FLength) {
    SkipSpace();
    if (FPos > FLength) break;
    const unsigned char c = At(FPos);
    if (c == '"' || c == '\'') {
      Append(c);
      ++FPos;
      while (Within(FPos)) {
        const unsigned char d = At(FPos);
        if (IsLineEnd(d)) {  // counted, so that later positions stay right
          NextChar();
          continue;
        }
        Append(d);
        if (d == c) {
          if (FPos == FLength || At(FPos + 1) != c) break;
          ++FPos;  // a doubled quote stays in the literal
          Append(c);
        }
        ++FPos;
      }
      // Past the closing quote (an open literal ends with the text).
      if (FPos <= FLength) ++FPos;
    } else if (c == ':') {
      ++FPos;
      const std::string name = ReadMarkerName();
      if (!name.empty()) Marker(name);
      Append('?');
    } else if (c == ';') {
      ++FPos;
      SkipSpace();
      break;
    } else if (c == '[') {
      Append('[');
      ++FPos;
      while (Within(FPos)) {
        const unsigned char d = At(FPos);
        if (IsLineEnd(d)) {
          NextChar();
          continue;
        }
        Append(d);
        ++FPos;
        if (d == ']') break;
      }
    } else {
      Append(c);
      ++FPos;
    }
  }
  return FOut;
}

}  // namespace

void TTarvelParams::ParseSQL(const std::string& SQL, int& Pos, std::string& StatementText, bool DoCreate,
                             int& LastColumn, int& LastLine, int& Column, int& Line) {
  if (DoCreate) Clear();
  ParseEngineSQL(ToEngine(SQL), Pos, StatementText, DoCreate, LastColumn, LastLine, Column, Line);
}

void TTarvelParams::ParseEngineSQL(const std::string& SQL, int& Pos, std::string& StatementText, bool DoCreate,
                                   int& LastColumn, int& LastLine, int& Column, int& Line) {
  if (DoCreate) Clear();
  if (Pos < 1) Pos = 1;
  LastLine = Line;
  LastColumn = Column;
  // The line the statement starts on began Column - 1 characters before
  // Pos (so that a third statement on one line gets its real column).
  TStatementReader reader(SQL, Pos, Line, Pos - (Column - 1));
  std::vector<std::string> names;
  const std::string statement = reader.ReadStatement([&](const std::string& Name) { names.push_back(Name); });
  Column = Pos - reader.LineStart() + 1;
  StatementText = FromEngine(statement);
  if (DoCreate)
    for (const std::string& name : names) CreateParam(data::ftUnknown, FromEngine(name));
}

}  // namespace tarvel
