/*
 * Bind looks up the groups and their check boxes by name and keeps them in a fixed order; the
 * other methods only walk those lists, so it has to run first. A box's place in that order is also
 * its place in the states text. Code lists and the mark-all menu work from the Tags set on the
 * form.
 */
#include "app/reports/ui/HistoryGroups.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <stdexcept>

#include "platform/ui/Controls.h"

namespace tarvel::reports {

namespace {
// Bind fills slot g from entry g, while Group and Codes index by the enumerator's value, so this
// order must agree with those values and with the names below.
constexpr std::array<THistoryGroup, 4> kHistoryGroupOrder = {THistoryGroup::Ventas, THistoryGroup::Compras,
                                                             THistoryGroup::Inventario, THistoryGroup::Status};
constexpr std::array<const char*, 4> kHistoryGroupNames = {"GroupVentas", "GroupCompras", "GroupInventario",
                                                           "GroupStatus"};
}  // namespace

// Meant for one call per object: boxes are appended, so a second call would list each one twice. A
// missing group or box throws instead of leaving a null pointer behind.
void THistoryGroupBoxes::Bind(QWidget& Form) {
  for (std::size_t g = 0; g < kHistoryGroupOrder.size(); ++g) {
    Groups[g] = Form.findChild<QGroupBox*>(kHistoryGroupNames[g]);
    if (!Groups[g]) throw std::logic_error(std::string("sin grupo ") + kHistoryGroupNames[g]);
    for (const THistoryBox& b : HistoryBoxes(kHistoryGroupOrder[g])) {
      auto* box = Groups[g]->findChild<QCheckBox*>(b.Name);
      if (!box) throw std::logic_error(std::string("sin casilla ") + b.Name);
      Boxes[g].push_back(box);
    }
  }
  MenuAll = new QMenu(&Form);
  MenuAll->setObjectName("MenuAll");
  ui::SetTag(MenuAll->addAction("Marcar Todas"), 1);
  ui::SetTag(MenuAll->addAction("Desmarcar Todas"), 0);
  for (QGroupBox* group : Groups) {
    group->setContextMenuPolicy(Qt::CustomContextMenu);
    // The handler keeps this object's address, so the object must neither move nor die before the
    // groups do. Closing the menu without a choice gives null and changes nothing.
    QObject::connect(group, &QWidget::customContextMenuRequested, group, [this, group](const QPoint& at) {
      if (QAction* chosen = MenuAll->exec(group->mapToGlobal(at))) Mark(ui::TagOf(group), ui::TagOf(chosen) == 1);
    });
  }
}

QCheckBox* THistoryGroupBoxes::Box(const std::string& Name) const {
  for (const auto& group : Boxes)
    for (QCheckBox* b : group)
      if (b->objectName().toStdString() == Name) return b;
  return nullptr;
}

std::string THistoryGroupBoxes::States() const {
  std::string states;
  for (const auto& group : Boxes)
    for (QCheckBox* b : group) states += b->isChecked() ? '1' : '0';
  return states;
}

void THistoryGroupBoxes::SetStates(const std::string& States) {
  // The position runs on across the groups: "101" checks the first and third boxes and unchecks
  // all the rest.
  std::size_t i = 0;
  for (const auto& group : Boxes)
    for (QCheckBox* b : group) {
      b->setChecked(i < States.size() && States[i] == '1');
      ++i;
    }
}

TCodeList THistoryGroupBoxes::Codes(THistoryGroup G) const {
  std::vector<int> codes;
  for (QCheckBox* b : Boxes[static_cast<int>(G)])
    if (b->isChecked()) codes.push_back(ui::TagOf(b));
  return MakeCodeList(codes);
}

void THistoryGroupBoxes::Mark(int GroupTag, bool Checked) {
  for (std::size_t g = 0; g < Groups.size(); ++g)
    if (ui::TagOf(Groups[g]) == GroupTag)
      for (QCheckBox* b : Boxes[g]) b->setChecked(Checked);
}

void THistoryGroupBoxes::SupplierKind() {
  QGroupBox* compras = Group(THistoryGroup::Compras);
  QGroupBox* ventas = Group(THistoryGroup::Ventas);
  compras->setGeometry(ventas->x(), compras->y(), compras->width(), ventas->height());
  ventas->hide();
  Group(THistoryGroup::Inventario)->hide();
  // Hidden boxes still count in States and Codes, so hiding the sales group is not enough and its
  // boxes are unchecked too.
  for (QCheckBox* b : Boxes[static_cast<int>(THistoryGroup::Ventas)]) b->setChecked(false);
  Box("CheckCompras")->setChecked(true);
  Box("CheckDevCompras")->setChecked(true);
}

}  // namespace tarvel::reports
