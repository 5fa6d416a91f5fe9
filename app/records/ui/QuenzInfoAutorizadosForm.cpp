/*
 * Lists the records of FCA_AUTORIZADO, for one client when FCodigoCliente is set and for all
 * otherwise. The methods share the base window's Table and narrow it by ranges on the index
 * FCA_KEYCLIENTE, whose first key part is the client: BuildIndexMenu sets the opening range, a
 * search replaces it, and ReloadFromFirst then fills the list.
 */
#include "app/records/ui/QuenzInfoAutorizadosForm.h"

#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>

#include "app/records/core/SearchRules.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

TQuenzInfoAutorizadosForm::TQuenzInfoAutorizadosForm(QWidget* owner) : TQuenzInfoGroupForm(owner) {}

TTarvelTable* TQuenzInfoAutorizadosForm::ModuleTable() { return shell::ClientesFiles()->FCA_AUTORIZADO; }
TTarvelTable* TQuenzInfoAutorizadosForm::ConfigTable() { return shell::ClientesFiles()->FCA_AUTORIZACONFIG; }

std::string TQuenzInfoAutorizadosForm::CaptionText(const std::string& TitleSuffix) {
  return shell::SessionSettings().NameAutorizados + " " + TitleSuffix;
}

void TQuenzInfoAutorizadosForm::BuildIndexMenu() {
  Table->SetIndexName("FCA_KEYCLIENTE");
  // Equal low and high bounds keep just this client's records.
  if (!FCodigoCliente.empty()) Table->SetRange({data::TVariant(FCodigoCliente)}, {data::TVariant(FCodigoCliente)});
  NoSearchIndex = true;
  TwoKeyColumns = false;
}

void TQuenzInfoAutorizadosForm::ShowList() {
  // The list is filled first because ShowModal does not return until the window closes.
  ReloadFromFirst(true);
  ShowModal();
}

void TQuenzInfoAutorizadosForm::BusquedaButton1Click(QObject*) {
  const std::string text = ui->TextSearch->currentText().toStdString();
  Table->SetIndexName("FCA_KEYCLIENTE");
  if (!FCodigoCliente.empty()) {
    const data::TVariant client(FCodigoCliente);
    if (text.empty()) {
      Table->SetRange({client}, {client});
    } else {
      const TTextRange r = StringSearchRange(text);
      // The client is the same in both bounds, so only the second key part varies, between the
      // limits made from the text.
      Table->SetRange({client, data::TVariant(r.Low)}, {client, data::TVariant(r.High)});
    }
  } else if (text.empty()) {
    Table->CancelRange();
  } else {
    // Every client: from no client to the highest character.
    const TTextRange r = StringSearchRange(text);
    Table->SetRange({data::TVariant(std::string()), data::TVariant(r.Low)},
                    {data::TVariant(std::string("\xC3\xBF")), data::TVariant(r.High)});
  }
  // Counted after the range is set, so the scroll bar spans the matches only. With 40 records and
  // 15 visible rows its maximum is 25, which shows the last 15.
  const int count = Table->RecordCount();
  const int rows = VisibleRows;
  ui->ScrollV->setVisible(count > rows);
  if (count > rows) {
    ui->ScrollV->setMaximum(count - rows);
    ui->ScrollV->setValue(0);
  }
  ListItems->clear();
  ReloadFromFirst(true);
  if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
}

std::string TQuenzInfoAutorizadosForm::GetSelectionCaption() {
  if (FSelectedKey.empty() || Table == nullptr || !Table->Active()) return {};
  // FindKey searches the current index, and the selected key alone does not fit one that starts
  // with the client. The index is therefore switched for the look-up and restored afterwards; a
  // key that is not found gives an empty caption.
  const std::string index = Table->IndexName();
  Table->SetIndexName("");
  Table->Refresh();
  std::string name;
  if (Table->FindKey({data::TVariant(FSelectedKey)})) name = Table->FieldByName("FCA_DESCRIPCION")->AsString();
  Table->SetIndexName(index);
  return name;
}

}  // namespace tarvel::records

#include "moc_QuenzInfoAutorizadosForm.cpp"
