#pragma once
// The Blowfish key schedules a thread made last, by their key bytes (the
// built-in cipher's CryptoInit keeps one per thread). A schedule costs 521
// block encipherments, and the same keys come back: the server reads its
// enciphered configuration again and again, every enciphered session and
// every session password keys a state.
//
// A schedule is as secret as the key it comes from (it deciphers what the
// key does): the key bytes and the schedule of an entry are wiped when
// another key takes the entry and when the cache is destroyed (the
// thread's end), so that no copy stays behind in memory given back.
//
// Threads: one object per thread, no lock.

#include <cstddef>
#include <cstdint>

#include "engine/base/Blowfish.h"

namespace tarvel {

class TKeptSchedules {
 public:
  // Keys of more bytes than this are scheduled afresh every time (the
  // schedule takes no more than 72 bytes of a key; the engine's own keys
  // are 16-byte digests).
  static constexpr std::int32_t kMaxKeptKey = 72;
  static constexpr std::size_t kKept = 2;

  TKeptSchedules() = default;
  TKeptSchedules(const TKeptSchedules&) = delete;
  TKeptSchedules& operator=(const TKeptSchedules&) = delete;
  ~TKeptSchedules();

  // Sets State to the schedule of Key (KeyLen bytes; none when KeyLen is
  // 0 or less or Key is null), from a kept one when this object made it
  // lately.
  void Schedule(TBlowfishState& State, const void* Key, std::int32_t KeyLen);

 private:
  struct TEntry {
    bool Made = false;
    std::int32_t KeyLength = 0;
    std::uint8_t Key[kMaxKeptKey] = {};
    TBlowfishState State{};
  };
  // Zeroes the entry's key and schedule (a store the compiler keeps).
  static void Wipe(TEntry& Entry);

  TEntry FEntries[kKept];
  std::size_t FNext = 0;
};

}  // namespace tarvel
