#pragma once
// MD5 message digests (RFC 1321).
//
// The engine uses MD5 for the signature digest in file, stream and wire
// headers, for password digests, for the cipher keys and for record hashes.
// The routines keep no state between calls and are safe on any thread; one
// TMD5Context must not be shared by two threads at once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/EngineTypes.h"

namespace tarvel {

// Running state of one digest (88 bytes): the four state words, the count of
// message bits (low word first) and the block being filled. MD5Final zeroes it.
struct TMD5Context {
  std::uint32_t State[4];
  std::uint32_t Count[2];
  std::uint8_t Buffer[64];
};
static_assert(sizeof(TMD5Context) == 88);

void MD5Init(TMD5Context& Context);
// Adds Length bytes of Input (Input may be null when Length is 0).
void MD5Update(TMD5Context& Context, const void* Input, std::size_t Length);
// Finishes the digest into Digest and zeroes Context.
void MD5Final(TMD5Digest& Digest, TMD5Context& Context);

// The digest of Count bytes at Data.
void MD5Buffer(const void* Data, std::size_t Count, TMD5Digest& Digest);
// The digests of Count messages of Length bytes each: Digests[i] is what
// MD5Buffer(Messages[i], Length) gives. The messages go through the rounds
// side by side, four or eight at once in vector registers where the
// processor has them, which takes a fraction of the time of digesting them
// one after the other (a digest's steps depend on each other; those of two
// messages do not).
void MD5Buffers(const std::uint8_t* const* Messages, std::size_t Count, std::size_t Length,
                TMD5Digest* Digests);
// The digest of the bytes of an 8-bit text, without terminator.
void MD5String(const std::string& Text, TMD5Digest& Digest);
// 32 upper-case hexadecimal characters, two per digest byte, in byte order.
std::string MD5Print(const TMD5Digest& Digest);
bool MD5Match(const TMD5Digest& Digest1, const TMD5Digest& Digest2);

// The digest as its 16 bytes in RFC 1321 output order (each of A, B, C, D
// little-endian), and back; this is the form digests take in headers.
void MD5DigestToBytes(const TMD5Digest& Digest, std::uint8_t (&Bytes)[16]);
TMD5Digest MD5DigestFromBytes(const std::uint8_t* Bytes);

}  // namespace tarvel
