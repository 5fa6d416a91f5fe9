/*
 * Shows one voided document from the voiding archive: its labels, its item lines, its payments and
 * the reason. A number typed in the field or a document chosen in the picker leads to Mostrar,
 * which loads the document into FShown and fills the controls; DrawItem then paints both lists
 * straight from FShown, so the rows and FShown must change together. While the window is shown,
 * the shared history folder setting points at the archive, and closing or destroying the window
 * points it back at the data folder. SetKind has to run before the window is shown, because
 * FormShow picks the captions by FKind.
 */
#include "app/maintenance/ui/QuenzConsultarAnulacionForm.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <optional>

#include "app/maintenance/core/DocumentVoiding.h"
#include "app/maintenance/core/VoidedInquiry.h"
#include "app/maintenance/ui/VoidingPicker.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/OperationWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/HeaderControl.h"
#include "platform/ui/ListControls.h"
#include "ui_QuenzConsultarAnulacionForm.h"

namespace tarvel::maintenance {

namespace {

// Column widths as fractions of the header's width, in section order. FormResize cuts each to
// whole pixels: a payment header 1000 wide gives 257, 171, 257 and 312, which is 997 and so still
// fits.
const double kPaymentShares[] = {0.2577, 0.1718, 0.2577, 0.3127};
const double kItemShares[] = {0.1718, 0.3437, 0.1117, 0.1718, 0.1753};

QString InquiryText(const std::string& Text) { return QString::fromStdString(Text); }

// A number as the lists write it: "%18.0N" for 0, else "%18.2N", trimmed.
QString InquiryNumber(double Value) { return InquiryText(VoidedAmountText(Value, Value == 0 ? 0 : 2)); }

}  // namespace

TQuenzConsultarAnulacionForm::TQuenzConsultarAnulacionForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::QuenzConsultarAnulacionForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  // The order matters beyond this loop: Mostrar writes Labels[i] from entry i of the loaded
  // document, and FormResize right-aligns entries 7 to 13.
  QLabel* labels[14] = {ui->Label1, ui->Label2, ui->Label3,  ui->Label4,  ui->Label5,  ui->Label6,  ui->Label7,
                        ui->Label8, ui->Label9, ui->Label10, ui->Label11, ui->Label12, ui->Label13, ui->Label14};
  for (int i = 0; i < 14; ++i) Labels[i] = labels[i];
  for (const char* t : {"Código", "Descripción", "Cantidad", "Precio C/Impuesto", "Total"})
    ui->HeaderItems->AddSection(QString::fromUtf8(t), 100, false);
  for (const char* t : {"Tipo", "Banco", "Detalle", "Monto"})
    ui->HeaderPago->AddSection(QString::fromUtf8(t), 100, false);
  LayOutVoidingKindRadio(*ui->RadioTipo);
  for (ui::TOwnerDrawList* list : {ui->ItemList, ui->ListaPagos})
    list->OnDrawItem = [this, list](QPainter& p, int i, const QRect& r, bool s) { DrawItem(*list, p, i, r, s); };

  // Qt emits editingFinished on Enter as well as on loss of focus, so the same number can arrive
  // twice; EditDocumentoExit drops the repeat by comparing with FShownNumber.
  connect(ui->EditDocumento, &QLineEdit::editingFinished, this,
          [this] { shell::RunHandler([this] { EditDocumentoExit(); }); });
  // Typing drops the document on show at once, so the window never pairs a half-typed number with
  // old data. textEdited comes only from the user's typing, so the setText calls in this class
  // don't run this handler.
  connect(ui->EditDocumento, &QLineEdit::textEdited, this, [this](const QString&) {
    const QString keep = ui->EditDocumento->text();
    LimpiarConsulta();
    ui->EditDocumento->setText(keep);
  });
  ConnectRadio();
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
  connect(ui->DetalleOperaciones006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { DetalleOperaciones006Click(); }); });
  connect(ui->B_Salir016, &QPushButton::clicked, this, [this] { Close(); });
}

// Covers a window destroyed without FormClose; after a normal close the flag is already down and
// nothing happens.
TQuenzConsultarAnulacionForm::~TQuenzConsultarAnulacionForm() { RestoreHistoryFolder(); }

// Can be called repeatedly: the old connections to this window are removed first, so a button
// never runs the handler twice. A change of choice toggles two buttons, one off and one on, and
// only the one going on is acted upon.
void TQuenzConsultarAnulacionForm::ConnectRadio() {
  for (QObject* child : ui->RadioTipo->children())
    if (auto* b = qobject_cast<QAbstractButton*>(child)) {
      b->disconnect(this);
      connect(b, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) shell::RunHandler([this] { RadioTipoClick(); });
      });
    }
}

// The Tag follows the kind: 0 gives 131 and 1 gives 130.
void TQuenzConsultarAnulacionForm::SetKind(int Kind) {
  FKind = Kind;
  SetTag(131 - Kind);
}

void TQuenzConsultarAnulacionForm::SetItemsHeaderTitle(int Section, const std::string& Title) {
  ui->HeaderItems->SetSectionText(Section, InquiryText(Title));
}

void TQuenzConsultarAnulacionForm::FormCreate() {
  shell::TEForm::FormCreate();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->geometry();
    resize(static_cast<int>(r.width() * 0.95), static_cast<int>(r.height() * 0.95));
  }
}

// Redirects the history folder for the whole program, not just this window. FFolderChanged is
// raised before the archive is prepared, so the folder is still put back if that step throws.
void TQuenzConsultarAnulacionForm::FormShow() {
  shell::TEForm::FormShow();
  auto& f = shell::FolderSettings();
  f.DirectorioTablasHistoria = f.DirectorioDatos + f.DirectorioAnulaciones;
  FFolderChanged = true;
  PrepareVoidArchive();
  LimpiarConsulta();
  const QStringList captions = FKind == 0 ? QStringList{QStringLiteral("Compras "), QStringLiteral("Devolución de Compras ")}
                                          : QStringList{QStringLiteral("Facturas "), QStringLiteral("Devoluciones ")};
  // Replaced only when they differ, so showing the window again for the same kind keeps the user's
  // choice. The buttons are wired again after SetItems, for those present from then on.
  if (ui->RadioTipo->Items() != captions) {
    ui->RadioTipo->SetItems(captions);
    ui->RadioTipo->SetItemIndex(0);
    ConnectRadio();
  }
  FormResize();
}

void TQuenzConsultarAnulacionForm::FormClose(ui::TCloseAction& Action) {
  RestoreHistoryFolder();
  shell::TEForm::FormClose(Action);
}

// Puts back the data folder itself, not a remembered earlier value. The flag limits this to once
// per showing, so a late destructor call can't overwrite a folder set by other code since.
void TQuenzConsultarAnulacionForm::RestoreHistoryFolder() {
  if (!FFolderChanged) return;
  shell::FolderSettings().DirectorioTablasHistoria = shell::FolderSettings().DirectorioDatos;
  FFolderChanged = false;
}

void TQuenzConsultarAnulacionForm::resizeEvent(QResizeEvent* Event) {
  shell::TEForm::resizeEvent(Event);
  FormResize();
}

void TQuenzConsultarAnulacionForm::FormResize() {
  // make_unique zeroes the Ui pointers, so a resize that arrives before setupUi has created the
  // group ends here.
  if (ui->GroupDatos == nullptr) return;
  // The top panel, which holds the group and the choice, takes the
  // window's width.
  QWidget* top = ui->GroupDatos->parentWidget();
  if (top != this) top->resize(width(), top->height());
  ui->GroupDatos->resize(width() - 20, ui->GroupDatos->height());
  ui->RadioTipo->resize(325, ui->RadioTipo->height());
  // Counted from the group's right edge: in a window 1000 wide the group is 980, so the choice
  // starts at 662.
  ui->RadioTipo->move(ui->GroupDatos->width() - 325 + 7, ui->RadioTipo->y());
  for (int i = 7; i < 14; ++i) Labels[i]->move(ui->GroupDatos->width() - Labels[i]->width() - 10, Labels[i]->y());
  // The pages start below the top panel (which the system menu's strip may
  // have moved down).
  const int pagesTop = top->y() + top->height() + 2;
  // The 50 pixels left at the bottom hold the exit button, the total and the progress bar. With a
  // height of 600 and pagesTop at 150 the pages get 400; a very low window still leaves them 100.
  ui->PageControl1->setGeometry(0, pagesTop, width(), std::max(100, height() - pagesTop - 50));
  for (QWidget* w : {static_cast<QWidget*>(ui->HeaderItems), static_cast<QWidget*>(ui->HeaderPago)})
    w->resize(ui->PageControl1->width() - 6, w->height());
  ui->ItemList->resize(ui->PageControl1->width() - 6, ui->PageControl1->height() - 50);
  ui->ListaPagos->resize(ui->PageControl1->width() - 6, ui->ListaPagos->height());
  ui->MemoDetalle->resize(ui->PageControl1->width() - ui->MemoDetalle->x() - 12, ui->MemoDetalle->height());
  ui->B_Salir016->move(width() - ui->B_Salir016->width() - 12, height() - 40);
  // Placed relative to the exit button, so the button has to be moved first.
  ui->LabelTotal->move(ui->B_Salir016->x() - ui->LabelTotal->width() - 12, height() - 38);
  ui->MeterStatus->move(8, height() - 18);
  for (int i = 0; i < 5; ++i) {
    const int w = static_cast<int>(ui->HeaderItems->width() * kItemShares[i]);
    setUpdatesEnabled(false);
    ui->HeaderItems->SetSectionWidth(i, w);
    setUpdatesEnabled(true);
  }
  for (int i = 0; i < 4; ++i) {
    const int w = static_cast<int>(ui->HeaderPago->width() * kPaymentShares[i]);
    setUpdatesEnabled(false);
    ui->HeaderPago->SetSectionWidth(i, w);
    setUpdatesEnabled(true);
  }
  update();
}

// Forgetting FShownNumber lets the same number be looked up again. The total is hidden explicitly
// because currentChanged stays silent when the first page is already current. Each list keeps one
// blank row, for which DrawItem paints the grid but no text.
void TQuenzConsultarAnulacionForm::LimpiarConsulta() {
  FShownNumber.clear();
  FShown = TVoidedDocument();
  for (QLabel* l : Labels) l->clear();
  ui->PageControl1->setEnabled(false);
  ui->PageControl1->setCurrentIndex(0);
  ui->LabelTotal->setVisible(false);
  ui->MemoDetalle->clear();
  for (ui::TOwnerDrawList* list : {ui->ItemList, ui->ListaPagos}) {
    list->Clear();
    list->AddRow(QString());
    list->setEnabled(false);
  }
}

// The number stays but its result goes, so leaving the field afterwards searches it under the
// newly chosen type.
void TQuenzConsultarAnulacionForm::RadioTipoClick() {
  const QString keep = ui->EditDocumento->text();
  LimpiarConsulta();
  ui->EditDocumento->setText(keep);
}

void TQuenzConsultarAnulacionForm::PageControl1Change() {
  ui->LabelTotal->setVisible(ui->PageControl1->currentIndex() == 1);
}

void TQuenzConsultarAnulacionForm::EditDocumentoExit() {
  // a message of the look-up takes the focus: the field's leaving then is
  // not another look-up
  if (FLooking) return;
  FLooking = true;
  // Lowers the flag on every way out, including the early returns and an exception.
  struct TLookingDone {
    bool& Flag;
    ~TLookingDone() { Flag = false; }
  } done{FLooking};
  std::string number = ui->EditDocumento->text().toStdString();
  if (number.empty() || number == FShownNumber) return;
  // Only kind 1 pads the number. The padded text goes back into the field, where Mostrar reads it
  // for FShownNumber, so the next exit compares like with like.
  if (FKind == 1) {
    number = ZeroFillDocument(number, shell::SessionSettings().LongitudDocumento);
    ui->EditDocumento->setText(InquiryText(number));
  }
  // With no button chosen the index is negative and counts as the first type. A result of 0 means
  // nothing was found, and the window stays as it is.
  const std::int32_t found = FindVoidedDocument(FKind, std::max(0, ui->RadioTipo->ItemIndex()), number);
  if (found == 0) return;
  Mostrar(found);
}

void TQuenzConsultarAnulacionForm::DetalleOperaciones006Click() {
  // purchases start on the purchases, whichever kind is chosen
  const int kind = FKind == 1 ? VoidedTypeCode(FKind, std::max(0, ui->RadioTipo->ItemIndex())) : 6;
  std::optional<shell::TPickedDocument> picked;
  {
    // the picker lists the archive's own documents
    const TArchiveOperationTables archive;
    picked = PickVoidingDocument(this, FKind == 1, kind,
                                 {"Title_Transferencia", "Title_Ajuste", "Title_Pedidos", "Title_Apartados"});
  }
  if (!picked) return;
  ui->EditDocumento->setText(InquiryText(picked->Document));
  // Chosen before Mostrar because a change of button can run RadioTipoClick, which would clear a
  // document already on show. Kinds 12 and 7 select the second button, any other the first.
  ui->RadioTipo->SetItemIndex(picked->Kind == 12 || picked->Kind == 7 ? 1 : 0);
  Mostrar(picked->InternalNumber);
}

// Expects the field to hold the document's number already, since FShownNumber is taken from it. It
// is recorded even when nothing is found, so leaving the field unchanged doesn't repeat the
// search.
void TQuenzConsultarAnulacionForm::Mostrar(std::int32_t Autoincrement) {
  TVoidedTitles titles;
  FShown = LoadVoidedDocument(FKind, Autoincrement, titles);
  FShownNumber = ui->EditDocumento->text().toStdString();
  if (!FShown.Found) return;
  for (int i = 0; i < 14; ++i)
    if (FShown.LabelsSet[static_cast<std::size_t>(i)]) Labels[i]->setText(InquiryText(FShown.Labels[static_cast<std::size_t>(i)]));
  ui->MemoDetalle->setPlainText(InquiryText(FShown.Reason));
  ui->ListaPagos->Clear();
  // One row per payment, in the same order: DrawItem uses the row index as the index into
  // FShown.Payments. The items below follow the same rule.
  for (const TVoidedPayment& p : FShown.Payments) ui->ListaPagos->AddRow(InquiryText(p.TypeName));
  if (ui->ListaPagos->Count() == 0) ui->ListaPagos->AddRow(QString());
  ui->ListaPagos->setEnabled(!FShown.Payments.empty());
  ui->LabelTotal->setText(QStringLiteral("Total Cancelado : ") +
                          InquiryText(VoidedAmountText(shell::CurrToReal(FShown.PaymentsTotal), 2)));
  ui->ItemList->Clear();
  ui->MeterStatus->setVisible(true);
  int done = 0;
  for (const TVoidedItem& item : FShown.Items) {
    ui->ItemList->AddRow(InquiryText(item.Code));
    // Whole percent of the rows added: the third of 8 items shows 37 and the last 100. Without
    // items the loop body doesn't run, so there is no division by zero.
    ui->MeterStatus->setValue(++done * 100 / static_cast<int>(FShown.Items.size()));
  }
  ui->MeterStatus->setVisible(false);
  if (ui->ItemList->Count() == 0) ui->ItemList->AddRow(QString());
  ui->ItemList->setEnabled(!FShown.Items.empty());
  ui->PageControl1->setEnabled(true);
}

void TQuenzConsultarAnulacionForm::DrawItem(ui::TOwnerDrawList& List, QPainter& Painter, int Index, const QRect& Rect,
                                             bool Selected) {
  const bool items = &List == ui->ItemList;
  // False for the blank filler row, which therefore gets neither the highlight nor any text.
  const bool hasNode = items ? Index < static_cast<int>(FShown.Items.size())
                             : Index < static_cast<int>(FShown.Payments.size());
  Painter.fillRect(Rect, Selected && hasNode ? palette().highlight() : palette().base());
  ui::THeaderControl* header = items ? ui->HeaderItems : ui->HeaderPago;
  // Right edges of the columns, summed from the current header widths so that the cells line up
  // with the titles. The grid lines are drawn here, before the return below, so an empty or
  // disabled list still shows its columns.
  std::vector<int> ends;
  int x = Rect.left();
  for (int i = 0; i < header->SectionCount(); ++i) {
    x += header->SectionWidth(i);
    ends.push_back(x);
    Painter.drawLine(x, Rect.top(), x, Rect.bottom());
  }
  if (!List.isEnabled() || !hasNode) return;
  // Keeps 2 pixels free on each side. With Rect.left() at 0 and columns of 171 and 343, the edges
  // are 171 and 514, so section 1 starts at 173 and is 339 wide. Margin moves right-aligned text
  // further in.
  auto cell = [&](int Section, const QString& Text, bool Right, int Margin = 0) {
    const int left = (Section == 0 ? Rect.left() : ends[static_cast<std::size_t>(Section - 1)]) + 2;
    const QRect r(left, Rect.top(), ends[static_cast<std::size_t>(Section)] - left - 2 - Margin, Rect.height());
    Painter.drawText(r, (Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, Text);
  };
  if (items) {
    const TVoidedItem& it = FShown.Items[static_cast<std::size_t>(Index)];
    cell(0, InquiryText(it.Code), false);
    cell(1, InquiryText(it.Description), false);
    cell(2, InquiryNumber(it.Quantity), true);
    cell(3, InquiryNumber(it.Price), true);
    // The line total isn't loaded; it is worked out from quantity and price at each painting.
    cell(4, InquiryNumber(it.Quantity * it.Price), true);
  } else {
    const TVoidedPayment& p = FShown.Payments[static_cast<std::size_t>(Index)];
    cell(0, InquiryText(p.TypeName), false);
    cell(1, InquiryText(p.Description), false);
    cell(2, InquiryText(p.Reference), false);
    cell(3, InquiryText(VoidedAmountText(shell::CurrToReal(p.Amount), 2)), true, 10);
  }
}

}  // namespace tarvel::maintenance

#include "moc_QuenzConsultarAnulacionForm.cpp"
