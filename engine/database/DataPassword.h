#pragma once
// TDataPassword: one table password known to a session.
//
// An entry keeps the password text, the MD5 digest of the text and a block
// cipher state keyed with the 16 digest bytes. A table stores its password's
// digest enciphered with that same password, so a table's password is
// recognised by deciphering the stored digest with each known entry
// (CompareDigest) without the text ever being stored.
//
// Ownership: entries are owned by their session (its password list or its
// password stack) and live until the session ends, because an open table
// keeps a reference to the entry whose cipher state deciphers it. The cipher
// state is owned by the entry that made it (DataSize() > 0); a copy made by
// Copy shares the state without owning it and must not outlive its source.
//
// Threads: an entry belongs to its session's thread. The cipher state keeps
// chaining state while a buffer is processed, so two threads must not use one
// state at once.

#include <cstdint>
#include <string>

#include "engine/base/EngineTypes.h"

namespace tarvel {

class TDataSession;

class TDataPassword {
 public:
  explicit TDataPassword(TDataSession* Owner);
  // Frees the cipher state only when this entry owns it (DataSize() > 0).
  ~TDataPassword();
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // Stores Password, its MD5 digest and a new cipher state made by
  // TDataEngine::CryptoInit from the 16 digest bytes. A state held before is
  // released first. Errors of the cipher set-up pass on; the entry then
  // holds no cipher state.
  void Initialize(const std::string& Password);
  // True when Value equals the stored text exactly (case-sensitive).
  bool ComparePassword(const std::string& Value) const;
  // Deciphers a copy of the 16 bytes of Value with this entry's cipher state
  // (two 8-byte blocks) and answers whether the result equals Digest().
  // False when the entry has no cipher state.
  bool CompareDigest(const TMD5Digest& Value) const;
  // Takes Value's text, digest and cipher-state pointer, but not its size:
  // this entry then shares Value's state without owning it.
  void Copy(const TDataPassword& Value);

  TDataSession* DataSession() const { return FDataSession; }
  const std::string& Password() const { return FPassword; }
  const TMD5Digest& Digest() const { return FDigest; }
  void* Data() const { return FData; }
  std::int32_t DataSize() const { return FDataSize; }

 private:
  void FreeData();

  TDataSession* FDataSession;
  std::string FPassword;
  TMD5Digest FDigest{};
  void* FData = nullptr;
  std::int32_t FDataSize = 0;
};

}  // namespace tarvel
