/*
 * Confines each search to the rows whose leading index field equals FParentKey, so the owner must
 * set that key before the first load.
 */
#include "app/records/ui/QuenzInfoParentView.h"

#include <QComboBox>

#include "app/records/core/SearchRules.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

TQuenzInfoParentView::TQuenzInfoParentView(QWidget* owner, std::string ParentIndex)
    : TQuenzInfoColumnsForm(owner), FParentIndex(std::move(ParentIndex)) {}

TQuenzInfoParentView::~TQuenzInfoParentView() = default;

void TQuenzInfoParentView::ApplySearchRange() {
  // The index comes first because range values are matched to its fields in order: the parent's
  // code, then the text.
  Table->SetIndexName(FParentIndex);
  const std::string text = ui->TextSearch->currentText().toStdString();
  if (text.empty()) {
    Table->SetRange({data::TVariant(FParentKey)}, {data::TVariant(FParentKey)});
    return;
  }
  const TTextRange r = StringSearchRange(text);
  Table->SetRange({data::TVariant(FParentKey), data::TVariant(r.Low)},
                  {data::TVariant(FParentKey), data::TVariant(r.High)});
}

}  // namespace tarvel::records

#include "moc_QuenzInfoParentView.cpp"
