#pragma once
// The tool bars of the serials and matrix windows: a row of flat buttons
// (text under a 16 x 16 image) on a frame, laid out left to right, hidden
// ones taking no room.
//
// Threads: main thread only.

#include <QString>
#include <initializer_list>
#include <vector>

class QFrame;
class QToolButton;

namespace tarvel::inventory {

struct TToolButtonSpec {
  const char* Name;
  const char* Caption;
  int Tag;
  int Glyph;  // the button image number (MenuImages.h); 0 none
};

// Makes the buttons on Bar in the given order and lays them out.
std::vector<QToolButton*> MakeToolButtons(QFrame& Bar, std::initializer_list<TToolButtonSpec> Specs);
// Places Bar's visible buttons from the left.
void LayToolButtons(QFrame& Bar);

}  // namespace tarvel::inventory
