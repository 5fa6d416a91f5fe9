#pragma once
// Accelerators of the record editor's menu items: a caption gets an "&"
// before the first of its characters whose capital no item of the target
// menu already uses as its accelerator (the character after its "&", in
// capitals); when all of them are taken the "&" goes at the end. A menu
// with no items takes the first character.
//
// Texts are UTF-8 and handled character by character ("ú" and "Ú" are one
// accelerator). Thread-safe (pure functions).

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::records {

// The accelerator of a caption: the character after its first "&", in
// capitals; empty when it has none.
std::string AcceleratorOf(std::string_view Caption);

// Caption with its accelerator for a menu whose items have the captions
// MenuCaptions.
std::string WithAccelerator(std::string_view Caption, const std::vector<std::string>& MenuCaptions);

}  // namespace tarvel::records
