#pragma once
// Small helpers the costs, lot costs and stock windows share over their
// entries: texts, values with or without "%", and a row made of an entry,
// its label ("Label" + name) and its grey shadow ("Shape" + name).
//
// Threads: main thread only.

#include <QString>
#include <QWidget>
#include <string>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "platform/ui/EntryControls.h"

namespace tarvel::inventory {

inline QString CostText(const std::string& Text) { return QString::fromStdString(Text); }

inline void SetCostEdit(ui::TQuenzNumberEdit* Edit, shell::Currency Value, bool Percent = false) {
  Edit->SetPorcent(Percent ? entry::TPorcent::Porcentaje : entry::TPorcent::Numero);
  Edit->SetInitText(Value);
}

// The label or shadow of an entry among its siblings.
inline QWidget* RowPart(QWidget* Edit, const char* Prefix) {
  if (Edit == nullptr || Edit->parentWidget() == nullptr) return nullptr;
  return Edit->parentWidget()->findChild<QWidget*>(QLatin1String(Prefix) + Edit->objectName(),
                                                   Qt::FindDirectChildrenOnly);
}

// Shows or hides the entry's row; a shown row moves to Top (label 2 and
// shadow 5 pixels lower; the shadow only without the 3-D look).
inline void PlaceEditRow(QWidget* Edit, int Top, bool Visible) {
  QWidget* label = RowPart(Edit, "Label");
  QWidget* shadow = RowPart(Edit, "Shape");
  Edit->setVisible(Visible);
  if (label) label->setVisible(Visible);
  if (shadow) shadow->setVisible(Visible && shell::SessionSettings().MostrarSombras);
  if (!Visible) return;
  Edit->move(Edit->x(), Top);
  if (label) label->move(label->x(), Top + 2);
  if (shadow) shadow->move(shadow->x(), Top + 5);
}

}  // namespace tarvel::inventory
