/*
 * Shows one client's returned cheques, a summary of that client and a consolidated total over all
 * clients, as three pages of one window. LoadClient must run before the window is shown: it opens
 * the detail table and leaves it on the first cheque, where the load starts. The slow work is
 * started by a timer whose tag selects it: 0 lists the cheques, 1 sums the client's receivables, 2
 * sums everybody's. Those sums walk a table shared with the rest of the program and can be stopped
 * by a key or click, through CheckCancel and eventFilter.
 */
#include "app/records/ui/k7ResumenClientesForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "app/records/core/AccountSummaryRules.h"
#include "app/records/ui/QuenzInfoGroupForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "ui_k7ResumenClientesForm.h"

namespace tarvel::records {

namespace {

// Today as the program keeps it at start-up (the fallback date).
TDateTime FallbackDate() {
  int y = 0, m = 0, d = 0;
  TDateTime date = 0;
  if (shell::TryStrToDate(shell::CommonSettings().FallbackDateText, y, m, d) && TryEncodeDate(y, m, d, date))
    return date;
  // Reached when the settings text isn't a date or names an impossible day. The floor drops the
  // time of day, so 45000.75 becomes 45000 and day counts stay whole.
  return std::floor(Now());
}

std::string DateText(TDateTime Date) { return FormatDateTime(GetFormatSettings().ShortDateFormat, Date); }

// Draws a cheque row: its cells inside the header's sections.
class TChequeDelegate : public QStyledItemDelegate {
 public:
  TChequeDelegate(Tk7ResumenClientesForm* Form, QWidget* List) : QStyledItemDelegate(Form), FForm(Form), FList(List) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    p->setPen(selected ? option.palette.highlightedText().color() : QColor(Qt::black));
    const ui::THeaderControl* header = FForm->HeaderCheques;
    int x = option.rect.left();
    // While the list is disabled it holds only the placeholder row, which is then drawn as empty
    // cells with their column lines.
    const std::vector<std::string> cells =
        FList->isEnabled() ? FForm->CellTexts(index.row()) : std::vector<std::string>();
    for (int s = 0; s < header->SectionCount(); ++s) {
      const int w = header->SectionWidth(s);
      p->drawLine(x + w - 1, option.rect.top(), x + w - 1, option.rect.bottom());
      if (s < static_cast<int>(cells.size())) {
        // Amount and days right-aligned, 4 pixels from the section's edge.
        const bool right = s == 2 || s == 4;
        // For Monto, 100 wide and starting at 75, the cell starts at 77 and is 94 wide, so it ends
        // at 171, 4 pixels before the edge at 175. Left-aligned cells keep 2 pixels on each side.
        const QRect cell(x + 2, option.rect.top(), w - (right ? 6 : 4), option.rect.height());
        p->drawText(cell, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                    QString::fromStdString(cells[s]));
      }
      x += w;
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    return {QStyledItemDelegate::sizeHint(o, i).width(), 18};
  }

 private:
  Tk7ResumenClientesForm* FForm;
  QWidget* FList;  // the cheque list, drawn empty while disabled
};

// Holds the item's index in FNodes. The list sorts its items, so a row number can't be used as
// that index.
constexpr int kNodeRole = Qt::UserRole + 1;

}  // namespace

Tk7ResumenClientesForm::Tk7ResumenClientesForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::Tk7ResumenClientesForm>()) {
  ui->setupUi(this);
  setFixedWidth(650);

  HeaderCheques = new ui::THeaderControl(ui->TabCheques);
  HeaderCheques->setObjectName(QStringLiteral("HeaderCheques"));
  // The order of the sections is also the order of the texts from CellTexts, and the delegate
  // right-aligns sections 2 and 4 by number. Moving a column means changing all three places.
  for (const auto& [text, width] : std::initializer_list<std::pair<const char*, int>>{
           {"Fecha", 75}, {"Documento", 75}, {"Monto", 100}, {"Reposición", 75}, {"Días", 50}, {"Detalle", 250}})
    HeaderCheques->AddSection(QString::fromUtf8(text), width, false);
  HeaderCheques->setGeometry(4, 4, 636, 20);
  ui->ListaCheques->setItemDelegate(new TChequeDelegate(this, ui->ListaCheques));
  // Sorting goes by the item's text. That text is a sort key made from the cheque date and is
  // never drawn, since the delegate paints the cells itself.
  ui->ListaCheques->setSortingEnabled(true);
  ui->ListaCheques->addItem(QString());  // the placeholder row while the list is empty
  ui->ListaCheques->setEnabled(false);

  fcStatusBar1 = new ui::TStatusBar(this);
  fcStatusBar1->setObjectName(QStringLiteral("fcStatusBar1"));
  fcStatusBar1->AddPanel(450);
  fcStatusBar1->AddPanel(50);
  k7Meter = new QProgressBar(fcStatusBar1);
  k7Meter->setObjectName(QStringLiteral("k7Meter"));
  k7Meter->setRange(0, 100);
  k7Meter->setTextVisible(true);
  k7Meter->setFixedWidth(50);
  k7Meter->setVisible(false);
  fcStatusBar1->addPermanentWidget(k7Meter);
  ui->LayoutMain->addWidget(fcStatusBar1);

  PopupMenuList = new QMenu(this);
  PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
  // An entry without text becomes a separator. The number is the tag by which MarcarTodas1Click
  // chooses its action, so it is independent of the position in the menu.
  const std::pair<const char*, int> items[] = {
      {"Marcar Todas", 1}, {"Desmarcar Todas", 0}, {nullptr, 0}, {"Invertir Selección", 2}, {nullptr, 0},
      {"Marcar los repuestos", 3}};
  for (const auto& [text, tag] : items) {
    if (text == nullptr) {
      PopupMenuList->addSeparator();
      continue;
    }
    QAction* a = PopupMenuList->addAction(QString::fromUtf8(text));
    ui::SetTag(a, tag);
    connect(a, &QAction::triggered, this, [this, a] { shell::RunHandler([this, a] { MarcarTodas1Click(a); }); });
  }
  // For a scrolling widget the position comes in viewport coordinates, so it is mapped through the
  // viewport and not through the list.
  connect(ui->ListaCheques, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuList->popup(ui->ListaCheques->viewport()->mapToGlobal(at)); });
  // All four buttons share one handler, which tells them apart by their tags.
  for (QPushButton* b : {ui->B_Borrar010, ui->B_Aceptar001, ui->B_Mas020, ui->B_Consolida026})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Aceptar001Click(b); }); });
  ui->B_Borrar010->setVisible(false);

  TimerLoad = new ui::TTimer(this);
  // The short delay lets the window appear before the first load begins. The timer starts disabled
  // and is enabled once for each piece of work.
  TimerLoad->SetInterval(100);
  TimerLoad->SetEnabled(false);
  TimerLoad->OnTimer = [this] { shell::RunHandler([this] { TimerLoadTimer(); }); };
}

Tk7ResumenClientesForm::~Tk7ResumenClientesForm() { CloseCheques(); }

// The tab bar is hidden because the buttons alone move between pages; the tab's text still serves
// as the window caption.
void Tk7ResumenClientesForm::ShowFirstPage(int Page) {
  ui->MainPage->tabBar()->setVisible(false);
  ui->MainPage->setCurrentIndex(Page);
  SetCaption(ui->MainPage->tabText(Page));
}

// Opens the detail table for one client and returns whether there is anything to show. It is false
// when the table doesn't exist, or when the client has neither a cheque nor a summary record.
bool Tk7ResumenClientesForm::LoadClient(const std::string& Code) {
  FCodigoCliente = Code;
  // Kept as a character because it is inserted directly into the flag text for SetButtons, where
  // it decides whether the summary button shows.
  FResumen = '0';
  FCliente = RegResumenCliente();
  // The main session and database: the company data folder locally, the
  // server's company database remotely.
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  // The window has a table object of its own, so its range and position don't disturb other users
  // of the same data.
  TCheques = std::make_unique<TTarvelTable>(nullptr);
  TCheques->SetName("TCheques");
  TCheques->SetSessionName(sistema->k7SessionComponent->SessionName());
  TCheques->SetDatabaseName(sistema->k7DataBaseI->DatabaseName());
  TCheques->SetTableName("SClientesDetalle" + shell::FolderSettings().ExtensionTabla);
  if (!TCheques->Exists()) return false;
  TCheques->Open();
  // The second key value separates the two kinds of record: 1 is the client's summary, 0 a cheque.
  if (TCheques->FindKey({data::TVariant(Code), data::TVariant(1)})) {
    FResumen = '1';
    ReadSummaryRecord();
  }
  // Both ends of the range are the same key, so only this client's cheques remain and the summary
  // record never appears in the list. The summary has to be read before this.
  TCheques->SetRange({data::TVariant(Code), data::TVariant(0)}, {data::TVariant(Code), data::TVariant(0)});
  TCheques->First();
  return !TCheques->Eof() || FResumen == '1';
}

// Can be called at any time and more than once: it does nothing if the table was never made or is
// already closed.
void Tk7ResumenClientesForm::CloseCheques() {
  if (TCheques && TCheques->Active()) TCheques->Close();
}

// Expects the table to stand on the summary record. The same columns mean something else on a
// cheque: there FCH_FECHA is the cheque's date and FCH_FECHAPAGO its replacement date, while here
// they are the dates of a sale and a payment.
void Tk7ResumenClientesForm::ReadSummaryRecord() {
  auto f = [this](const char* name) { return TCheques->FieldByName(name); };
  FCliente.MaxVenta = f("FCH_MAXVENTA")->AsFloat();
  FCliente.MaxCredito = f("FCH_MAXCREDITO")->AsFloat();
  FCliente.FechaVenta = f("FCH_FECHA")->AsFloat();
  FCliente.MontoVenta = f("FCH_MONTO")->AsFloat();
  FCliente.DocVenta = f("FCH_DOCUMENTO")->AsString();
  FCliente.FechaPago = f("FCH_FECHAPAGO")->AsFloat();
  FCliente.MontoPago = f("FCH_MONTOPAGO")->AsFloat();
  FCliente.DocPago = f("FCH_DOCPAGO")->AsString();
}

void Tk7ResumenClientesForm::FormShow() {
  TEForm::FormShow();
  resize(650, 350);
  // With two decimals configured this gives "%18.2N". FormatAmount trims the padding that the
  // width of 18 adds.
  FAmountFormat = "%18." + std::to_string(shell::CommonSettings().DefaultAmountDecimals) + "N";
  ui->LabelClientes->setText(
      QString::fromStdString("Total " + TQuenzInfoGroupForm::MenuTitle("Menu_Clientes", "C&lientes")));
  ui::SetTag(TimerLoad, 0);
  TimerLoad->SetEnabled(true);
  // A client with a summary record gets "0110", which adds the summary button; without one it is
  // "0100", leaving just the accept button.
  SetButtons(std::string("01") + FResumen + "0");
}

// Each character switches one button, in the order of the array, and a text that is too short
// hides the rest. Visible buttons close up from the left with 2 pixels between them: for "0101"
// the second button takes the first one's place and the fourth follows it directly.
void Tk7ResumenClientesForm::SetButtons(const std::string& Flags) {
  QPushButton* buttons[] = {ui->B_Borrar010, ui->B_Aceptar001, ui->B_Mas020, ui->B_Consolida026};
  int left = ui->B_Borrar010->x();
  for (int i = 0; i < 4; ++i) {
    const bool visible = i < static_cast<int>(Flags.size()) && Flags[i] == '1';
    buttons[i]->setVisible(visible);
    if (!visible) continue;
    buttons[i]->move(left, buttons[i]->y());
    left += buttons[i]->width() + 2;
  }
}

std::string Tk7ResumenClientesForm::FormatAmount(double Value) const {
  // The default covers calls made before FormShow has built the format from the settings.
  const std::string format = FAmountFormat.empty() ? "%18.2N" : FAmountFormat;
  return QString::fromStdString(os::Format(format, {Value})).trimmed().toStdString();
}

void Tk7ResumenClientesForm::SetMeter(int Percent) {
  // Many records can share one percentage, so the bar is touched only when the number changes.
  if (k7Meter->value() != Percent) k7Meter->setValue(Percent);
}

void Tk7ResumenClientesForm::HideMeter() { k7Meter->setVisible(false); }

void Tk7ResumenClientesForm::TimerLoadTimer() {
  // Stopped before the work starts, so each enabling gives exactly one run, even when that run
  // takes longer than the interval.
  TimerLoad->SetEnabled(false);
  switch (ui::TagOf(TimerLoad)) {
    case 0: LoadCheques(); break;
    case 1:
      SumReceivables(FCodigoCliente, FCliente, ui->LabelNeto, ui->LabelAdelanto, ui->LabelSaldo);
      break;
    case 2: {
      // Completed totals are kept between visits to the page, while the number of clients below is
      // refreshed each time. A new sum begins from an empty record because SumReceivables adds to
      // whatever the totals already hold, and the empty code means all clients.
      if (!FConsolidadoShown) {
        FConsolidado = RegResumenCliente();
        SumReceivables({}, FConsolidado, ui->LabelTotalNeto, ui->LabelTotalAdelanto, ui->LabelTotalSaldo);
      }
      TTarvelTable* clients = shell::ClientesFiles()->FC_CLIENTE;
      clients->Refresh();
      ui->LabelTotClientes->setText(QString::number(clients->RecordCount()));
      break;
    }
    default: break;
  }
}

void Tk7ResumenClientesForm::LoadCheques() {
  SetMeter(0);
  k7Meter->setVisible(true);
  const int count = TCheques->RecordCount();
  double total = 0;
  int done = 0;
  // The items and FNodes are emptied together, since each item refers to a node by index.
  ui->ListaCheques->clear();
  FNodes.clear();
  ui->ListaCheques->addItem(QString());  // the placeholder row
  ui->ListaCheques->setEnabled(false);
  // There is no First here: the loop continues from the position and range that LoadClient set.
  for (; !TCheques->Eof(); TCheques->Next()) {
    auto node = std::make_unique<TNodoCheque>();
    node->Fecha = TCheques->FieldByName("FCH_FECHA")->AsFloat();
    node->FechaReposicion = TCheques->FieldByName("FCH_FECHAPAGO")->AsFloat();
    node->Documento = ChequeDocument(TCheques->FieldByName("FCH_ORIGEN")->AsInteger(),
                                     TCheques->FieldByName("FCH_DOCUMENTO")->AsString(),
                                     TCheques->FieldByName("FCH_NOTADEBITO")->AsString());
    node->Monto = TCheques->FieldByName("FCH_MONTO")->AsFloat();
    node->Detalle = TCheques->FieldByName("FCH_DETALLE")->AsString();
    node->Renglon = TCheques->FieldByName("FCH_AUTOINCREMENT")->AsInteger();
    // The first cheque replaces the placeholder and enables the list. With no cheques the list
    // stays disabled with its placeholder row.
    if (FNodes.empty()) {
      ui->ListaCheques->clear();
      ui->ListaCheques->setEnabled(true);
    }
    auto* item = new QListWidgetItem(QString::fromStdString(ChequeSortText(node->Fecha)));
    // The size is read before the node is added, so it is the index the node will get: 0 for the
    // first. The node's amount is likewise read before the move leaves the pointer empty.
    item->setData(kNodeRole, static_cast<int>(FNodes.size()));
    ui->ListaCheques->addItem(item);
    total += node->Monto;
    FNodes.push_back(std::move(node));
    SetMeter(MeterPercent(++done, count));
  }
  // A disabled list still contains the placeholder, which must not be counted as a record.
  const int rows = ui->ListaCheques->isEnabled() ? ui->ListaCheques->count() : 0;
  ui->LabelItems->setText(QString::fromStdString("Registros : " + std::to_string(rows)));
  ui->LabelItems->setVisible(true);
  ui->LabelMonto->setText(QString::fromStdString("Monto     : " + FormatAmount(total)));
  ui->LabelMonto->setVisible(true);
  HideMeter();
}

// Gives the cheque shown at a row, or null for a row outside the list and for the placeholder,
// which carries no index. FNodes keeps ownership, so the pointer is valid only until the next
// load.
TNodoCheque* Tk7ResumenClientesForm::NodeOf(int Row) const {
  const QListWidgetItem* item = ui->ListaCheques->item(Row);
  if (item == nullptr || !item->data(kNodeRole).isValid()) return nullptr;
  const int n = item->data(kNodeRole).toInt();
  return n >= 0 && n < static_cast<int>(FNodes.size()) ? FNodes[n].get() : nullptr;
}

std::vector<std::string> Tk7ResumenClientesForm::CellTexts(int Row) const {
  const TNodoCheque* node = NodeOf(Row);
  if (node == nullptr) return {};
  // A replacement date of 0 means that the cheque hasn't been replaced; its cell stays empty. The
  // current date is passed along for the day count as well.
  const bool replaced = node->FechaReposicion > 0;
  return {DateText(node->Fecha),
          node->Documento,
          FormatAmount(node->Monto),
          replaced ? DateText(node->FechaReposicion) : std::string(),
          std::to_string(ChequeDays(node->Fecha, node->FechaReposicion, FallbackDate())),
          node->Detalle};
}

void Tk7ResumenClientesForm::MarcarTodas1Click(QObject* Sender) {
  const int tag = ui::TagOf(Sender);
  for (int i = 0; i < ui->ListaCheques->count(); ++i) {
    QListWidgetItem* item = ui->ListaCheques->item(i);
    switch (tag) {
      case 0: item->setSelected(false); break;
      case 1: item->setSelected(true); break;
      case 2: item->setSelected(!item->isSelected()); break;
      case 3: {
        const TNodoCheque* node = NodeOf(i);
        // This selects replaced cheques and also deselects all the others, so an earlier selection
        // is not added to.
        item->setSelected(node != nullptr && node->FechaReposicion > 0);
        break;
      }
      default: break;
    }
  }
}

void Tk7ResumenClientesForm::B_Aceptar001Click(QObject* Sender) {
  switch (ui::TagOf(Sender)) {
    case 1: ShowSummaryPage(); break;
    case 2: ShowConsolidatedPage(); break;
    // Tag 10 goes one page back: from the consolidated page to the summary, from there to the
    // cheques, and from the cheques it closes the window. The window's height follows the page.
    case 10:
      if (ui->MainPage->currentWidget() == ui->TabCheques) {
        Close();
      } else if (ui->MainPage->currentWidget() == ui->TabDetalle) {
        resize(650, 350);
        ui->MainPage->setCurrentWidget(ui->TabCheques);
        SetCaption(QStringLiteral("Cheques Devueltos"));
        if (!FCancel) FResumenShown = true;
        ui->LabelItems->setVisible(true);
        ui->LabelMonto->setVisible(true);
        SetButtons(std::string("01") + FResumen + "0");
      } else {
        ui->MainPage->setCurrentWidget(ui->TabDetalle);
        SetCaption(QStringLiteral("Resumen"));
        resize(650, 515);
        // Unless the sum was cancelled, its totals are kept for the next visit. After a cancel the
        // flag stays off, and opening the page again starts a new sum.
        if (!FCancel) FConsolidadoShown = true;
        SetButtons("0101");
      }
      break;
    default: break;
  }
}

void Tk7ResumenClientesForm::ShowSummaryPage() {
  SetButtons("0101");
  ui->LabelItems->setVisible(false);
  ui->LabelMonto->setVisible(false);
  ui->MainPage->setCurrentWidget(ui->TabDetalle);
  SetCaption(QStringLiteral("Resumen"));
  resize(650, 515);
  // On later visits the labels still hold their values, so neither they nor the sum are done
  // again.
  if (FResumenShown) return;
  // Dates and day counts are written only when a date exists, so they are cleared first and stay
  // blank for a date of 0.
  for (QLabel* l : {ui->LabelFechaVta, ui->LabelDiasVta, ui->LabelFechaPago, ui->LabelDiasPago}) l->clear();
  auto amount = [this](QLabel* l, double v) { l->setText(QString::fromStdString(FormatAmount(v))); };
  // The summary record supplies no balance or advances. These three labels show the starting
  // values until the timer's sum replaces them.
  amount(ui->LabelSaldo, FCliente.Saldo);
  amount(ui->LabelAdelanto, FCliente.Adelantos);
  amount(ui->LabelNeto, FCliente.Saldo - FCliente.Adelantos);
  amount(ui->LabelMaxVenta, FCliente.MaxVenta);
  amount(ui->LabelMaxCredito, FCliente.MaxCredito);
  const TDateTime today = FallbackDate();
  if (FCliente.FechaVenta > 0) {
    ui->LabelFechaVta->setText(QString::fromStdString(DateText(FCliente.FechaVenta)));
    ui->LabelDiasVta->setText(QString::fromStdString("Días : " + std::to_string(DaysTo(FCliente.FechaVenta, today))));
  }
  amount(ui->LabelMtoVta, FCliente.MontoVenta);
  ui->LabelDocVta->setText(QString::fromStdString(FCliente.DocVenta));
  if (FCliente.FechaPago > 0) {
    ui->LabelFechaPago->setText(QString::fromStdString(DateText(FCliente.FechaPago)));
    ui->LabelDiasPago->setText(QString::fromStdString("Días : " + std::to_string(DaysTo(FCliente.FechaPago, today))));
  }
  amount(ui->LabelMtoPago, FCliente.MontoPago);
  ui->LabelDocPago->setText(QString::fromStdString(FCliente.DocPago));
  ui::SetTag(TimerLoad, 1);
  TimerLoad->SetEnabled(true);
}

void Tk7ResumenClientesForm::ShowConsolidatedPage() {
  SetButtons("0100");
  ui->MainPage->setCurrentWidget(ui->TabConsolida);
  SetCaption(QStringLiteral("Consolidado"));
  resize(650, 350);
  ui::SetTag(TimerLoad, 2);
  TimerLoad->SetEnabled(true);
}

// Adds the pending amounts of one client, or of all when Code is empty, to Totals and shows the
// result. For example, balances of 300 and 200 with an advance of 120 give a balance of 500,
// advances of 120 and a net of 380.
void Tk7ResumenClientesForm::SumReceivables(const std::string& Code, RegResumenCliente& Totals, QLabel* Net,
                                            QLabel* Advances, QLabel* Balance) {
  SetMeter(0);
  k7Meter->setVisible(true);
  TTarvelTable* receivables = shell::ClientesFiles()->FCC_CLIENTE;
  receivables->Refresh();
  // The table belongs to the clients module, so the index in use is noted before it is changed and
  // is restored at the end.
  const std::string index = receivables->IndexName();
  receivables->SetIndexName("");
  FCancel = false;
  FSummed = 0;
  // Its destructor runs however the function ends: after the last record, on a cancel or through
  // an exception. It refers to Totals instead of copying them, so the labels show what was summed
  // up to that point. It must be declared before the range is set, or a failure there would leave
  // the shared table altered.
  struct TAtEnd {
    Tk7ResumenClientesForm* Form;
    TTarvelTable* Table;
    std::string Index;
    RegResumenCliente& Totals;
    QLabel *Net, *Advances, *Balance;
    ~TAtEnd() {
      // An exception leaving a destructor while another is being handled would end the program, so
      // a failed restore is swallowed and the labels are still written.
      try {
        Table->CancelRange();
        Table->SetIndexName(Index);
      } catch (...) {
      }
      Form->HideMeter();
      Balance->setText(QString::fromStdString(Form->FormatAmount(Totals.Saldo)));
      Advances->setText(QString::fromStdString(Form->FormatAmount(Totals.Adelantos)));
      Net->setText(QString::fromStdString(Form->FormatAmount(Totals.Saldo - Totals.Adelantos)));
    }
  } atEnd{this, receivables, index, Totals, Net, Advances, Balance};
  if (!Code.empty()) receivables->SetRange({data::TVariant(Code)}, {data::TVariant(Code)});
  const int count = receivables->RecordCount();
  // The field objects always read the current record, so they are looked up once and not again for
  // every row.
  data::TField* type = receivables->FieldByName("FCC_TIPOTRANSACCION");
  data::TField* pending = receivables->FieldByName("FCC_SALDODOCUMENTO");
  for (receivables->First(); !receivables->Eof() && !FCancel; receivables->Next()) {
    switch (ReceivableBucket(type->AsInteger())) {
      case TReceivableBucket::Balance: Totals.Saldo += pending->AsFloat(); break;
      case TReceivableBucket::Advances: Totals.Adelantos += pending->AsFloat(); break;
      case TReceivableBucket::None: break;
    }
    // Counted before CheckCancel is called, which relies on the first record having the number 1.
    SetMeter(MeterPercent(++FSummed, count));
    CheckCancel();
  }
}

void Tk7ResumenClientesForm::CheckCancel() {
  // Looking at the window's queue costs more than a record: it is looked
  // at on the first record and then every 50 ms.
  using Clock = std::chrono::steady_clock;
  // The time is kept from one sum to the next. An old value does no harm, because the first record
  // of a sum is checked regardless of it.
  static Clock::time_point last;
  const Clock::time_point now = Clock::now();
  // A record reached 10 ms after the last check returns here; one reached after 60 ms goes on to
  // look at the queue.
  if (FSummed > 1 && now - last < std::chrono::milliseconds(50)) return;
  last = now;
  FInputSeen = false;
  // eventFilter sees every event of the application for the window's
  // whole life (TForm): FWatchingInput alone turns the watch on. Taking the
  // window off the application's filters afterwards would leave its keys
  // unhandled from then on.
  FWatchingInput = true;
  // Delivers the waiting events, so the window repaints and eventFilter sees any key or click.
  // Socket notifications are held back until the sum is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  FWatchingInput = false;
  if (!FInputSeen) return;
  // The input alone doesn't stop the sum. Only a Yes sets FCancel, which ends the loop in
  // SumReceivables after the current record; any other answer lets it continue.
  if (ui::MessageDlg(std::string("Cancelar operación. Confirme su selección ?"), ui::TMsgDlgType::mtConfirmation,
                     ui::mbYes | ui::mbNo) == ui::mrYes)
    FCancel = true;
}

bool Tk7ResumenClientesForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (FWatchingInput) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    // Only input for this window or a widget inside it counts; events of other windows and of
    // objects that aren't widgets pass on as usual.
    const bool mine = widget != nullptr && (widget == this || isAncestorOf(widget));
    const bool key = Event->type() == QEvent::KeyPress;
    const bool click = Event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
    if (mine && (key || click)) {
      FInputSeen = true;
      // Returning true also keeps the input from its target, so a click on a button during a sum
      // asks about cancelling and doesn't change the page.
      return true;  // taken off the queue
    }
  }
  return TEForm::eventFilter(Watched, Event);
}

}  // namespace tarvel::records

#include "moc_k7ResumenClientesForm.cpp"
