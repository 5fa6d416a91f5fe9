#pragma once
// The serial number of a live safe object (SafeObject.h).
//
// Every safe object gets a serial number when it is built, never given to
// another object of the process. A reference kept with its serial names
// that object only: once the object is gone, an object built later at the
// same address answers another serial.

#include <cstdint>

namespace tarvel {

// The serial of the live safe object at Reference (the address of its
// TSafeObject part); 0 for null and for any address that is not a live safe
// object (never read). Any thread.
std::uint64_t SafeObjectSerial(const void* Reference);

}  // namespace tarvel
