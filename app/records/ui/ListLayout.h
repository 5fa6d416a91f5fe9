#pragma once
// TListLayout: what an information window's screen layout tells the
// windows that only read it (report selections, their filters): the title
// of each field, the controls as the layout describes them, and the detail
// menu items its palette gives. Read the way the window itself reads its
// layout when its inquiry opens (the same file, InfoLayoutFile; the same
// environment, InfoLayoutEnvironment, over its field configuration table),
// but without making the window, opening its table groups or building its
// controls and look-up tables.
//
// Each Read goes to the file again: a layout changed on disk shows in the
// next reader, as it shows in the next window.
//
// The window's field configuration table is used when its data module has
// it open; otherwise a private table on the same file is opened for the
// read and closed after it.
//
// Threads: main thread only.

#include <string>
#include <vector>

#include "app/records/core/LayoutReader.h"

namespace tarvel::records {

// The beneficiaries list's class (made directly by its users, not through
// the window registry).
inline constexpr const char* kBeneficiariesListClass = "TQuenzInfoBeneficiariosForm";

class TListLayout {
 public:
  // The layout of the list window of class ClassName: items, categories
  // (shell's k...WindowClass names) and every list window of the rows
  // (QuenzInfoGroupForm.h: clients, suppliers, bank accounts, bank
  // concepts, beneficiaries ...). Another class, a missing file or a
  // failed read give an empty layout.
  static TListLayout Read(const std::string& ClassName);

  // Whether the layout file was read.
  bool Loaded() const { return FLoaded; }
  // The window's GetFieldInfo(FieldName, 0): the label text of the first
  // control bound to FieldName without its trailing ':' (its title when it
  // has no label text); empty when no control is bound to it.
  std::string FieldTitle(const std::string& FieldName) const;
  // Whether the window's detail menu has the item Tag from the layout: an
  // enabled palette button numbered Tag (the items a window adds itself
  // after loading, such as "Visualizar Forma", are not the layout's).
  bool HasToolItem(int Tag) const;
  // The controls bound to a field, in layout order.
  const std::vector<TLayoutControl>& Controls() const { return FDescription.Controls; }

 private:
  bool FLoaded = false;
  TLayoutDescription FDescription;
};

}  // namespace tarvel::records
