#pragma once
// TConfigFile ("Titulos y Correlativos", form Tag 10, help context 90075):
// the system and company parameters, the main row of SSistema (empty
// DUMMYKEY), edited in a record editor built from the user's layout
// (form 80: "SCUSER80" + user code + ".SYS", else "FMASTER80.SYS") and
// the field configuration table SSistemaconfig.
//
// The main window's dispatcher makes it (tool-bar Tag 5), calls Prepare
// (the form built and the row shown) and runs it modally; it frees itself
// when it closes.
//
// What it adds to the record editor, by operation:
//   BuildForm     help context 90075; makes the discount scale window
//                 (TQuenzDescuentosClientes) and the series window
//                 (TQuenzAjusteSeriesForm)
//   ShowRecord    the scale loaded from DESCUENTOPRONTOPAGO (help context
//                 21000), the series kind from TIPOSERIE
//   EditRecord    edit state on the first row without locking it; the row
//                 as stored is kept (the snapshot)
//   SaveRecord    refused with message 44 when the stored row is no longer
//                 the snapshot (another process saved); message 82 unless
//                 both period dates are dates and the end is not before
//                 the start; the price names closed up; the base save; the
//                 session settings reloaded (TLoginSession)
//   SaveExtraFields  the scale, TIPOSERIE and, once the period editor was
//                 opened, DESCRIPCIONPERIODOS
//   DetailButtonClick  Tag 9 scale, 10 series, 11 period descriptions
//                 (reports::TQuenzModEst in label mode, made on first use)
//   CanEditField  MONEDA_DEFECTO only while it is an empty look-up with
//                 currencies, or while suppliers, clients, items and bank
//                 accounts are all empty
//   AcceptLayoutItems  TIPO_PERSONAJURIDICA takes the second '#' field of
//                 each line of DirectorioDatos + "FISCAL\SPersRetencion.TXT"
//                 when that file exists
//
// Opens the system tables, the bank tables and SSistemaconfig for its
// life and closes them when it closes.
//
// Threads: main thread only.

#include <optional>
#include <string>

#include "app/records/ui/QuenzMainFormFiles.h"
#include "app/shell/ui/WindowContracts.h"

namespace tarvel::reports {
class TQuenzModEst;
}

namespace tarvel::config {

class TQuenzDescuentosClientes;
class TQuenzAjusteSeriesForm;

inline constexpr int kParametersFormNumber = 80;
inline constexpr int kParametersHelpContext = 90075;

class TConfigFile : public records::TQuenzMainFormFiles, public shell::IPreparedWindow {
  Q_OBJECT
 public:
  explicit TConfigFile(QWidget* owner);

  // shell::IPreparedWindow: builds the form and shows the main row.
  void Prepare() override;

  TQuenzDescuentosClientes* Descuentos = nullptr;
  TQuenzAjusteSeriesForm* Series = nullptr;
  reports::TQuenzModEst* ModEst = nullptr;  // made on first use
  std::string Snapshot;                     // the row as stored when editing began

  // The row's stored values, field by field, as one comparable text.
  static std::string RowImage(TTarvelTable& Table);
  // The rows of suppliers, clients, items and bank accounts together.
  long long MasterRows();

  void BuildForm() override;
  void ShowRecord(bool ImportMode, int Spare) override;
  void EditRecord() override;
  void SaveRecord() override;
  void SaveExtraFields() override;
  void DetailButtonClick(QObject* Sender) override;
  bool CanEditField(records::TNewControl* Record) override;
  bool AcceptLayoutItems(QWidget* Control, const std::string& FieldName) override;
  void StoreItem(int Index, const std::string& FieldName, data::TVariant& Value, const std::string& Text) override;
  int ItemOfValue(QWidget* Control, const std::string& FieldName) override;
  void DoHelpKey() override {}

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;

 private:
  std::optional<double> ControlDate(const std::string& Field) const;
  void ReloadSettings();
  void FocusFirst();
  bool FTablesOpen = false;
};

}  // namespace tarvel::config
