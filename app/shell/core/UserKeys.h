#pragma once
// Users' keys and forgotten-key answers in the suite's stored form.
//
// A typed key (UTF-8, as the upper-case key entry gives it) is turned into
// its Windows-1252 bytes, cut to 255, and scrambled by DigitKeyScramble
// (multiplier 1) with the scrambler key; the stored field text is those
// scrambled bytes as the dataset layer's text of them. The bytes are raw:
// they are never shown, logged or put into an exception text.
//
// Other programs of the suite read the same users table, so the form must
// not change.

#include <string>

namespace tarvel::shell {

// The stored text of a typed key. Throws EConvertError (with a message that
// does not repeat the key) when the key has no Windows-1252 form.
std::string UserKeyStoredText(const std::string& typed, double scramblerKey);

// True when Stored holds the scrambled form of Typed byte for byte (letter
// case included). A typed key without a Windows-1252 form matches nothing.
bool UserKeyMatches(const std::string& stored, const std::string& typed, double scramblerKey);

}  // namespace tarvel::shell
