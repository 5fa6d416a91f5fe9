// The information window's record services: statistics, archived periods,
// text messages and the record's own form.

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include "app/records/core/RecordServiceRules.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/QuenzMainFileLoadForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/RecordServices.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

void TQuenzInfoForm::LoadStatistics() {
  // Zeros come first, so each early return below, such as a closed table or no stored record,
  // leaves a buffer of full size that shows as empty statistics.
  StatisticsBuffer.assign(kStatValues, 0.0);
  TTarvelTable* fixed = shell::SistemaFiles()->FX_FIXED;
  if (fixed == nullptr || !fixed->Active() || Table == nullptr) return;
  fixed->Refresh();
  data::TField* code = Table->FindField(StatisticsCodeField);
  if (code == nullptr) return;
  // The stored record is found by type and code together; the same code under another type is not
  // taken.
  if (!fixed->FindKey({data::TVariant(StatisticsType), data::TVariant(code->AsString())})) return;
  auto* blob = dynamic_cast<data::TBlobField*>(fixed->FindField("FX_ESTADISTICA"));
  if (blob != nullptr) StatisticsBuffer = ReadStatisticsBlob(blob->AsBytes());
}

void TQuenzInfoForm::ShowStatistics(const shell::TStatisticsRequest& Request) {
  // The chosen record's statistics (nothing else loads them for the view),
  // titled with the chosen row's key texts.
  LoadStatistics();
  RowDescription = ChosenRowDescription();
  auto made = shell::MakeWindowAs<shell::IStatisticsWindow>(shell::kStatisticsWindowClass, this);
  if (!made) return;
  shell::TStatisticsSettings s;
  // A request for 40 is held to 20, the highest column; titles and values below follow the clamped
  // number.
  s.LastColumn = std::clamp(Request.LastColumn, 0, shell::kStatisticsMaxLastColumn);
  s.CurrencyCaption = CurrencyCaption();
  s.Mode = Request.Mode;
  s.Title = RowDescription;
  s.Editable = false;
  s.FCantidadEntera = StatisticsWholeQuantities();
  for (int c = 0; c <= s.LastColumn; ++c) s.ColumnTitles.push_back(StatisticsColumnTitle(c));
  // Cuts the stored rows down to the requested columns: with LastColumn 3, the 3 years of 17 rows
  // keep 4 values each, 204 in all.
  s.Values = StatisticsSlice(StatisticsBuffer, s.LastColumn);
  made.Window->InitColumnas(s);
  made.Form->ShowModal();
}

namespace {
// Closes the operation tables, points the history folder and prefix to
// Folder and Prefix, and opens them again.
void ReopenOperationTables(const std::string& Folder, const std::string& Prefix) {
  shell::TDataModuleTrans* trans = shell::DataModuleTrans();
  // The tables are closed before the settings change and opened after, since opening is what takes
  // up the new folder and prefix.
  trans->TransCloseFiles();
  shell::FolderSettings().DirectorioTablasHistoria = Folder;
  shell::FolderSettings().PrefijoHistoria = Prefix;
  trans->TransOpenFiles(nullptr, false);
}
}  // namespace

// Switches the operation tables between current data and an archived period. A chosen folder
// activates that period; no choice while one is active returns to current data; no choice
// otherwise changes nothing.
void TQuenzInfoForm::SelectHistoryPeriod(QObject*) {
  if (!shell::CheckSimulationMode()) return;
  auto chooser = shell::MakeWindowAs<shell::IPeriodChooser>(shell::kPeriodChooserClass, this);
  if (!chooser) return;
  if (!chooser.Window->LoadPeriodos()) {
    ShowStandardMessage(9);
    return;
  }
  chooser.Window->SetFlag(1);
  chooser.Form->ShowModal();
  const std::string folder = chooser.Window->ChosenFolder();
  if (!folder.empty()) {
    HistoryPeriodText = chooser.Window->ChosenDescription();
    ReopenOperationTables(folder, "HIST_");
    HistoryActivated();
  } else if (!shell::FolderSettings().PrefijoHistoria.empty()) {
    // The prefix is still set at this point: the hook runs before the tables are reopened, while
    // HistoryActivated runs after.
    HistoryDeactivated();
    HistoryPeriodText.clear();
    ReopenOperationTables(shell::FolderSettings().DirectorioDatos, "");
  } else {
    return;  // no period chosen and none active: nothing changes
  }
  // The rows shown belong to the former tables, so an empty search loads the list again.
  ui->TextSearch->setEditText(QString());
  TextSearchKeyPress();
}

std::string TQuenzInfoForm::SmsPhoneList(const std::string& Letter) {
  if (!shell::SessionSettings().MensajesDeTexto) {
    ui::MessageDlg(std::string("Operación no disponible."), ui::TMsgDlgType::mtInformation, ui::mbOK);
    return {};
  }
  std::vector<TPhoneField> phones;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = PhoneFieldName(Letter, i);
    data::TField* field = Table ? Table->FindField(name) : nullptr;
    TPhoneField phone;
    phone.Phone = field ? field->AsString() : std::string();
    if (!phone.Phone.empty()) phone.FieldInfo = GetFieldInfo(name, 2);
    // Empty phones are pushed too, so entry i - 1 always belongs to field i; their field
    // information is not looked up.
    phones.push_back(phone);
  }
  const std::string list = SmsPhoneListText(phones);
  if (list.empty())
    ui::MessageDlg(std::string("No existen teléfonos asignados para el servicio."), ui::TMsgDlgType::mtInformation,
                   ui::mbOK);
  return list;
}

void TQuenzInfoForm::OpenSmsOutbox(const std::string& PhoneList) {
  // An empty list ends quietly, because SmsPhoneList has already told the user why.
  if (PhoneList.empty()) return;
  auto outbox = shell::MakeWindowAs<shell::ISmsOutbox>(shell::kSmsOutboxClass, this);
  if (!outbox) return;
  outbox.Window->SetPhoneList(PhoneList);
  std::string code;
  // SmsRecipient also fills the code, so it has to run before the code is handed over.
  const std::uint8_t origin = SmsRecipient(code);
  outbox.Window->SetRecipientCode(code);
  outbox.Window->SetMessageOrigin(origin);
  outbox.Form->ShowModal();
}

void TQuenzInfoForm::AddShowRecordItem(TQuenzInfoForm* Form) {
  // The item goes into the menu of the window passed in, and its tag 1500 is what identifies the
  // action.
  auto* item = Form->ToolMenu->addAction(QStringLiteral("Visualizar Forma"));
  item->setObjectName(QStringLiteral("ItemVisualizarForma"));
  ui::SetTag(item, 1500);
}

void TQuenzInfoForm::ShowRecordForm(const std::string& Kind, const std::string& Key) {
  // The form belongs to this local pointer and lasts only until Dispatch returns.
  ui::TFormPtr<TQuenzMainFileLoadForm> form(ui::TForm::Create<TQuenzMainFileLoadForm>(this));
  form->Dispatch(Kind, Key);
}

}  // namespace tarvel::records
