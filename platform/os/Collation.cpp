/*
 * Compares UTF-8 texts by the ICU rules of a locale. CollateUtf8 finds or builds the collator for
 * the locale and strength, then compares through iterators that read the UTF-8 bytes in place.
 * When ICU gives no collator or reports an error, plain byte order decides.
 */
#include "platform/os/Collation.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tarvel::os {

namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// Held for the whole of CollateUtf8, so it covers the use of the shared collators as well as the
// map.
std::mutex gMutex;
// Keyed by locale name and strength; never shrinks (a handful of locales).
std::map<std::pair<std::string, bool>, std::unique_ptr<UCollator, CollatorCloser>> gCollators;

int ByteCompare(std::string_view Left, std::string_view Right) {
  const int c = Left.compare(Right);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CollateUtf8(const std::string& Locale, std::string_view Left, std::string_view Right,
                bool CaseInsensitive) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto& slot = gCollators[{Locale, CaseInsensitive}];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(Locale.c_str(), &status);
    if (U_FAILURE(status) || c == nullptr) {
      // ICU functions return at once when passed a failed status, so it must be cleared before the
      // second attempt.
      status = U_ZERO_ERROR;
      c = ucol_open("", &status);
      // The slot stays empty here, so the next call tries to open a collator again.
      if (U_FAILURE(status) || c == nullptr) return ByteCompare(Left, Right);
    }
    // Secondary strength ignores case but keeps accents; tertiary orders
    // case last, lower case first.
    ucol_setStrength(c, CaseInsensitive ? UCOL_SECONDARY : UCOL_TERTIARY);
    status = U_ZERO_ERROR;
    ucol_setAttribute(c, UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
    slot.reset(c);
  }
  UCharIterator l, r;
  uiter_setUTF8(&l, Left.data(), static_cast<int32_t>(Left.size()));
  uiter_setUTF8(&r, Right.data(), static_cast<int32_t>(Right.size()));
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult res = ucol_strcollIter(slot.get(), &l, &r, &status);
  if (U_FAILURE(status)) return ByteCompare(Left, Right);
  return res == UCOL_LESS ? -1 : (res == UCOL_GREATER ? 1 : 0);
}

}  // namespace tarvel::os
