#pragma once
// Linguistic comparison of UTF-8 texts in a locale, as the user sees lists
// sorted: in Spanish "Ñu" sorts after "Nube" and before "Oso", accents come
// after the plain letter, and letter case decides only between texts that
// are otherwise equal (lower case first).
//
// The locale is an ICU locale name ("es_ES"); an unknown name falls back to
// ICU's root order. An ill-formed UTF-8 sequence counts as U+FFFD.
//
// Thread-safe: one collator per locale and strength is built on first use
// and shared under a lock.

#include <string>
#include <string_view>

namespace tarvel::os {

// Negative, zero or positive as Left sorts before, equal to or after
// Right. CaseInsensitive: letter case is ignored (accents are not).
int CollateUtf8(const std::string& Locale, std::string_view Left, std::string_view Right,
                bool CaseInsensitive);

}  // namespace tarvel::os
