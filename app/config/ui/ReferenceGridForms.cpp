/*
 * Builds two windows that edit a reference table in place, on top of one shared grid form. The
 * base constructor creates the table owner and the data source, and each derived FormCreate makes
 * and opens its table, hooks the field and record events, and then connects source, grid and
 * navigator. Posts and deletes come back through TableSourceAfterPost, which refreshes the rows
 * and the count. Closing the window closes the tables, while the destructor unhooks the controls
 * and frees the components.
 */
#include "app/config/ui/ReferenceGridForms.h"

#include <cmath>

#include "app/config/core/ReferenceTables.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/DataModuleSupport.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Component.h"
#include "platform/data/DataLinks.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/StatusBar.h"
#include "ui_ReferenceGridForm.h"

namespace tarvel::config {

// Works on whole cents, so the rounding is done once and the sign is put back at the end. With ','
// as separator, 12.5 gives 1250 cents and "12,5", 0.05 gives ",05" and -0.5 gives "-,5".
std::string CommissionText(double Value) {
  const long long cents = std::llround(Value * 100.0);
  // Tested after rounding, so a value under half a cent, such as 0.004, also prints as empty.
  if (cents == 0) return {};
  std::string text = std::to_string(std::llabs(cents) / 100);
  const long long fraction = std::llabs(cents) % 100;
  if (text == "0") text.clear();
  if (fraction != 0) {
    std::string digits = (fraction < 10 ? "0" : "") + std::to_string(fraction);
    // One removal is enough: the fraction is not zero here, so it can end in at most one '0'. 50
    // becomes "5", while 5 was padded to "05" and stays.
    if (digits.back() == '0') digits.pop_back();
    text += GetFormatSettings().DecimalSeparator + digits;
  }
  return (cents < 0 ? "-" : "") + text;
}

// ---- the shared grid window ---------------------------------------------------------------------

TReferenceGridForm::TReferenceGridForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TReferenceGridForm>()) {
  ui->setupUi(this);
  ui->DBNavigator1->ConfirmDelete = false;
  ui->DBNavigator1->SetHints({"Primer registro", "Registro Anterior", "Próximo registro", "Ultimo registro", "Insertar",
                          "Borrar registro", "Editar registro", "Grabar registro", "Cancelar operación",
                          "Actualizar data"});
  ui->StatusBar1->AddPanel(300);
  ui->StatusBar1->AddPanel(200);
  FTables = std::make_unique<data::TComponent>(nullptr);
  FSource = std::make_unique<data::TDataSource>(nullptr);
}

TReferenceGridForm::~TReferenceGridForm() {
  // The grid and navigator leave the data source, and it the table, before
  // the tables go.
  ui->DBGrid1->SetDataSource(nullptr);
  ui->DBNavigator1->SetDataSource(nullptr);
  FSource->SetDataSet(nullptr);
  FSource.reset();
  FTables.reset();
}

void TReferenceGridForm::ShowCount() {
  // A table not yet made or already closed counts as 0 rows.
  const int count = TableSource && TableSource->Active() ? TableSource->RecordCount() : 0;
  ui->StatusBar1->SetPanelText(1, QStringLiteral(" Registros : ") + QString::number(count));
}

// Called from the table's own AfterPost and AfterDelete events, so TableSource is set by then. The
// count comes after the refresh so that both show the same rows.
void TReferenceGridForm::TableSourceAfterPost() {
  TableSource->Refresh();
  ShowCount();
}

void TReferenceGridForm::FormClose(ui::TCloseAction& action) {
  TEForm::FormClose(action);
  // The pointer is still null if the window closes before FormCreate has made the table.
  if (TableSource) TableSource->Close();
}

// ---- financial institutions ----------------------------------------------------------------------

TQuenzMainFileInstitucionesForm::TQuenzMainFileInstitucionesForm(QWidget* owner) : TReferenceGridForm(owner) {
  setObjectName(QStringLiteral("QuenzMainFileInstitucionesForm"));
}

void TQuenzMainFileInstitucionesForm::SetTitle(const std::string& Title) {
  ui->Label_Descripcion->setText(QString::fromStdString(Title));
  SetCaption(ui->Label_Descripcion->text());
}

void TQuenzMainFileInstitucionesForm::FormCreate() {
  TReferenceGridForm::FormCreate();
  TableBanco = shell::MakeModuleTable(FTables.get(), "TableBanco", "Sbancos");
  TableSource = shell::MakeModuleTable(FTables.get(), "TableSource", "SInstitucion");
  // The bank table is opened first because the "Banco Asociado" column below looks its names up in
  // it.
  shell::OpenDataTable(TableBanco, "Sbancos");
  TableSource->SetIndexName("FIF_KEYDESCRIPCION");
  shell::OpenDataTable(TableSource, "SInstitucion");

  data::TField* description = TableSource->FieldByName("FIF_DESCRIPCION");
  description->OnSetText = [](data::TField* f, const std::string& text) {
    // The trimming is for the test alone; accepted text is stored with its blanks as typed.
    if (!shell::Utf8::Trim(text).empty()) f->SetAsString(text);
  };
  data::TField* commission = TableSource->FieldByName("FIF_COMISION");
  commission->OnGetText = [](data::TField* f, std::string& text, bool) {
    text = f->IsNull() ? std::string() : CommissionText(f->AsFloat());
  };
  commission->OnSetText = [](data::TField* f, const std::string& text) {
    // CommissionEntry gives no value for text it rejects, and the field then keeps what it held.
    if (std::optional<double> v = CommissionEntry(text)) f->SetAsFloat(*v);
  };
  // Needed besides OnSetText: a new row whose description was never typed does not pass through
  // that handler, yet must not be stored blank.
  TableSource->BeforePost = [](data::TDataSet* ds) {
    data::TField* d = ds->FieldByName("FIF_DESCRIPCION");
    if (shell::Utf8::Trim(d->AsString()).empty()) d->SetAsString(kDefaultInstitutionName);
  };
  TableSource->AfterPost = [this](data::TDataSet*) { TableSourceAfterPost(); };
  TableSource->AfterDelete = [this](data::TDataSet*) { TableSourceAfterPost(); };

  // The source gets its table before the grid and navigator are attached to it, with the events
  // and columns already in place.
  FSource->SetDataSet(TableSource);
  ui->DBGrid1->SetKeyField(QStringLiteral("FIF_CODIGO"));
  ui->DBGrid1->SetColumns({{"FIF_DESCRIPCION", "Descripción", 220},
                       {"FIF_COMISION", "Comisión T.Débito", 110},
                       {"FIF_BANCOEQUIVALENTE", "Banco Asociado", 170, TableBanco, "FB_NOCUENTA", "FB_DESCRIPCION"},
                       {"FIF_TELEFONOSCONFORMACION", "Teléfonos", 200}});
  ui->DBGrid1->SetDataSource(FSource.get());
  ui->DBNavigator1->SetDataSource(FSource.get());
  ShowCount();
}

void TQuenzMainFileInstitucionesForm::FormClose(ui::TCloseAction& action) {
  TReferenceGridForm::FormClose(action);
  if (TableBanco) TableBanco->Close();
}

// ---- classifications ----------------------------------------------------------------------------------

TQuenzMainFileClasificacionesForm::TQuenzMainFileClasificacionesForm(QWidget* owner) : TReferenceGridForm(owner) {
  setObjectName(QStringLiteral("QuenzMainFileClasificacionesForm"));
}

void TQuenzMainFileClasificacionesForm::FormCreate() {
  TReferenceGridForm::FormCreate();
  TableSource = shell::MakeModuleTable(FTables.get(), "TableSource", "Sclasificacion");
  TableSource->SetIndexName("FCL_KEYNOMBRE");
  shell::OpenDataTable(TableSource, "Sclasificacion");
  // Here the name has no OnSetText filter, so typed blanks can reach the field; this is where they
  // are replaced.
  TableSource->BeforePost = [](data::TDataSet* ds) {
    data::TField* n = ds->FieldByName("FCL_NOMBRE");
    if (shell::Utf8::Trim(n->AsString()).empty()) n->SetAsString(kDefaultClassificationName);
  };
  TableSource->AfterPost = [this](data::TDataSet*) { TableSourceAfterPost(); };
  TableSource->AfterDelete = [this](data::TDataSet*) { TableSourceAfterPost(); };
  FSource->SetDataSet(TableSource);
  ui->DBGrid1->SetKeyField(QStringLiteral("FCL_CODIGO"));
  ui->DBGrid1->SetColumns({{"FCL_NOMBRE", "Descripción", 400}});
  ui->DBGrid1->SetDataSource(FSource.get());
  ui->DBNavigator1->SetDataSource(FSource.get());
  ShowCount();
}

void TQuenzMainFileClasificacionesForm::FormShow() {
  TReferenceGridForm::FormShow();
  const QString title = QString::fromStdString(shell::StripTrailingColon(shell::SessionSettings().NameClasificacion));
  SetCaption(title);
  ui->Label_Descripcion->setText(title);
}

}  // namespace tarvel::config

#include "moc_ReferenceGridForms.cpp"
