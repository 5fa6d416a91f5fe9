#pragma once
// The four groups of check boxes the history's query dialog and its
// configuration window share ("Ventas", "Compras", "Inventario", "Status
// Transacción", Tags 3, 2, 1 and 4), bound by name from a window, in the
// form order of MovementHistory.h (the configuration file's fourth line and
// the code lists), with the pop-up menu "Marcar Todas" / "Desmarcar Todas"
// on each group.
//
// Threads: main thread only.

#include <array>
#include <string>
#include <vector>

#include "app/reports/core/MovementHistory.h"

class QCheckBox;
class QGroupBox;
class QMenu;
class QWidget;

namespace tarvel::reports {

struct THistoryGroupBoxes {
  // By THistoryGroup.
  std::array<QGroupBox*, 4> Groups{};
  std::array<std::vector<QCheckBox*>, 4> Boxes;
  QMenu* MenuAll = nullptr;

  // Finds the groups and boxes in Form and adds the pop-up menu.
  void Bind(QWidget& Form);
  QGroupBox* Group(THistoryGroup G) const { return Groups[static_cast<int>(G)]; }
  QCheckBox* Box(const std::string& Name) const;
  // The 19 states ("1" checked) and setting them ("1" checks, anything
  // else or a missing character unchecks); hidden boxes included.
  std::string States() const;
  void SetStates(const std::string& States);
  // The codes of the checked boxes of a group.
  TCodeList Codes(THistoryGroup G) const;
  // Checks or unchecks every box of the group with Tag (1 to 4).
  void Mark(int GroupTag, bool Checked);
  // Kind 1 (a supplier): only purchases; "Compra de Mercancia" and
  // "Devolución Compras" checked, every sales box unchecked.
  void SupplierKind();
};

}  // namespace tarvel::reports
