#pragma once
// 128-bit integer helpers for exact scaled arithmetic (currency values,
// BCD digits): a 64-bit value times a power of ten, or the product of two
// 64-bit values, always fits.
//
// All routines are pure and thread-safe.

namespace tarvel {

using Int128 = __int128;

// 10 to the power N. REQUIRES: 0 <= N <= 38.
constexpr Int128 PowerOf10(int N) {
  Int128 p = 1;
  for (int i = 0; i < N; ++i) p *= 10;
  return p;
}

// N / D rounded to the nearest integer, ties to even. REQUIRES: D != 0 and
// the quotient representable (not the minimum divided by -1).
constexpr Int128 DivideRoundEven(Int128 N, Int128 D) {
  if (D < 0) {
    N = -N;
    D = -D;
  }
  Int128 q = N / D;
  const Int128 r = N % D;  // the sign of N
  const Int128 twice = 2 * (r < 0 ? -r : r);
  if (twice > D || (twice == D && (q % 2) != 0)) q += (r < 0) ? -1 : 1;
  return q;
}

}  // namespace tarvel
