/*
 * Moves policy settings between TSalesSettings and the widgets and turns clicks into the owner's
 * callbacks. ShowSettings fills the panel, the widgets alone hold the values while the user edits,
 * and ReadSettings collects them again. Constructors, Clear, ShowSettings and ReadSettings run the
 * base frame's part first and then add their own. A changed list item runs OnStore; the accept
 * button runs OnStore and then OnAccept. ShowOptionalBoxes fits the panel to one transaction and
 * lays its boxes out again.
 */
#include "app/config/ui/PolicyFrames.h"

#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPort>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>

#include "app/shell/ui/HandlerGuard.h"
#include "ui_FrameConfigApartados.h"
#include "ui_PolicyFrame.h"
#include "ui_PolicyFrameVentas.h"

namespace tarvel::config {

// One changeable instance shared by all frames. B_AbrirClick reads it at the click, so a new
// device name counts from the next test on.
TDrawerPorts& DrawerPorts() {
  static TDrawerPorts ports;
  return ports;
}

QString CurrencyText(Currency Value) { return QString::number(static_cast<double>(Value) / kCurrencyScale, 'f', 2); }

Currency CurrencyOfText(const QString& Text) {
  QString t = Text.trimmed();
  // Both separators are accepted: "12,5" and "12.5" read as 12.5. The scaled value is rounded, not
  // cut, because a double product can fall just below the whole number meant.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  return ok ? static_cast<Currency>(std::llround(v * kCurrencyScale)) : 0;
}

// ---- TFrameConfigSpecial ----------------------------------------------------------------------

TFrameConfigSpecial::TFrameConfigSpecial(QWidget* parent, const QString& Name)
    : QWidget(parent), FResource(std::make_unique<Ui::TFrameConfigSpecial>()) {
  FResource->setupUi(this);
  setObjectName(Name);
  connect(FResource->ListSpecial, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    // OnStore is tested when the signal comes, so the owner may set it after construction.
    if (OnStore) shell::RunHandler(OnStore);
  });
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TFrameConfigSpecial::~TFrameConfigSpecial() = default;

void TFrameConfigSpecial::Clear() {
  QListWidget* list = FResource->ListSpecial;
  // Without the blocker each item that loses its check would raise itemChanged and store a
  // half-cleared slot.
  const QSignalBlocker block(list);
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
}

QListWidget* TFrameConfigSpecial::PolicyList() const { return FResource->ListSpecial; }

// Follows the real state on screen: isVisible is false while a parent is hidden, even after
// SetPanelVisible(true).
bool TFrameConfigSpecial::PanelVisible() const { return FResource->ScrollBox1->isVisible(); }

void TFrameConfigSpecial::SetPanelVisible(bool Visible) { FResource->ScrollBox1->setVisible(Visible); }

QScrollArea* TFrameConfigSpecial::ScrollBox() const { return FResource->ScrollBox1; }

QFrame* TFrameConfigSpecial::Splitter() const { return FResource->Splitter1; }

// ---- TFrameConfigSpecialVentas ----------------------------------------------------------------

TFrameConfigSpecialVentas::TFrameConfigSpecialVentas(QWidget* parent, const QString& Name)
    : TFrameConfigSpecial(parent, Name), FPanel(std::make_unique<Ui::TFrameConfigSpecialVentas>()) {
  Panel1 = new QWidget;
  FPanel->setupUi(Panel1);
  // The scroll box becomes the owner of Panel1, which was created without a parent.
  ScrollBox()->setWidget(Panel1);
  const Ui::TFrameConfigSpecialVentas& r = *FPanel;
  Splitter()->setVisible(true);
  for (QToolButton* b : {r.InfoDepositos006, r.InfoVendedor006, r.InfoClientes006})
    connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler([&] { InfoDepositos006Click(ui::TagOf(b)); }); });
  // One change of choice raises toggled twice, for the button going off and the one going on. The
  // handler only reads the present state, so running it twice gives the same result.
  for (QRadioButton* b : DrawerRadios())
    connect(b, &QRadioButton::toggled, this, [this] { GroupGavetaClick(); });
  connect(r.B_Abrir, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AbrirClick(); }); });
  connect(r.B_AceptarSpecial001, &QPushButton::clicked, this, [this] {
    // Storing comes first, so OnAccept finds the slot already stored.
    if (OnStore) shell::RunHandler(OnStore);
    if (OnAccept) OnAccept();
  });
  // Due days, minimum stock and maximum items take digits and Backspace only.
  for (QSpinBox* s : {r.Edit_DiasVencimiento, r.Edit_ExMinima, r.Edit_MaxItems}) s->installEventFilter(this);
  // During construction virtual calls stop at this class, so a TFrameConfigApartados gets only the
  // sales defaults here and sets its own box in its own constructor.
  Clear();
}

TFrameConfigSpecialVentas::~TFrameConfigSpecialVentas() = default;

bool TFrameConfigSpecialVentas::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const QString text = k->text();
    // Returning true swallows the key. "-" or "a" is dropped; "7" passes, and so do arrows (no
    // text) and Enter or Tab (not printable).
    if (!text.isEmpty() && k->key() != Qt::Key_Backspace && !text.at(0).isDigit() && text.at(0).isPrint()) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFrameConfigSpecialVentas::Clear() {
  TFrameConfigSpecial::Clear();
  // Virtual: once a lay-away frame is fully built, this call reaches its ShowSettings and resets
  // the panel's extra box too.
  ShowSettings(TSalesSettings{});
}

void TFrameConfigSpecialVentas::ShowSettings(const TSalesSettings& s) {
  FPanel->EditDescuento->SetInitText(s.PartialDiscount);
  FPanel->EditDescuentoGlobal->SetInitText(s.GlobalDiscount);
  FPanel->Edit_DepositoDefecto->setText(QString::fromStdString(s.Warehouse));
  FPanel->Edit_VendedorDefecto->setText(QString::fromStdString(s.Seller));
  FPanel->Edit_ClienteDefecto->setText(QString::fromStdString(s.Client));
  // A spin box clamps to its range, so a value outside it comes back from ReadSettings as the
  // nearest limit.
  FPanel->Edit_DiasVencimiento->setValue(s.DueDays);
  FPanel->Edit_ExMinima->setValue(s.MinimumStock);
  // Derived from the stock figure: 5 checks the box, 0 clears it.
  FPanel->CheckExMinima->setChecked(s.MinimumStock > 0);
  FPanel->Edit_MaxItems->setValue(s.MaxItems);
  FPanel->CheckCambioDeposito->setChecked(s.ChangeWarehouse);
  FPanel->CheckCambioVendedor->setChecked(s.ChangeSeller);
  FPanel->CheckCambioCliente->setChecked(s.ChangeClient);
  FPanel->CheckCredito->setChecked(s.Credit);
  FPanel->CheckAjustarPrecios->setChecked(s.AdjustPrices);
  FPanel->CheckFinanciamiento->setChecked(s.Financing);
  FPanel->CheckPlantillas->setChecked(s.Templates);
  FPanel->CheckResumen->setChecked(s.Summary);
  FPanel->CheckNotaCredito->setChecked(s.CreditNote);
  FPanel->CheckCargosAutomaticos->setChecked(s.AutoCharges);
  FPanel->CheckSaldoMoneda->setChecked(s.ClientCurrency);
  FPanel->CheckNuevaFormaPago->setChecked(s.NewPaymentWindow);
  FPanel->CheckGestionCambio->setChecked(s.ChangeHandling);
  for (int i = 0; i < 6; ++i) PaymentBoxes()[i]->setChecked(s.PaymentForms[i]);
  // The index is checked before it is used on the array. A port outside 0 to 3 selects the last
  // choice; a display outside 0 to 2, below, selects the first.
  DrawerRadios()[s.DrawerPort >= 0 && s.DrawerPort <= 3 ? s.DrawerPort : 3]->setChecked(true);
  FPanel->CheckCtrlA->setChecked(s.DrawerCtrlA);
  DisplayRadios()[s.Display >= 0 && s.Display <= 2 ? s.Display : 0]->setChecked(true);
  // Needed because checking a radio button that is already checked raises no toggled signal.
  GroupGavetaClick();
}

// Overwrites only the fields this panel shows and leaves the others in s as they were; the
// lay-away frame adds its own after calling this. A new setting needs a line both here and in
// ShowSettings.
void TFrameConfigSpecialVentas::ReadSettings(TSalesSettings& s) const {
  s.PartialDiscount = FPanel->EditDescuento->InitText();
  s.GlobalDiscount = FPanel->EditDescuentoGlobal->InitText();
  s.Warehouse = FPanel->Edit_DepositoDefecto->text().toStdString();
  s.Seller = FPanel->Edit_VendedorDefecto->text().toStdString();
  s.Client = FPanel->Edit_ClienteDefecto->text().toStdString();
  s.DueDays = FPanel->Edit_DiasVencimiento->value();
  s.MinimumStock = FPanel->Edit_ExMinima->value();
  s.MaxItems = FPanel->Edit_MaxItems->value();
  s.ChangeWarehouse = FPanel->CheckCambioDeposito->isChecked();
  s.ChangeSeller = FPanel->CheckCambioVendedor->isChecked();
  s.ChangeClient = FPanel->CheckCambioCliente->isChecked();
  s.Credit = FPanel->CheckCredito->isChecked();
  s.AdjustPrices = FPanel->CheckAjustarPrecios->isChecked();
  s.Financing = FPanel->CheckFinanciamiento->isChecked();
  s.Templates = FPanel->CheckPlantillas->isChecked();
  s.Summary = FPanel->CheckResumen->isChecked();
  s.CreditNote = FPanel->CheckNotaCredito->isChecked();
  s.AutoCharges = FPanel->CheckCargosAutomaticos->isChecked();
  s.ClientCurrency = FPanel->CheckSaldoMoneda->isChecked();
  s.NewPaymentWindow = FPanel->CheckNuevaFormaPago->isChecked();
  s.ChangeHandling = FPanel->CheckGestionCambio->isChecked();
  for (int i = 0; i < 6; ++i) s.PaymentForms[i] = PaymentBoxes()[i]->isChecked();
  // Stands when no button is checked, the same fallback as in ShowSettings.
  s.DrawerPort = 3;
  for (int i = 0; i < 4; ++i)
    if (DrawerRadios()[i]->isChecked()) s.DrawerPort = i;
  s.DrawerCtrlA = FPanel->CheckCtrlA->isChecked();
  s.Display = 0;
  for (int i = 0; i < 3; ++i)
    if (DisplayRadios()[i]->isChecked()) s.Display = i;
}

void TFrameConfigSpecialVentas::ShowOptionalBoxes(int Slot) {
  // Invoices show the last four, sales returns the credit note and the
  // last three, lay-aways the last two.
  const bool invoices = Slot == 5, returns = Slot == 6, layAways = Slot == 9;
  FPanel->CheckNotaCredito->setVisible(returns);
  FPanel->CheckCargosAutomaticos->setVisible(invoices);
  FPanel->CheckSaldoMoneda->setVisible(invoices || returns);
  FPanel->CheckNuevaFormaPago->setVisible(invoices || returns || layAways);
  FPanel->CheckGestionCambio->setVisible(invoices || returns || layAways);
  // Must follow the visibility changes, as the layout skips hidden boxes.
  Panel1Resize();
}

void TFrameConfigSpecialVentas::InfoDepositos006Click(int Tag) {
  if (!OnPicker) return;
  const std::string text = OnPicker(Tag);
  // A cancelled pick keeps the text already in the edit.
  if (text.empty()) return;
  QLineEdit* edit = Tag == 0   ? FPanel->Edit_DepositoDefecto
                    : Tag == 1 ? FPanel->Edit_VendedorDefecto
                               : FPanel->Edit_ClienteDefecto;
  edit->setText(QString::fromStdString(text));
}

void TFrameConfigSpecialVentas::GroupGavetaClick() { FPanel->B_Abrir->setEnabled(!DrawerRadios()[3]->isChecked()); }

void TFrameConfigSpecialVentas::B_AbrirClick() {
  int choice = -1;
  if (DrawerRadios()[0]->isChecked()) choice = 0;
  if (DrawerRadios()[1]->isChecked()) choice = 1;
  // Choices 2 and 3 name no serial device, so the test ends here.
  if (choice < 0) return;
  const QString device = QString::fromStdString(choice == 0 ? DrawerPorts().COM1 : DrawerPorts().COM2);
  // Each round opens the port afresh, so a failed first attempt still leaves a second one.
  for (int round = 0; round < 2; ++round) {
    try {
      QSerialPort port(device);
      if (!port.open(QIODevice::WriteOnly)) continue;
      // The port's output buffer has room for the five characters when
      // nothing is waiting in it.
      if (port.bytesToWrite() == 0) {
        port.write("AAAAA", 5);
        // The write is only buffered, and no event loop runs here to send it. The wait pushes it
        // out, blocking for at most a second per round.
        port.waitForBytesWritten(1000);
        port.flush();
      }
      port.close();
    } catch (...) {
      // Errors of the test are ignored.
    }
  }
}

void TFrameConfigSpecialVentas::Panel1Resize() {
  // A panel 400 wide gives 340 - 140 = 200 for the edits. At 259 the result is 80 and the edits
  // keep their size; 260 gives 81 and resizes them.
  const int width = static_cast<int>(Panel1->width() * 0.85) - 120 - 20;
  for (QLineEdit* e : {FPanel->Edit_DepositoDefecto, FPanel->Edit_VendedorDefecto, FPanel->Edit_ClienteDefecto})
    if (width > 80) e->resize(width, e->height());
  // Stacking starts below the credit note's place, whether that box is shown or not. Each visible
  // box takes the next free row, so with CheckSaldoMoneda hidden CheckNuevaFormaPago moves up into
  // its place. isVisibleTo also works while the panel itself is off screen.
  int y = FPanel->CheckNotaCredito->y() + FPanel->CheckNotaCredito->height() + 8;
  for (QCheckBox* c : {FPanel->CheckSaldoMoneda, FPanel->CheckNuevaFormaPago, FPanel->CheckGestionCambio})
    if (c->isVisibleTo(Panel1)) {
      c->move(c->x(), y);
      y += c->height() + 8;
    }
}

std::array<QCheckBox*, 6> TFrameConfigSpecialVentas::PaymentBoxes() const {
  const Ui::TFrameConfigSpecialVentas& r = *FPanel;
  // The position is the index into PaymentForms, so the order must not change.
  return {r.CheckPago0, r.CheckPago1, r.CheckPago2, r.CheckPago3, r.CheckPago4, r.CheckPago5};
}

std::array<QRadioButton*, 4> TFrameConfigSpecialVentas::DrawerRadios() const {
  const Ui::TFrameConfigSpecialVentas& r = *FPanel;
  // The position is the stored DrawerPort: 0 and 1 are the serial ports, 3 disables the test
  // button.
  return {r.RadioGaveta0, r.RadioGaveta1, r.RadioGaveta2, r.RadioGaveta3};
}

std::array<QRadioButton*, 3> TFrameConfigSpecialVentas::DisplayRadios() const {
  const Ui::TFrameConfigSpecialVentas& r = *FPanel;
  return {r.RadioVisor0, r.RadioVisor1, r.RadioVisor2};
}

QPoint TFrameConfigSpecialVentas::AcceptPos() const { return FPanel->B_AceptarSpecial001->pos(); }

void TFrameConfigSpecialVentas::CentreAccept(QWidget* Window) {
  QPushButton* accept = FPanel->B_AceptarSpecial001;
  // Window must be an ancestor of the button's parent for mapFrom. If the middle maps to 300 and
  // the button is 90 wide, it moves to 255. Take AcceptPos beforehand to be able to move it back.
  const int centre = accept->parentWidget()->mapFrom(Window, QPoint(Window->width() / 2, 0)).x();
  accept->move(centre - accept->width() / 2, accept->y());
}

void TFrameConfigSpecialVentas::MoveAccept(const QPoint& At) { FPanel->B_AceptarSpecial001->move(At); }

void TFrameConfigSpecialVentas::FocusFirstBox() { FPanel->EditDescuento->setFocus(); }

// ---- TFrameConfigApartados --------------------------------------------------------------------

TFrameConfigApartados::TFrameConfigApartados(QWidget* parent, const QString& Name)
    : TFrameConfigSpecialVentas(parent, Name), FExtra(std::make_unique<Ui::TFrameConfigApartados>()) {
  auto* extra = new QWidget(Panel());
  FExtra->setupUi(extra);
  // Placed before the panel grows: with a panel 500 high and an extra part of 60, the part sits at
  // 500 and the panel becomes 560, which the scroll box can then reach.
  extra->move(0, Panel()->height());
  Panel()->resize(Panel()->width(), Panel()->height() + extra->height());
  FExtra->EditApartado->setText(CurrencyText(0));
}

TFrameConfigApartados::~TFrameConfigApartados() = default;

void TFrameConfigApartados::Clear() {
  TFrameConfigSpecialVentas::Clear();
  // The minimum ends at zero whatever the default settings just shown contain.
  if (FExtra->EditApartado) FExtra->EditApartado->setText(CurrencyText(0));
}

void TFrameConfigApartados::ShowSettings(const TSalesSettings& s) {
  TFrameConfigSpecialVentas::ShowSettings(s);
  if (FExtra->EditApartado) FExtra->EditApartado->setText(CurrencyText(s.LayAwayMinimum));
}

void TFrameConfigApartados::ReadSettings(TSalesSettings& s) const {
  TFrameConfigSpecialVentas::ReadSettings(s);
  // Text that is no number is stored as 0.
  s.LayAwayMinimum = CurrencyOfText(FExtra->EditApartado->text());
}

void TFrameConfigApartados::FocusFirstBox() { FExtra->EditApartado->setFocus(); }

}  // namespace tarvel::config

#include "moc_PolicyFrames.cpp"
