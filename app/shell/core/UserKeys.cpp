/*
 * Turns a typed key into its stored text and checks a typed key against a stored one; both go
 * through the same scrambling step, so they cannot drift apart.
 */
#include "app/shell/core/UserKeys.h"

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/CodePage.h"

namespace tarvel::shell {
namespace {

// The cut comes after the conversion, so 255 counts Windows-1252 bytes and not UTF-8 ones. On
// false, out is left as it was.
bool ScrambledBytes(const std::string& typed, double scramblerKey, std::string& out) {
  std::string bytes;
  if (!os::Utf8ToCp1252(typed, bytes)) return false;
  if (bytes.size() > 255) bytes.resize(255);
  out = DigitKeyScramble(1, bytes, scramblerKey);
  return true;
}

}  // namespace

std::string UserKeyStoredText(const std::string& typed, double scramblerKey) {
  std::string scrambled;
  if (!ScrambledBytes(typed, scramblerKey, scrambled))
    throw EConvertError("La clave contiene caracteres no válidos.");
  return os::Cp1252ToUtf8(scrambled);
}

bool UserKeyMatches(const std::string& stored, const std::string& typed, double scramblerKey) {
  std::string scrambled, storedBytes;
  if (!ScrambledBytes(typed, scramblerKey, scrambled)) return false;
  if (!os::Utf8ToCp1252(stored, storedBytes)) return false;
  return storedBytes == scrambled;
}

}  // namespace tarvel::shell
