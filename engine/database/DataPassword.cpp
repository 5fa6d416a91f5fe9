// TDataPassword: password text, digest and cipher state.

#include "engine/database/DataPassword.h"

#include <cstring>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/database/DataSession.h"
#include "engine/base/MD5.h"

namespace tarvel {

namespace {

// Falls back to the shared engine when there is no session or the session has no engine.
TDataEngine& EngineOf(const TDataSession* Session) {
  if (Session != nullptr && Session->DataEngine() != nullptr) return *Session->DataEngine();
  return GetDataEngine();
}

}  // namespace

TDataPassword::TDataPassword(TDataSession* Owner) : FDataSession(Owner) {}

TDataPassword::~TDataPassword() { FreeData(); }

void TDataPassword::FreeData() {
  // The size doubles as the ownership mark. Copy leaves it 0, so a shared state is only forgotten
  // here and its owner frees it.
  if (FDataSize > 0) FreeCryptoData(FData);
  FData = nullptr;
  FDataSize = 0;
}

void TDataPassword::Initialize(const std::string& Password) {
  FreeData();
  FPassword = Password;
  MD5String(FPassword, FDigest);
  std::uint8_t key[16];
  MD5DigestToBytes(FDigest, key);
  // The results go to locals first, so the fields stay empty if CryptoInit raises.
  void* data = nullptr;
  std::int32_t size = 0;
  EngineOf(FDataSession).CryptoInit(key, sizeof(key), data, size);
  FData = data;
  // A state of size 0 would never be freed; count it as owned all the same.
  FDataSize = (data != nullptr && size <= 0) ? 1 : size;
}

bool TDataPassword::ComparePassword(const std::string& Value) const { return Value == FPassword; }

bool TDataPassword::CompareDigest(const TMD5Digest& Value) const {
  if (FData == nullptr) return false;
  std::uint8_t bytes[16];
  // Decrypt overwrites the buffer it is given, so it works on these bytes and Value stays
  // unchanged.
  MD5DigestToBytes(Value, bytes);
  EngineOf(FDataSession).Decrypt(FData, bytes, sizeof(bytes));
  return MD5Match(MD5DigestFromBytes(bytes), FDigest);
}

void TDataPassword::Copy(const TDataPassword& Value) {
  // Without this check a self-copy would release its own cipher state and then copy back a null
  // pointer.
  if (&Value == this) return;
  FreeData();
  FPassword = Value.FPassword;
  FDigest = Value.FDigest;
  FData = Value.FData;
  FDataSize = 0;
}

}  // namespace tarvel
