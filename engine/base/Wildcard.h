#pragma once
// Two text matchers.
//
// StrMatchesLike is the LIKE operator of expressions and SQL: "%" stands
// for any run of characters, "_" for one character, and an optional escape
// character makes the next pattern character literal. Characters compare
// under the table's locale (case matters; under a locale other than 0
// accents do not). A rest of the pattern made of exactly one "%" matches
// any rest of the text, the empty rest included; "%%" does not match an
// empty rest.
//
// MatchesWildcard matches names against masks (file masks of the in-memory
// file lists, the server's database, procedure and address masks). In the
// "*" style "*" stands for any run and there is no single-character
// wildcard; in the SQL style "%" and "_" are the wildcards and "*" is an
// ordinary character. Characters compare under the user's default locale,
// without regard to case unless CaseSensitive. An Escape character makes
// the next mask character literal; a last escape character is an ordinary
// character.
//
// Both are thread-safe and run in time proportional to the product of the
// two lengths at most.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel {

// Text and Pattern are zero-terminated. Escape 0: no escape character.
bool StrMatchesLike(std::int32_t LocaleID, const char* Text, const char* Pattern, char Escape);

// A LIKE pattern taken apart once for the many texts it is matched
// against (an SQL condition, row after row): Matches answers exactly as
// StrMatchesLike(LocaleID, Text, Pattern, Escape) does. In byte order a
// pattern whose only wildcard is "%" keeps where its pieces lie; any other
// is matched by StrMatchesLike. The object keeps its own copy of the
// pattern. Not thread-safe: one user at a time.
class TLikePattern {
 public:
  // Whether the object is prepared for this locale, pattern and escape
  // character. Pattern: Length bytes without a zero byte.
  bool Holds(std::int32_t LocaleID, const char* Pattern, std::size_t Length, char Escape) const;
  void Prepare(std::int32_t LocaleID, const char* Pattern, std::size_t Length, char Escape);
  // REQUIRES: prepared; Text holds Length bytes without a zero byte and a
  // zero byte after them.
  bool Matches(const char* Text, std::size_t Length) const;

  // Where the pieces of a byte-order pattern lie whose only wildcard is
  // "%" (offsets into the pattern).
  struct TPercentShape {
    std::size_t PatternLength = 0;
    bool NoPercent = false;       // no "%" at all: the text must equal the pattern
    std::size_t FirstPercent = 0;  // the head before it must begin the text
    std::size_t LastPercent = 0;   // the tail after it must end the text
    bool TwoPercentsEnd = false;   // the pattern ends with "%%"
  };

 private:
  bool FPrepared = false;
  std::int32_t FLocaleID = 0;
  char FEscape = 0;
  bool FPercentOnly = false;
  TPercentShape FShape;
  std::string FPattern;
};

bool MatchesWildcard(const std::string& Text, const std::string& Mask, bool SQLStyle,
                     bool CaseSensitive, const std::string& Escape);

// ---- inner steps ----------------------------------------------------------

// Moves Position to the next character of its zero-terminated text. With
// locale 0 it moves one byte; with a locale it never passes the
// terminator (and steps over a multi-byte character whole; Windows-1252
// has none).
void NextCharPos(std::int32_t LocaleID, const char*& Position);

// Compares the characters at TextPosition and PatternPosition: -1, 0, 1.
int CompareLikeChar(std::int32_t LocaleID, const char* TextPosition,
                    const char* PatternPosition);

struct TMaskOptions {
  bool SQLStyle = false;
  bool CaseSensitive = false;
  std::string Escape;
};

bool MatchMask(const std::string& Text, const std::string& Mask, const TMaskOptions& Options);
// Compares two characters under the user's default locale: -1, 0, 1.
int CompareMaskChar(char A, char B, const TMaskOptions& Options);

}  // namespace tarvel
