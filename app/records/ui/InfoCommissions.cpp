/*
 * Opens the commissions window for the record Table stands on and returns once it is closed. The
 * overdue documents' table is prepared first and published through ComisionesVencidasForm, where
 * the commissions window can find it while it loads.
 */
#include "app/records/ui/InfoCommissions.h"

#include <QString>

#include "app/shell/ui/CategoryBankWindows.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Form.h"

namespace tarvel::records {

void ShowCommissions(QWidget* Owner, TTarvelTable* Table, const TCommissionsOpening& Opening) {
  auto commissions = shell::MakeWindowAs<shell::ICategoryCommissions>(shell::kCategoryCommissionsClass, Owner);
  if (!commissions) return;
  // Frees the published overdue table and clears the pointer on each way out from here, exceptions
  // included. Declared after commissions, it runs before that window is freed.
  struct TOverdue {
    ~TOverdue() {
      delete shell::ComisionesVencidasForm().data();
      shell::ComisionesVencidasForm() = nullptr;
    }
  } overdueGuard;
  auto overdue = shell::MakeWindowAs<shell::ICommissionTable>(shell::kCommissionTableClass, Owner);
  const std::string description = Table->FieldByName(Opening.DescriptionField)->AsString();
  if (overdue) {
    shell::TRangeTablePresentation p;
    p.WholeRanges = Opening.WholeRanges;
    p.TabCaption = "Días";
    p.TabHint = "Disminuir la comisión en función de los días posteriores al vencimiento";
    p.HeaderSection3 = "% Retención";
    overdue.Window->SetPresentation(p);
    overdue.Form->SetCaption(QString::fromStdString("Documentos Vencidos " + description));
    // From here overdueGuard owns the form; keeping it in overdue as well would delete it twice.
    shell::ComisionesVencidasForm() = overdue.Form.release();
  }
  commissions.Window->SetReadOnly(true);
  commissions.Window->LoadComisiones(Table, Opening.Kind);
  commissions.Form->SetCaption(QString::fromStdString(Opening.Title + " " + description));
  commissions.Window->ShowSalesPage(Opening.SalesPage);
  commissions.Form->SetHelpContext(Opening.HelpContext);
  commissions.Form->ShowModal();
}

}  // namespace tarvel::records
