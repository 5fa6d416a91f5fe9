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

TDrawerPorts& DrawerPorts() {
  static TDrawerPorts ports;
  return ports;
}

QString CurrencyText(Currency Value) { return QString::number(static_cast<double>(Value) / kCurrencyScale, 'f', 2); }

Currency CurrencyOfText(const QString& Text) {
  QString t = Text.trimmed();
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
  ListSpecial = FResource->ListSpecial;
  Splitter1 = FResource->Splitter1;
  ScrollBox1 = FResource->ScrollBox1;
  StatusBar1 = FResource->StatusBar1;
  connect(ListSpecial, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (OnStore) shell::RunHandler(OnStore);
  });
}

TFrameConfigSpecial::~TFrameConfigSpecial() = default;

void TFrameConfigSpecial::Clear() {
  const QSignalBlocker block(ListSpecial);
  for (int i = 0; i < ListSpecial->count(); ++i) ListSpecial->item(i)->setCheckState(Qt::Unchecked);
}

// ---- TFrameConfigSpecialVentas ----------------------------------------------------------------

TFrameConfigSpecialVentas::TFrameConfigSpecialVentas(QWidget* parent, const QString& Name)
    : TFrameConfigSpecial(parent, Name), FPanel(std::make_unique<Ui::TFrameConfigSpecialVentas>()) {
  Panel1 = new QWidget;
  FPanel->setupUi(Panel1);
  ScrollBox1->setWidget(Panel1);
  Ui::TFrameConfigSpecialVentas& r = *FPanel;
  EditDescuento = r.EditDescuento;
  EditDescuentoGlobal = r.EditDescuentoGlobal;
  Edit_DepositoDefecto = r.Edit_DepositoDefecto;
  Edit_VendedorDefecto = r.Edit_VendedorDefecto;
  Edit_ClienteDefecto = r.Edit_ClienteDefecto;
  InfoDepositos006 = r.InfoDepositos006;
  InfoVendedor006 = r.InfoVendedor006;
  InfoClientes006 = r.InfoClientes006;
  Edit_DiasVencimiento = r.Edit_DiasVencimiento;
  Edit_ExMinima = r.Edit_ExMinima;
  Edit_MaxItems = r.Edit_MaxItems;
  CheckExMinima = r.CheckExMinima;
  CheckCambioDeposito = r.CheckCambioDeposito;
  CheckCambioVendedor = r.CheckCambioVendedor;
  CheckCambioCliente = r.CheckCambioCliente;
  CheckCredito = r.CheckCredito;
  CheckAjustarPrecios = r.CheckAjustarPrecios;
  CheckFinanciamiento = r.CheckFinanciamiento;
  CheckPlantillas = r.CheckPlantillas;
  CheckResumen = r.CheckResumen;
  CheckNotaCredito = r.CheckNotaCredito;
  CheckCargosAutomaticos = r.CheckCargosAutomaticos;
  CheckSaldoMoneda = r.CheckSaldoMoneda;
  CheckNuevaFormaPago = r.CheckNuevaFormaPago;
  CheckGestionCambio = r.CheckGestionCambio;
  CheckCtrlA = r.CheckCtrlA;
  CheckPago = {r.CheckPago0, r.CheckPago1, r.CheckPago2, r.CheckPago3, r.CheckPago4, r.CheckPago5};
  RadioGaveta = {r.RadioGaveta0, r.RadioGaveta1, r.RadioGaveta2, r.RadioGaveta3};
  RadioVisor = {r.RadioVisor0, r.RadioVisor1, r.RadioVisor2};
  B_Abrir = r.B_Abrir;
  B_AceptarSpecial001 = r.B_AceptarSpecial001;
  Splitter1->setVisible(true);
  for (QToolButton* b : {InfoDepositos006, InfoVendedor006, InfoClientes006})
    connect(b, &QToolButton::clicked, this, [this, b] { shell::RunHandler([&] { InfoDepositos006Click(ui::TagOf(b)); }); });
  for (QRadioButton* b : RadioGaveta)
    connect(b, &QRadioButton::toggled, this, [this] { GroupGavetaClick(); });
  connect(B_Abrir, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AbrirClick(); }); });
  connect(B_AceptarSpecial001, &QPushButton::clicked, this, [this] {
    if (OnStore) shell::RunHandler(OnStore);
  });
  // Due days, minimum stock and maximum items take digits and Backspace only.
  for (QSpinBox* s : {Edit_DiasVencimiento, Edit_ExMinima, Edit_MaxItems}) s->installEventFilter(this);
  Clear();
}

TFrameConfigSpecialVentas::~TFrameConfigSpecialVentas() = default;

bool TFrameConfigSpecialVentas::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const QString text = k->text();
    if (!text.isEmpty() && k->key() != Qt::Key_Backspace && !text.at(0).isDigit() && text.at(0).isPrint()) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFrameConfigSpecialVentas::Clear() {
  TFrameConfigSpecial::Clear();
  ShowSettings(TSalesSettings{});
}

void TFrameConfigSpecialVentas::ShowSettings(const TSalesSettings& s) {
  EditDescuento->SetInitText(s.PartialDiscount);
  EditDescuentoGlobal->SetInitText(s.GlobalDiscount);
  Edit_DepositoDefecto->setText(QString::fromStdString(s.Warehouse));
  Edit_VendedorDefecto->setText(QString::fromStdString(s.Seller));
  Edit_ClienteDefecto->setText(QString::fromStdString(s.Client));
  Edit_DiasVencimiento->setValue(s.DueDays);
  Edit_ExMinima->setValue(s.MinimumStock);
  CheckExMinima->setChecked(s.MinimumStock > 0);
  Edit_MaxItems->setValue(s.MaxItems);
  CheckCambioDeposito->setChecked(s.ChangeWarehouse);
  CheckCambioVendedor->setChecked(s.ChangeSeller);
  CheckCambioCliente->setChecked(s.ChangeClient);
  CheckCredito->setChecked(s.Credit);
  CheckAjustarPrecios->setChecked(s.AdjustPrices);
  CheckFinanciamiento->setChecked(s.Financing);
  CheckPlantillas->setChecked(s.Templates);
  CheckResumen->setChecked(s.Summary);
  CheckNotaCredito->setChecked(s.CreditNote);
  CheckCargosAutomaticos->setChecked(s.AutoCharges);
  CheckSaldoMoneda->setChecked(s.ClientCurrency);
  CheckNuevaFormaPago->setChecked(s.NewPaymentWindow);
  CheckGestionCambio->setChecked(s.ChangeHandling);
  for (int i = 0; i < 6; ++i) CheckPago[i]->setChecked(s.PaymentForms[i]);
  RadioGaveta[s.DrawerPort >= 0 && s.DrawerPort <= 3 ? s.DrawerPort : 3]->setChecked(true);
  CheckCtrlA->setChecked(s.DrawerCtrlA);
  RadioVisor[s.Display >= 0 && s.Display <= 2 ? s.Display : 0]->setChecked(true);
  GroupGavetaClick();
}

void TFrameConfigSpecialVentas::ReadSettings(TSalesSettings& s) const {
  s.PartialDiscount = EditDescuento->InitText();
  s.GlobalDiscount = EditDescuentoGlobal->InitText();
  s.Warehouse = Edit_DepositoDefecto->text().toStdString();
  s.Seller = Edit_VendedorDefecto->text().toStdString();
  s.Client = Edit_ClienteDefecto->text().toStdString();
  s.DueDays = Edit_DiasVencimiento->value();
  s.MinimumStock = Edit_ExMinima->value();
  s.MaxItems = Edit_MaxItems->value();
  s.ChangeWarehouse = CheckCambioDeposito->isChecked();
  s.ChangeSeller = CheckCambioVendedor->isChecked();
  s.ChangeClient = CheckCambioCliente->isChecked();
  s.Credit = CheckCredito->isChecked();
  s.AdjustPrices = CheckAjustarPrecios->isChecked();
  s.Financing = CheckFinanciamiento->isChecked();
  s.Templates = CheckPlantillas->isChecked();
  s.Summary = CheckResumen->isChecked();
  s.CreditNote = CheckNotaCredito->isChecked();
  s.AutoCharges = CheckCargosAutomaticos->isChecked();
  s.ClientCurrency = CheckSaldoMoneda->isChecked();
  s.NewPaymentWindow = CheckNuevaFormaPago->isChecked();
  s.ChangeHandling = CheckGestionCambio->isChecked();
  for (int i = 0; i < 6; ++i) s.PaymentForms[i] = CheckPago[i]->isChecked();
  s.DrawerPort = 3;
  for (int i = 0; i < 4; ++i)
    if (RadioGaveta[i]->isChecked()) s.DrawerPort = i;
  s.DrawerCtrlA = CheckCtrlA->isChecked();
  s.Display = 0;
  for (int i = 0; i < 3; ++i)
    if (RadioVisor[i]->isChecked()) s.Display = i;
}

void TFrameConfigSpecialVentas::ShowOptionalBoxes(int Slot) {
  // Invoices show the last four, sales returns the credit note and the
  // last three, lay-aways the last two.
  const bool invoices = Slot == 5, returns = Slot == 6, layAways = Slot == 9;
  CheckNotaCredito->setVisible(returns);
  CheckCargosAutomaticos->setVisible(invoices);
  CheckSaldoMoneda->setVisible(invoices || returns);
  CheckNuevaFormaPago->setVisible(invoices || returns || layAways);
  CheckGestionCambio->setVisible(invoices || returns || layAways);
  Panel1Resize();
}

void TFrameConfigSpecialVentas::InfoDepositos006Click(int Tag) {
  if (!OnPicker) return;
  const std::string text = OnPicker(Tag);
  if (text.empty()) return;
  QLineEdit* edit = Tag == 0 ? Edit_DepositoDefecto : Tag == 1 ? Edit_VendedorDefecto : Edit_ClienteDefecto;
  edit->setText(QString::fromStdString(text));
}

void TFrameConfigSpecialVentas::GroupGavetaClick() { B_Abrir->setEnabled(!RadioGaveta[3]->isChecked()); }

void TFrameConfigSpecialVentas::B_AbrirClick() {
  int choice = -1;
  if (RadioGaveta[0]->isChecked()) choice = 0;
  if (RadioGaveta[1]->isChecked()) choice = 1;
  if (choice < 0) return;
  const QString device = QString::fromStdString(choice == 0 ? DrawerPorts().COM1 : DrawerPorts().COM2);
  for (int round = 0; round < 2; ++round) {
    try {
      QSerialPort port(device);
      if (!port.open(QIODevice::WriteOnly)) continue;
      // The port's output buffer has room for the five characters when
      // nothing is waiting in it.
      if (port.bytesToWrite() == 0) {
        port.write("AAAAA", 5);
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
  const int width = static_cast<int>(Panel1->width() * 0.85) - 120 - 20;
  for (QLineEdit* e : {Edit_DepositoDefecto, Edit_VendedorDefecto, Edit_ClienteDefecto})
    if (width > 80) e->resize(width, e->height());
  int y = CheckNotaCredito->y() + CheckNotaCredito->height() + 8;
  for (QCheckBox* c : {CheckSaldoMoneda, CheckNuevaFormaPago, CheckGestionCambio})
    if (c->isVisibleTo(Panel1)) {
      c->move(c->x(), y);
      y += c->height() + 8;
    }
}

// ---- TFrameConfigApartados --------------------------------------------------------------------

TFrameConfigApartados::TFrameConfigApartados(QWidget* parent, const QString& Name)
    : TFrameConfigSpecialVentas(parent, Name), FExtra(std::make_unique<Ui::TFrameConfigApartados>()) {
  auto* extra = new QWidget(Panel1);
  FExtra->setupUi(extra);
  extra->move(0, Panel1->height());
  Panel1->resize(Panel1->width(), Panel1->height() + extra->height());
  EditApartado = FExtra->EditApartado;
  EditApartado->setText(CurrencyText(0));
}

TFrameConfigApartados::~TFrameConfigApartados() = default;

void TFrameConfigApartados::Clear() {
  TFrameConfigSpecialVentas::Clear();
  if (EditApartado) EditApartado->setText(CurrencyText(0));
}

void TFrameConfigApartados::ShowSettings(const TSalesSettings& s) {
  TFrameConfigSpecialVentas::ShowSettings(s);
  if (EditApartado) EditApartado->setText(CurrencyText(s.LayAwayMinimum));
}

void TFrameConfigApartados::ReadSettings(TSalesSettings& s) const {
  TFrameConfigSpecialVentas::ReadSettings(s);
  s.LayAwayMinimum = CurrencyOfText(EditApartado->text());
}

}  // namespace tarvel::config

#include "moc_PolicyFrames.cpp"
