/*
 * Edits the fiscal settings of one document series: loads its row from the shared F_CONFIGINIT
 * table into the controls, checks what they show and writes the row back on acceptance. Four
 * parallel lists of field names drive both directions, and each control is found by its field
 * name. LoadSerie must run first because it sets Serie, the key the save looks up again. The event
 * filter restricts typing in the establishment and type code entries, while FirstInvalidFiscalItem
 * validates the data ShownData gathers.
 */
#include "app/config/ui/k7HondurasForm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "app/config/ui/MenuCaptions.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_Tk7HondurasForm.h"

namespace tarvel::config {

namespace {


// The trailing blank separates the caption from the colon in the delivery-note label; it also ends
// the range name ShownData builds.
std::string DeliveryNotesCaption() {
  return WithoutAccelerator(MenuItemCaption("Menu_NotasdeEntrega", "&Notas de Entrega")) + " ";
}

// Index i stands for the same document here, in kRangeNames and in the four field lists, so a
// change of order must be made in all of them.
const char* const kDefaultTypes[] = {"01", "06", "07", "08", "05"};
// The null entry is the delivery note, whose name ShownData builds at run time from the menu
// caption.
const char* const kRangeNames[] = {"Rango de Facturas", "Rango de Notas de Crédito", "Rango de Notas de Débito",
                                   nullptr, "Rango de Retenciones"};

}  // namespace

const std::array<const char*, 5>& Tk7HondurasForm::TypeFields() {
  static const std::array<const char*, 5> f = {"NO_TIPOFACTURA", "NO_TIPONCREDITO", "NO_TIPONDEBITO",
                                               "NO_TIPONOTAENTREGA", "NO_TIPORETENCION"};
  return f;
}
const std::array<const char*, 5>& Tk7HondurasForm::NextFields() {
  static const std::array<const char*, 5> f = {"NO_FACTURA", "NO_DEVOLUCION", "NO_NOTASDEBITO", "NO_NOTAENTREGA",
                                               "NO_CONSTANCIARETENCION"};
  return f;
}
const std::array<const char*, 5>& Tk7HondurasForm::FirstFields() {
  static const std::array<const char*, 5> f = {"NO_RANGOFACTURAINIT", "NO_RANGONCREDITOINI", "NO_RANGONDEBITOINI",
                                               "NO_RANGONENTREGAINI", "NO_RANGORETENCIONINI"};
  return f;
}
const std::array<const char*, 5>& Tk7HondurasForm::LastFields() {
  static const std::array<const char*, 5> f = {"NO_RANGOFACTURAFIN", "NO_RANGONCREDITOFIN", "NO_RANGONDEBITOFIN",
                                               "NO_RANGONENTREGAFIN", "NO_RANGORETENCIONFIN"};
  return f;
}

Tk7HondurasForm::Tk7HondurasForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::Tk7HondurasForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  const std::string notes = DeliveryNotesCaption();
  ui->LabelNEntrega->setText(QString::fromStdString("No ." + notes + ":"));
  ui->CheckTraslados->setText(ui->CheckTraslados->text() + QStringLiteral(" ") + QString::fromStdString(notes));
  Control("NO_ESTABLECIMIENTO")->installEventFilter(this);
  for (const char* f : TypeFields()) Control(f)->installEventFilter(this);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_Aceptar001Click(); }); });
  connect(ui->B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

// Returns null when no child has that name. The constructor and LoadSerie use the result unchecked
// for the establishment and type fields, so the form must keep an Edit_ widget for each.
QWidget* Tk7HondurasForm::Control(const std::string& Field) const {
  return findChild<QWidget*>(QString::fromStdString("Edit_" + Field));
}

// The number control holds its value times 10000: 250000 reads as 25, and a fraction is rounded,
// so 25000 (2.5) gives 3. A missing control or one of another class gives 0.
long long Tk7HondurasForm::Number(const std::string& Field) const {
  auto* e = qobject_cast<ui::TQuenzNumberEdit*>(Control(Field));
  return e ? std::llround(static_cast<double>(e->InitText()) / 10000.0) : 0;
}

void Tk7HondurasForm::SetNumber(const std::string& Field, long long Value) {
  if (auto* e = qobject_cast<ui::TQuenzNumberEdit*>(Control(Field))) e->SetInitText(Value * 10000);
}

std::string Tk7HondurasForm::Text(const std::string& Field) const {
  auto* e = qobject_cast<QLineEdit*>(Control(Field));
  return e ? e->text().toStdString() : std::string();
}

void Tk7HondurasForm::LoadSerie(const std::string& Name) {
  Serie = shell::Utf8::Trim(Name);
  TTarvelTable& t = *shell::SistemaFiles()->F_CONFIGINIT;
  t.SetIndexName("");
  t.Refresh();
  Found = t.FindKey({data::TVariant::FromString(Serie)});
  ui->CheckTraslados->setVisible(Serie.empty());
  // For an unknown series the entries stay as they were.
  if (!Found) return;
  auto text = [&](const char* f) { return QString::fromStdString(t.FieldByName(f)->AsString()); };
  qobject_cast<QLineEdit*>(Control("NO_ESTABLECIMIENTO"))->setText(text("NO_ESTABLECIMIENTO"));
  for (std::size_t i = 0; i < 5; ++i) {
    QString code = text(TypeFields()[i]);
    // A blank code is shown as its default, for example "06" for the credit note, but reaches the
    // table only when the user accepts.
    if (code.trimmed().isEmpty()) code = QString::fromLatin1(kDefaultTypes[i]);
    qobject_cast<QLineEdit*>(Control(TypeFields()[i]))->setText(code);
  }
  auto number = [&](const char* f) {
    data::TField* field = t.FieldByName(f);
    return field->IsNull() ? 0LL : static_cast<long long>(std::llround(field->AsFloat()));
  };
  for (const auto* fields : {&NextFields(), &FirstFields(), &LastFields()})
    for (const char* f : *fields) SetNumber(f, number(f));
  SetNumber("NO_CONTROL", number("NO_CONTROL"));
  SetNumber("NO_RANGODIAS", number("NO_RANGODIAS"));
  ui->CheckTraslados->setChecked(t.FieldByName("NO_IGUALARTRASLADOS")->AsBoolean());
}

TFiscalData Tk7HondurasForm::ShownData() const {
  TFiscalData d;
  d.EstablishmentLabel = ui->LabelEstablecimiento->text().toStdString();
  d.Establishment = Text("NO_ESTABLECIMIENTO");
  for (std::size_t i = 0; i < 5; ++i) {
    d.TypeCodes[i] = Text(TypeFields()[i]);
    d.Ranges[i].Name = kRangeNames[i] ? kRangeNames[i] : "Rango de " + DeliveryNotesCaption();
    d.Ranges[i].First = Number(FirstFields()[i]);
    d.Ranges[i].Last = Number(LastFields()[i]);
    d.Ranges[i].Next = Number(NextFields()[i]);
  }
  return d;
}

// Returns at the first warning, so the window stays open with the entries intact. The row is then
// searched afresh after a Refresh; if it is gone nothing is written and the window still closes
// with mrOk, so the caller must read Saved to know whether the data was stored.
void Tk7HondurasForm::B_Aceptar001Click() {
  if (auto warning = FirstInvalidFiscalItem(ShownData())) {
    ui::MessageDlg(*warning, ui::TMsgDlgType::mtWarning, ui::mbOK);
    return;
  }
  TTarvelTable& t = *shell::SistemaFiles()->F_CONFIGINIT;
  t.Refresh();
  if (t.FindKey({data::TVariant::FromString(Serie)})) {
    t.Edit();
    t.FieldByName("NO_ESTABLECIMIENTO")->SetAsString(shell::Utf8::Trim(Text("NO_ESTABLECIMIENTO")));
    for (const char* f : TypeFields()) t.FieldByName(f)->SetAsString(shell::Utf8::Trim(Text(f)));
    for (const auto* fields : {&NextFields(), &FirstFields(), &LastFields()})
      for (const char* f : *fields) t.FieldByName(f)->SetAsInteger(static_cast<std::int32_t>(Number(f)));
    t.FieldByName("NO_CONTROL")->SetAsInteger(static_cast<std::int32_t>(Number("NO_CONTROL")));
    t.FieldByName("NO_RANGODIAS")->SetAsInteger(static_cast<std::int32_t>(Number("NO_RANGODIAS")));
    t.FieldByName("NO_IGUALARTRASLADOS")->SetAsBoolean(ui->CheckTraslados->isChecked());
    t.Post();
    Saved = true;
  }
  SetModalResult(ui::mrOk);
}

bool Tk7HondurasForm::FiltersKeysOf(const QObject* Watched) const {
  // The window sees the keys of the whole application (TForm): only its
  // point and type code entries are filtered.
  if (Watched == Control("NO_ESTABLECIMIENTO")) return true;
  for (const char* f : TypeFields())
    if (Watched == Control(f)) return true;
  return false;
}

bool Tk7HondurasForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && FiltersKeysOf(Watched)) {
    // The point and the type codes: Backspace, '-' and digits only.
    auto* k = static_cast<QKeyEvent*>(Event);
    const QString text = k->text();
    // Returning true swallows the key. Only a single printable character can be refused: 'A' or
    // '/' is dropped, '7' and '-' pass, and so does Backspace, whose text is a control character.
    if (text.size() == 1 && text[0].isPrint() && !text[0].isDigit() && text[0] != QLatin1Char('-')) return true;
  }
  return TEForm::eventFilter(Watched, Event);
}

// Defined here because unique_ptr needs the complete Ui::Tk7HondurasForm to delete it, and the
// header only declares that class.
Tk7HondurasForm::~Tk7HondurasForm() = default;

}  // namespace tarvel::config

#include "moc_k7HondurasForm.cpp"
