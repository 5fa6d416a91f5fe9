/*
 * Works on ten edit fields addressed by one number, the tag: 0 to 4 are accounts, 5 to 9 concepts.
 * The bulk fill, the choosers and the Backspace handling go through that number. Callers set the
 * mode and the texts before the window is first shown, because the first show turns the mode into
 * a layout and later shows leave it alone. A chooser button passes its own tag on, and the picked
 * code lands in the field with that tag. The accept button only sets the modal result; the texts
 * stay in the fields.
 */
#include "app/maintenance/ui/QuenzCuentasContablesForm.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/maintenance/ui/AccountingPicker.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/MenuDataModule.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "platform/ui/Controls.h"
#include "ui_QuenzCuentasContablesForm.h"

namespace tarvel::maintenance {

namespace {
QString QAccountText(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TQuenzCuentasContablesForm::TQuenzCuentasContablesForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::TQuenzCuentasContablesForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Any push button other than the accept button counts as a chooser, so one added to the form is
  // wired here too and needs the tag of its field.
  for (QPushButton* b : findChildren<QPushButton*>()) {
    if (b == ui->B_Aceptar001) continue;
    connect(b, &QPushButton::clicked, this, [this, b] { ChooserClick(ui::TagOf(b)); });
  }
  for (int tag = 0; tag < 10; ++tag) EditOfTag(tag)->installEventFilter(this);
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

TQuenzCuentasContablesForm::~TQuenzCuentasContablesForm() = default;

// The order of this array defines the tags. SetBankAccounting lists its texts in the same order,
// so the two must change together. A tag outside 0..9 gives null, which ChooserClick tests for.
QLineEdit* TQuenzCuentasContablesForm::EditOfTag(int Tag) const {
  QLineEdit* const edits[] = {ui->EditBancosCuenta,        ui->EditDebitoCuenta,        ui->EditComisionesCuenta,
                              ui->EditCuentaCaja,          ui->EditComisionesRetencion, ui->EditBancosConceptos,
                              ui->EditDebitoConceptos,     ui->EditComisionesConceptos, ui->EditCajaChicaConceptos,
                              ui->EditRetencionesConceptos};
  return Tag >= 0 && Tag < 10 ? edits[Tag] : nullptr;
}

// Only stores the flags. FormShow applies them on the first show, so a later call changes nothing
// on screen.
void TQuenzCuentasContablesForm::SetModeFlags(int First, int Second) {
  SoloLectura = First != 0;
  ModoBeneficiario = Second != 0;
}

void TQuenzCuentasContablesForm::SetBancosCuenta(const std::string& Text) {
  ui->EditBancosCuenta->setText(QAccountText(Text));
}

void TQuenzCuentasContablesForm::SetBancosConceptos(const std::string& Text) {
  ui->EditBancosConceptos->setText(QAccountText(Text));
}

void TQuenzCuentasContablesForm::SetBankAccounting(const shell::TBankAccounting& a) {
  // Forces read only whatever SetModeFlags stored before; a SetModeFlags(0, ...) after this call
  // would lift it again.
  SoloLectura = true;
  const std::string* const texts[] = {&a.CuentaBanco,    &a.CuentaDebito,      &a.CuentaComision1,
                                      &a.CuentaCaja,     &a.CuentaComision2,   &a.ConceptoBanco,
                                      &a.ConceptoDebito, &a.ConceptoComision1, &a.ConceptoCaja,
                                      &a.ConceptoComision2};
  for (int tag = 0; tag < 10; ++tag) EditOfTag(tag)->setText(QAccountText(*texts[tag]));
}

void TQuenzCuentasContablesForm::FormCreate() {
  TEForm::FormCreate();
  std::string caption = "&Conceptos";
  if (shell::MenuDataModule() != nullptr)
    if (shell::TMenuItem* item = shell::MenuDataModule()->FindComponent("Menu_Conceptos")) caption = item->Caption();
  std::string title = shell::MenuCaptionToTitle(caption, false, U'&');
  // Drops one trailing space, so that "Conceptos " does not end up with two spaces before the "y".
  if (!title.empty() && title.back() == ' ') title.pop_back();
  SetCaption(QAccountText(title + " y Cuentas Contables."));
}

void TQuenzCuentasContablesForm::FormShow() {
  TEForm::FormShow();
  // The layout below moves and shrinks relative to the current geometry, so a second run would
  // take the groups' heights off again.
  if (FArranged) return;
  FArranged = true;
  const bool accounts = ContabilidadInstalada(false);
  int shrink = 0;
  if (!accounts) {
    ui->GroupCuentas->setVisible(false);
    // A hidden widget keeps its geometry, so its height can still be read: a group 150 pixels high
    // takes 160 off the window.
    shrink += ui->GroupCuentas->height() + 10;
    ui->GroupConceptos->move(ui->GroupConceptos->x(), ui->GroupCuentas->y());
  }
  if (SoloCuentas) {
    ui->GroupConceptos->setVisible(false);
    shrink += ui->GroupConceptos->height() + 10;
  }
  resize(width(), height() - shrink);
  // Must follow the resize: the button sits 80 pixels above the new bottom edge.
  ui->B_Aceptar001->move(ui->B_Aceptar001->x(), height() - 80);
  ui->GroupCuentas->setEnabled(!SoloLectura);
  ui->GroupConceptos->setEnabled(!SoloLectura);
  if (ModoBeneficiario) {
    ui->LabelBancosCuenta->setText(QStringLiteral("Cuenta :"));
    ui->LabelBancosConceptos->setText(QStringLiteral("Concepto : "));
    // The groups themselves stay; inside them only the fields of tags 0 and 5 and their labels
    // remain visible.
    for (QGroupBox* group : {ui->GroupCuentas, ui->GroupConceptos})
      for (QWidget* w : group->findChildren<QWidget*>())
        if (w != ui->EditBancosCuenta && w != ui->EditBancosConceptos && w != ui->LabelBancosCuenta &&
            w != ui->LabelBancosConceptos)
          w->setVisible(false);
  }
}

void TQuenzCuentasContablesForm::ChooserClick(int Tag) {
  QLineEdit* edit = EditOfTag(Tag);
  if (edit == nullptr) return;
  if (Tag < 5) {
    const std::string code = ElegirCuenta(this, true);
    if (code.empty()) return;
    edit->setText(QAccountText(code));
    // The bank account also becomes the debit account while that field is empty; a debit account
    // already entered is kept.
    if (Tag == 0 && !SoloCuentas && ui->EditDebitoCuenta->text().isEmpty())
      ui->EditDebitoCuenta->setText(QAccountText(code));
    return;
  }
  auto concepts = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kBankConceptsWindowClass, this);
  if (!concepts) return;
  concepts.Window->SetHideDetails(true);
  concepts.Window->OpenInquiry(true, "");
  // The key is copied out before the inquiry is closed. An empty key leaves the field as it was.
  const std::string chosen = concepts.Window->ChosenKey();
  concepts.Window->CloseInquiry();
  if (!chosen.empty()) edit->setText(QAccountText(chosen));
}

bool TQuenzCuentasContablesForm::eventFilter(QObject* watched, QEvent* event) {
  // The window sees the events of every window of the program (TForm):
  // Backspace clears only its own fields.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    // Fields of a read-only group are disabled through their parent, so they fail isEnabled() and
    // keep their text.
    for (int tag = 0; tag < 10; ++tag)
      if (QLineEdit* edit = EditOfTag(tag); edit == watched && edit->isEnabled()) {
        edit->clear();
        return true;
      }
  }
  return TEForm::eventFilter(watched, event);
}

}  // namespace tarvel::maintenance

#include "moc_QuenzCuentasContablesForm.cpp"
