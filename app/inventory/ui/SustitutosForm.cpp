#include "app/inventory/ui/SustitutosForm.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <climits>

#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/UiTypes.h"
#include "ui_SustitutosForm.h"

namespace tarvel::inventory {

namespace {
constexpr int kStatusHeight = 19;
constexpr int kHeaderHeight = 17;

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TSustitutosForm::TSustitutosForm(QWidget* owner) : shell::TEForm(owner) {}

TSustitutosForm::~TSustitutosForm() = default;

void TSustitutosForm::BuildForm() {
  Ui::TSustitutosForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  HeaderControl1 = resource.HeaderControl1;
  ListSustitutos = resource.ListSustitutos;
  Panel1 = resource.Panel1;
  Label1 = resource.Label1;
  LabelCosto = resource.LabelCosto;
  LabelCostoMonto = resource.LabelCostoMonto;
  B_Incluir009 = resource.B_Incluir009;
  B_Borrar010 = resource.B_Borrar010;
  B_Salir016 = resource.B_Salir016;
  B_Recalcular022 = resource.B_Recalcular022;
  B_Seriales017 = resource.B_Seriales017;
  EditDesde = resource.EditDesde;
  B_InfoInv006 = resource.B_InfoInv006;
  InventarioLookUp = resource.InventarioLookUp;
  Shape4 = resource.Shape4;
  PanelEdit = resource.PanelEdit;
  EditNumber = resource.EditNumber;
  fcStatusBar1 = resource.fcStatusBar1;
  fcStatusBar1->AddPanel(350);
  FStatusBar = fcStatusBar1;

  IndexMenu = new QMenu(this);
  IndexMenu->setObjectName(QStringLiteral("IndexMenu"));
  int tag = 0;
  for (const char* text : {"Uno", "Dos", "Tres"}) ui::SetTag(IndexMenu->addAction(text), tag++);

  HeaderControl1->Colour = HeaderColour();
  HeaderControl1->AddSection(QStringLiteral("Código"), 150, 150, 150);
  HeaderControl1->AddSection(QStringLiteral("Descripción"), 350, 350, 350);
  HeaderControl1->AddSection(QStringLiteral("Cantidad"), 80, 80, 80);
  HeaderControl1->AddSection(QStringLiteral("Costo "), 250, 250, 250);

  ListSustitutos->SetItemHeight(16);
  ListSustitutos->OnDrawItem = [this](QPainter& p, int i, const QRect& r, bool s) {
    ListSustitutosDrawItem(p, i, r, s);
  };
  ListSustitutos->OnClick = [this] { ListSustitutosClick(); };
  ListSustitutos->OnDblClick = [this] { ListSustitutosEnterKey(); };
  ListSustitutos->OnKeyDown = [this](int& key) { ListSustitutosKeyDown(key); };
  ListSustitutos->OnMouseDownOutside = [this] { EndRowEdit(); };
  ListSustitutos->OnEnter = [this] { ListSustitutosEnter(); };
  ListSustitutos->OnExit = [this] { ListSustitutosExit(); };

  connect(B_Salir016, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void TSustitutosForm::Relayout() {
  if (HeaderControl1 == nullptr) return;
  const int w = width(), h = height();
  HeaderControl1->setGeometry(0, 0, w, kHeaderHeight);
  fcStatusBar1->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
  Panel1->setGeometry(0, h - kStatusHeight - PanelHeight, w, PanelHeight);
  ListSustitutos->setGeometry(0, kHeaderHeight, w, std::max(0, h - kStatusHeight - PanelHeight - kHeaderHeight));
}

void TSustitutosForm::resizeEvent(QResizeEvent* event) {
  shell::TEForm::resizeEvent(event);
  Relayout();
}

QColor TSustitutosForm::HeaderColour() const {
  const std::uint32_t c = shell::SessionSettings().ColorEncabezado;
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

bool TSustitutosForm::ListEnabled() const { return ListSustitutos->isEnabled(); }

void TSustitutosForm::FormCreate() {
  BuildForm();
  Relayout();
  shell::TEForm::FormCreate();
  MaximoFilas = 5;
  TablaInventario = std::make_unique<TTarvelTable>(nullptr);
  TablaInventario->SetName("TablaInventario");
  TablaInventario->SetTag(kTablaInventarioTag);
  shell::OpenDataTable(TablaInventario.get(), "Sinventario", true);
}

void TSustitutosForm::FormDestroy() {
  if (TablaInventario) TablaInventario->Close();
  shell::TEForm::FormDestroy();
}

void TSustitutosForm::FormShow() {
  shell::TEForm::FormShow();
  SetControlEnabled(B_Borrar010, false);
  SetControlEnabled(B_Incluir009, true);
  if (ListSustitutos->Count() > 0) {
    bool filled = false;
    for (int i = 0; i < ListSustitutos->Count(); ++i) filled = filled || !ListSustitutos->Text(i).isEmpty();
    ListSustitutos->setEnabled(filled);
    SetControlEnabled(B_Incluir009, !filled || ListSustitutos->Count() < MaximoFilas);
  } else {
    ListSustitutos->AddRow(QString());
    ListSustitutos->setEnabled(false);
  }
  const bool costs = (Modo == 1 || Modo == 2) && !SoloCantidades && !SinCostos;
  LabelCostoMonto->setVisible(costs);
  LabelCosto->setVisible(costs);
  LabelCostoMonto->move(Panel1->width() - 7 - LabelCostoMonto->width(), LabelCostoMonto->y());
  LabelCosto->move(LabelCostoMonto->x() - 5 - LabelCosto->width(), LabelCosto->y());
  EditDesde->setVisible(!SoloConsulta);
  B_InfoInv006->setVisible(!SoloConsulta);
  Label1->setVisible(!SoloConsulta);
  Shape4->setVisible(!SoloConsulta && !shell::SessionUser().Activar3D);
  SetControlVisible(B_Incluir009, !SoloConsulta);
  SetControlVisible(B_Borrar010, !SoloConsulta);
  if (Modo == 1 || Modo == 2) UpdateTotals();
  ArrangeButtons();
}

void TSustitutosForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  if (!PanelEdit->isHidden()) canClose = false;
}

// ---- state from the openers -------------------------------------------------------------------

void TSustitutosForm::Configure(const shell::TItemListSettings& S) {
  Modo = static_cast<std::uint8_t>(S.Modo);
  SoloConsulta = S.SoloConsulta;
  SinCostos = S.SinCostos;
  SoloCantidades = S.SoloCantidades;
  MaximoFilas = S.MaximoFilas;
  CodigoPrincipal = S.CodigoPrincipal;
  if (!S.Caption.empty()) SetCaption(Q(S.Caption));
  if (S.MaxWidth > 0) setMaximumWidth(S.MaxWidth);
  if (S.Width > 0 && S.Height > 0) resize(S.Width, S.Height);
  if (!S.HeaderTitle1.empty()) HeaderControl1->SetText(0, Q(S.HeaderTitle1));
  if (!S.HeaderTitle2.empty()) HeaderControl1->SetText(1, Q(S.HeaderTitle2));
  if (S.HeaderWidth2 > 0) {
    HeaderControl1->SetMinWidth(1, S.HeaderWidth2);
    HeaderControl1->SetWidth(1, S.HeaderWidth2);
  }
  if (S.HideRecalcular) B_Recalcular022->setVisible(false);
}

int TSustitutosForm::FilledRowCount() const {
  int n = 0;
  for (int i = 0; i < ListSustitutos->Count(); ++i)
    if (!ListSustitutos->Text(i).isEmpty()) ++n;
  return n;
}

std::vector<const RegPartes*> TSustitutosForm::Rows() const {
  std::vector<const RegPartes*> rows;
  for (int i = 0; i < ListSustitutos->Count(); ++i) rows.push_back(ListSustitutos->ObjectAs<RegPartes>(i));
  return rows;
}

// ---- loading -----------------------------------------------------------------------------------

void TSustitutosForm::AddListRow(const std::string& Text, std::unique_ptr<RegPartes> Row) {
  if (!ListSustitutos->isEnabled()) {
    ListSustitutos->Clear();
    ListSustitutos->setEnabled(true);
  }
  FilaNueva = Row.get();
  ListSustitutos->AddObject(Q(Text), std::move(Row));
  FilaNueva = nullptr;
}

void TSustitutosForm::GetItemInfo(int Mode, const std::string& Code, std::string& Text, const std::string& Field,
                                  TTarvelTable& Table, bool& WholeUnit) {
  Text = inventory::GetItemInfo(Mode, Code, Field, Table, WholeUnit, *shell::SistemaFiles()->FX_FIXED,
                                CostosTrabajo);
}

void TSustitutosForm::LoadSustitutos(TTarvelTable& Items) {
  LoadSubstituteRows(
      Items, MaximoFilas,
      [this](const std::string& code, bool& whole) {
        std::string text;
        GetItemInfo(0, code, text, "FI_DESCRIPCION", *TablaInventario, whole);
        return text;
      },
      [this](const std::string& text, std::unique_ptr<RegPartes> row) { AddListRow(text, std::move(row)); });
}

void TSustitutosForm::LoadParts() {
  TTarvelTable& parts = *shell::InventarioFiles()->FC_COMPUESTOS;
  const TPartsSums sums = LoadPartRows(
      parts, CodigoPrincipal, IndiceGuardado,
      [this](const std::string& code, bool& whole) {
        std::string text;
        GetItemInfo(0, code, text, "FI_DESCRIPCION", *TablaInventario, whole);
        return text;
      },
      [this](const std::string& code) {
        std::string text;
        bool whole = false;
        GetItemInfo(1, code, text, "", *TablaInventario, whole);
        double value = 0;
        TryStrToFloat(text, value, GetFormatSettings().DecimalSeparator);
        return value;
      },
      [this](const std::string& text, std::unique_ptr<RegPartes> row) { AddListRow(text, std::move(row)); },
      [this](bool on) { ListSustitutos->SetSorted(on); });
  UpdateTotals();
  if (sums.Current != sums.Stored) ShowStandardMessage(19);
}

void TSustitutosForm::LoadPartLines(const std::vector<shell::TPartLine>& Lines) {
  int number = 0;
  for (const shell::TPartLine& line : Lines) {
    auto row = std::make_unique<RegPartes>();
    row->Codigo = line.Code;
    row->Cantidad = line.Quantity;
    std::string description;
    bool whole = false;
    GetItemInfo(0, line.Code, description, "FI_DESCRIPCION", *TablaInventario, whole);
    row->SinDecimales = whole ? 1 : 0;
    AddListRow(ItemRowText(number++, line.Code, description), std::move(row));
  }
}

// ---- the six operations ------------------------------------------------------------------------

void TSustitutosForm::UpdateTotals() {
  if (Modo != 1 && Modo != 2) return;
  LabelCostoMonto->setText(Q(AmountText(PartsCostTotal(Rows(), ListEnabled()))));
}

void TSustitutosForm::BeginRowEdit() {
  if (SoloConsulta) return;
}

void TSustitutosForm::EndRowEdit() {
  if (Modo < 1 || Modo > 4) return;
  EditNumber->setVisible(false);
  PanelEdit->setVisible(false);
  FEditing = false;
}

QString TSustitutosForm::CostCellText(int Index) const {
  if (SinCostos) return QStringLiteral("No Disponible");
  const RegPartes* r = ListSustitutos->ObjectAs<RegPartes>(Index);
  return r != nullptr ? Q(AmountText(shell::CurrToReal(r->CostoPromedio()))).trimmed() : QString();
}

QString TSustitutosForm::QuantityCellText(int Index) const {
  const RegPartes* r = ListSustitutos->ObjectAs<RegPartes>(Index);
  return r != nullptr ? Q(QuantityText(r->Cantidad, r->SinDecimales != 0)).trimmed() : QString();
}

void TSustitutosForm::DrawCostCell(QPainter& Painter, int Index, const QRect& Row, const QRect&) {
  const QRect cell(479, Row.top(), Row.right() - 4 - 479, Row.height());
  Painter.drawText(cell, Qt::AlignRight | Qt::AlignTop, CostCellText(Index));
}

void TSustitutosForm::ArrangeButtons() {
  if (!B_Seriales017->isHidden()) {
    B_Salir016->move(B_Seriales017->x() + B_Seriales017->width() + 5, B_Salir016->y());
  } else if (SoloConsulta) {
    B_Salir016->move((Panel1->width() - B_Salir016->width()) / 2, B_Salir016->y());
  } else if (Modo == 1 || Modo == 2) {
    B_Salir016->move(B_Borrar010->x() + B_Borrar010->width() + 9, B_Salir016->y());
  }
}

// ---- the list ----------------------------------------------------------------------------------

void TSustitutosForm::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect, bool Selected) {
  const QString text = ListSustitutos->Text(Index);
  const bool highlight = Selected && !text.isEmpty();
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  std::vector<int> lines{146};
  if (Modo == 1 || Modo == 2) {
    if (SoloCantidades) lines.push_back(540);
    else lines.insert(lines.end(), {396, 477});
  }
  ListSustitutos->ColumnLines = lines;
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::string row = text.toStdString();
  const int top = Rect.top();
  const int h = Rect.height();
  P.drawText(QRect(3, top, 146 - 3, h), Qt::AlignLeft | Qt::AlignTop, Q(RowCodeText(row)));
  P.drawText(QRect(148, top, 146 + HeaderControl1->Width(1) - 148, h), Qt::AlignLeft | Qt::AlignTop,
             Q(RowDescriptionText(row)));
  if ((Modo == 1 || Modo == 2) && ListEnabled()) {
    if (ListSustitutos->ObjectAs<RegPartes>(Index) == nullptr) return;
    const QString quantity = QuantityCellText(Index);
    if (SoloCantidades) {
      P.drawText(QRect(541, top, 610 - 4 - 541, h), Qt::AlignRight | Qt::AlignTop, quantity);
    } else {
      P.drawText(QRect(397, top, 477 - 4 - 397, h), Qt::AlignRight | Qt::AlignTop, quantity);
      DrawCostCell(P, Index, Rect, Rect);
    }
  }
}

void TSustitutosForm::ListSustitutosClick() {
  SetControlEnabled(B_Borrar010, true);
  if (Modo >= 1 && Modo <= 4) EndRowEdit();
}

void TSustitutosForm::ListSustitutosEnterKey() {
  if (Modo < 1 || Modo > 4) return;
  if (!PanelEdit->isHidden()) EndRowEdit();
  else BeginRowEdit();
}

void TSustitutosForm::ListSustitutosKeyDown(int& Key) {
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ListSustitutos->ItemIndex() >= 0) ListSustitutosEnterKey();
      break;
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down: EndRowEdit(); break;
    default: break;
  }
}

void TSustitutosForm::ListSustitutosEnter() {
  SetEnterAsTab(true);
  SetEnterInherited(true);
}

void TSustitutosForm::ListSustitutosExit() {
  EndRowEdit();
  SetEnterAsTab(false);
  SetEnterInherited(false);
}

}  // namespace tarvel::inventory

#include "moc_SustitutosForm.cpp"
