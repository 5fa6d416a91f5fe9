#pragma once
// TSafeObject: base of every object whose reference crosses the engine's
// interface (directories, cursors, BLOB handles, statements, server
// sessions).
//
// A safe object carries a 16-byte signature: a length byte (10 while the
// object lives) and the engine's default signature text. `IsObject` checks a
// reference before anything is read through it: every live safe object is
// entered in a process-wide registry of addresses, and a reference that is
// not in the registry answers false without being dereferenced. Only a
// registered address has its signature compared.
//
// Lifetime: valid from construction until destruction begins. The base
// destructor clears the length byte and leaves the registry; because it runs
// after the derived destructors, a derived class whose object may be checked
// by another thread while it is being torn down calls `InvalidateObject`
// first in its own destructor.
//
// Threads: the registry is guarded by its own lock, so `IsObject` may be
// called from any thread. A true answer says only that the object was alive
// at the moment of the check; keeping it alive is the caller's business (its
// owner's session thread frees it).
//
// Copying and moving are not allowed: the registry is keyed by address.

#include <array>
#include <cstdint>

namespace tarvel {

class TSafeObject {
 public:
  // Length byte + up to 15 characters of signature text.
  static constexpr std::size_t kSignatureSize = 16;

  // Writes the signature (length 10 and the default signature text) and
  // enters the object in the registry.
  TSafeObject();
  // Clears the length byte and leaves the registry.
  virtual ~TSafeObject();

  TSafeObject(const TSafeObject&) = delete;
  TSafeObject& operator=(const TSafeObject&) = delete;

  // True when Object is a live safe object with an intact signature. False
  // for null, for a destroyed object and for any address that is not a live
  // safe object; such an address is never read.
  static bool IsObject(const TSafeObject* Object);
  // The same for an untyped reference (for example one kept in a record
  // buffer). Reference must be the address of the TSafeObject part of the
  // object (the object's own address under single inheritance).
  static bool IsObject(const void* Reference);

  // True while this object is valid (the registry form applied to this).
  bool IsObject() const { return IsObject(this); }

  // The raw signature bytes (for tests and diagnostics).
  const std::array<std::uint8_t, kSignatureSize>& Signature() const { return FSignature; }

 protected:
  // Ends the object's validity early: clears the length byte and leaves the
  // registry. Idempotent; the destructor calls it too.
  void InvalidateObject();

 private:
  std::array<std::uint8_t, kSignatureSize> FSignature{};
};

}  // namespace tarvel
