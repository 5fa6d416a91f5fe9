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

const double kPaymentShares[] = {0.2577, 0.1718, 0.2577, 0.3127};
const double kItemShares[] = {0.1718, 0.3437, 0.1117, 0.1718, 0.1753};

QString InquiryText(const std::string& Text) { return QString::fromStdString(Text); }

// A number as the lists write it: "%18.0N" for 0, else "%18.2N", trimmed.
QString InquiryNumber(double Value) { return InquiryText(VoidedAmountText(Value, Value == 0 ? 0 : 2)); }

}  // namespace

TQuenzConsultarAnulacionForm::TQuenzConsultarAnulacionForm(QWidget* owner) : shell::TEForm(owner) {
  Ui::QuenzConsultarAnulacionForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  EditDocumento = resource.EditDocumento;
  DetalleOperaciones006 = resource.DetalleOperaciones006;
  B_Salir016 = resource.B_Salir016;
  RadioTipo = resource.RadioTipo;
  GroupDatos = resource.GroupDatos;
  QLabel* labels[14] = {resource.Label1,  resource.Label2,  resource.Label3,  resource.Label4,  resource.Label5,
                        resource.Label6,  resource.Label7,  resource.Label8,  resource.Label9,  resource.Label10,
                        resource.Label11, resource.Label12, resource.Label13, resource.Label14};
  for (int i = 0; i < 14; ++i) Labels[i] = labels[i];
  PageControl1 = resource.PageControl1;
  HeaderItems = resource.HeaderItems;
  HeaderPago = resource.HeaderPago;
  ItemList = resource.ItemList;
  ListaPagos = resource.ListaPagos;
  MemoDetalle = resource.MemoDetalle;
  LabelTotal = resource.LabelTotal;
  MeterStatus = resource.MeterStatus;
  for (const char* t : {"Código", "Descripción", "Cantidad", "Precio C/Impuesto", "Total"})
    HeaderItems->AddSection(QString::fromUtf8(t), 100, false);
  for (const char* t : {"Tipo", "Banco", "Detalle", "Monto"}) HeaderPago->AddSection(QString::fromUtf8(t), 100, false);
  LayOutVoidingKindRadio(*RadioTipo);
  for (ui::TOwnerDrawList* list : {ItemList, ListaPagos})
    list->OnDrawItem = [this, list](QPainter& p, int i, const QRect& r, bool s) { DrawItem(*list, p, i, r, s); };

  connect(EditDocumento, &QLineEdit::editingFinished, this,
          [this] { shell::RunHandler([this] { EditDocumentoExit(); }); });
  connect(EditDocumento, &QLineEdit::textEdited, this, [this](const QString&) {
    const QString keep = EditDocumento->text();
    LimpiarConsulta();
    EditDocumento->setText(keep);
  });
  ConnectRadio();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });
  connect(DetalleOperaciones006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { DetalleOperaciones006Click(); }); });
  connect(B_Salir016, &QPushButton::clicked, this, [this] { Close(); });
}

TQuenzConsultarAnulacionForm::~TQuenzConsultarAnulacionForm() { RestoreHistoryFolder(); }

void TQuenzConsultarAnulacionForm::ConnectRadio() {
  for (QObject* child : RadioTipo->children())
    if (auto* b = qobject_cast<QAbstractButton*>(child)) {
      b->disconnect(this);
      connect(b, &QAbstractButton::toggled, this, [this](bool on) {
        if (on) shell::RunHandler([this] { RadioTipoClick(); });
      });
    }
}

void TQuenzConsultarAnulacionForm::SetKind(int Kind) {
  FKind = Kind;
  setProperty("tag", 131 - Kind);
}

void TQuenzConsultarAnulacionForm::SetItemsHeaderTitle(int Section, const std::string& Title) {
  HeaderItems->SetSectionText(Section, InquiryText(Title));
}

void TQuenzConsultarAnulacionForm::FormCreate() {
  shell::TEForm::FormCreate();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->geometry();
    resize(static_cast<int>(r.width() * 0.95), static_cast<int>(r.height() * 0.95));
  }
}

void TQuenzConsultarAnulacionForm::FormShow() {
  shell::TEForm::FormShow();
  auto& f = shell::FolderSettings();
  f.DirectorioTablasHistoria = f.DirectorioDatos + f.DirectorioAnulaciones;
  FFolderChanged = true;
  PrepareVoidArchive();
  LimpiarConsulta();
  const QStringList captions = FKind == 0 ? QStringList{QStringLiteral("Compras "), QStringLiteral("Devolución de Compras ")}
                                          : QStringList{QStringLiteral("Facturas "), QStringLiteral("Devoluciones ")};
  if (RadioTipo->Items() != captions) {
    RadioTipo->SetItems(captions);
    RadioTipo->SetItemIndex(0);
    ConnectRadio();
  }
  FormResize();
}

void TQuenzConsultarAnulacionForm::FormClose(ui::TCloseAction& Action) {
  RestoreHistoryFolder();
  shell::TEForm::FormClose(Action);
}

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
  if (GroupDatos == nullptr) return;
  // The top panel, which holds the group and the choice, takes the
  // window's width.
  QWidget* top = GroupDatos->parentWidget();
  if (top != this) top->resize(width(), top->height());
  GroupDatos->resize(width() - 20, GroupDatos->height());
  RadioTipo->resize(325, RadioTipo->height());
  RadioTipo->move(GroupDatos->width() - 325 + 7, RadioTipo->y());
  for (int i = 7; i < 14; ++i) Labels[i]->move(GroupDatos->width() - Labels[i]->width() - 10, Labels[i]->y());
  // The pages start below the top panel (which the system menu's strip may
  // have moved down).
  const int pagesTop = top->y() + top->height() + 2;
  PageControl1->setGeometry(0, pagesTop, width(), std::max(100, height() - pagesTop - 50));
  for (QWidget* w : {static_cast<QWidget*>(HeaderItems), static_cast<QWidget*>(HeaderPago)})
    w->resize(PageControl1->width() - 6, w->height());
  ItemList->resize(PageControl1->width() - 6, PageControl1->height() - 50);
  ListaPagos->resize(PageControl1->width() - 6, ListaPagos->height());
  MemoDetalle->resize(PageControl1->width() - MemoDetalle->x() - 12, MemoDetalle->height());
  B_Salir016->move(width() - B_Salir016->width() - 12, height() - 40);
  LabelTotal->move(B_Salir016->x() - LabelTotal->width() - 12, height() - 38);
  MeterStatus->move(8, height() - 18);
  for (int i = 0; i < 5; ++i) {
    const int w = static_cast<int>(HeaderItems->width() * kItemShares[i]);
    setUpdatesEnabled(false);
    HeaderItems->SetSectionWidth(i, w);
    setUpdatesEnabled(true);
  }
  for (int i = 0; i < 4; ++i) {
    const int w = static_cast<int>(HeaderPago->width() * kPaymentShares[i]);
    setUpdatesEnabled(false);
    HeaderPago->SetSectionWidth(i, w);
    setUpdatesEnabled(true);
  }
  update();
}

void TQuenzConsultarAnulacionForm::LimpiarConsulta() {
  FShownNumber.clear();
  FShown = TVoidedDocument();
  for (QLabel* l : Labels) l->clear();
  PageControl1->setEnabled(false);
  PageControl1->setCurrentIndex(0);
  LabelTotal->setVisible(false);
  MemoDetalle->clear();
  for (ui::TOwnerDrawList* list : {ItemList, ListaPagos}) {
    list->Clear();
    list->AddRow(QString());
    list->setEnabled(false);
  }
}

void TQuenzConsultarAnulacionForm::RadioTipoClick() {
  const QString keep = EditDocumento->text();
  LimpiarConsulta();
  EditDocumento->setText(keep);
}

void TQuenzConsultarAnulacionForm::PageControl1Change() { LabelTotal->setVisible(PageControl1->currentIndex() == 1); }

void TQuenzConsultarAnulacionForm::EditDocumentoExit() {
  // a message of the look-up takes the focus: the field's leaving then is
  // not another look-up
  if (FLooking) return;
  FLooking = true;
  struct TLookingDone {
    bool& Flag;
    ~TLookingDone() { Flag = false; }
  } done{FLooking};
  std::string number = EditDocumento->text().toStdString();
  if (number.empty() || number == FShownNumber) return;
  if (FKind == 1) {
    number = ZeroFillDocument(number, shell::SessionSettings().LongitudDocumento);
    EditDocumento->setText(InquiryText(number));
  }
  const std::int32_t found = FindVoidedDocument(FKind, std::max(0, RadioTipo->ItemIndex()), number);
  if (found == 0) return;
  Mostrar(found);
}

void TQuenzConsultarAnulacionForm::DetalleOperaciones006Click() {
  // purchases start on the purchases, whichever kind is chosen
  const int kind = FKind == 1 ? VoidedTypeCode(FKind, std::max(0, RadioTipo->ItemIndex())) : 6;
  std::optional<shell::TPickedDocument> picked;
  {
    // the picker lists the archive's own documents
    const TArchiveOperationTables archive;
    picked = PickVoidingDocument(this, FKind == 1, kind,
                                 {"Title_Transferencia", "Title_Ajuste", "Title_Pedidos", "Title_Apartados"});
  }
  if (!picked) return;
  EditDocumento->setText(InquiryText(picked->Document));
  RadioTipo->SetItemIndex(picked->Kind == 12 || picked->Kind == 7 ? 1 : 0);
  Mostrar(picked->InternalNumber);
}

void TQuenzConsultarAnulacionForm::Mostrar(std::int32_t Autoincrement) {
  TVoidedTitles titles;
  FShown = LoadVoidedDocument(FKind, Autoincrement, titles);
  FShownNumber = EditDocumento->text().toStdString();
  if (!FShown.Found) return;
  for (int i = 0; i < 14; ++i)
    if (FShown.LabelsSet[static_cast<std::size_t>(i)]) Labels[i]->setText(InquiryText(FShown.Labels[static_cast<std::size_t>(i)]));
  MemoDetalle->setPlainText(InquiryText(FShown.Reason));
  ListaPagos->Clear();
  for (const TVoidedPayment& p : FShown.Payments) ListaPagos->AddRow(InquiryText(p.TypeName));
  if (ListaPagos->Count() == 0) ListaPagos->AddRow(QString());
  ListaPagos->setEnabled(!FShown.Payments.empty());
  LabelTotal->setText(QStringLiteral("Total Cancelado : ") +
                      InquiryText(VoidedAmountText(shell::CurrToReal(FShown.PaymentsTotal), 2)));
  ItemList->Clear();
  MeterStatus->setVisible(true);
  int done = 0;
  for (const TVoidedItem& item : FShown.Items) {
    ItemList->AddRow(InquiryText(item.Code));
    MeterStatus->setValue(++done * 100 / static_cast<int>(FShown.Items.size()));
  }
  MeterStatus->setVisible(false);
  if (ItemList->Count() == 0) ItemList->AddRow(QString());
  ItemList->setEnabled(!FShown.Items.empty());
  PageControl1->setEnabled(true);
}

void TQuenzConsultarAnulacionForm::DrawItem(ui::TOwnerDrawList& List, QPainter& Painter, int Index, const QRect& Rect,
                                             bool Selected) {
  const bool items = &List == ItemList;
  const bool hasNode = items ? Index < static_cast<int>(FShown.Items.size())
                             : Index < static_cast<int>(FShown.Payments.size());
  Painter.fillRect(Rect, Selected && hasNode ? palette().highlight() : palette().base());
  ui::THeaderControl* header = items ? HeaderItems : HeaderPago;
  std::vector<int> ends;
  int x = Rect.left();
  for (int i = 0; i < header->SectionCount(); ++i) {
    x += header->SectionWidth(i);
    ends.push_back(x);
    Painter.drawLine(x, Rect.top(), x, Rect.bottom());
  }
  if (!List.isEnabled() || !hasNode) return;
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
