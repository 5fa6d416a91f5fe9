/*
 * Shows a dialog that lists inventory items by code and description, adding quantity and cost in
 * modes 1 and 2. The loaders look up descriptions and costs in the form's own Sinventario table,
 * which FormCreate opens, and hand each finished row to AddListRow. A disabled list is the shared
 * sign that there are no real rows, only an empty placeholder; adding rows, drawing and totals all
 * consult it. FormShow derives the button states, the visible labels and the total from the mode
 * flags, so those flags must be set before the window is shown.
 */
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

// Only the empty ui holder is made here. The widgets come later from BuildForm, which is virtual
// and would not reach a descendant's override if it were called from this constructor.
TSustitutosForm::TSustitutosForm(QWidget* owner) : shell::TEForm(owner), ui(std::make_unique<Ui::TSustitutosForm>()) {}

// Defined here rather than in the header because unique_ptr needs the complete Ui::TSustitutosForm
// type to delete it.
TSustitutosForm::~TSustitutosForm() = default;

void TSustitutosForm::BuildForm() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  ui->fcStatusBar1->AddPanel(350);
  FStatusBar = ui->fcStatusBar1;

  IndexMenu = new QMenu(this);
  IndexMenu->setObjectName(QStringLiteral("IndexMenu"));
  int tag = 0;
  // The tags run 0, 1, 2 for Uno, Dos, Tres.
  for (const char* text : {"Uno", "Dos", "Tres"}) ui::SetTag(IndexMenu->addAction(text), tag++);

  ui->HeaderControl1->Colour = HeaderColour();
  ui->HeaderControl1->AddSection(QStringLiteral("Código"), 150, 150, 150);
  ui->HeaderControl1->AddSection(QStringLiteral("Descripción"), 350, 350, 350);
  ui->HeaderControl1->AddSection(QStringLiteral("Cantidad"), 80, 80, 80);
  ui->HeaderControl1->AddSection(QStringLiteral("Costo "), 250, 250, 250);

  ui->ListSustitutos->SetItemHeight(16);
  // The handlers go through lambdas that call virtual methods, so a descendant's override of the
  // drawing, the click or the Enter action takes effect without rewiring the list.
  ui->ListSustitutos->OnDrawItem = [this](QPainter& p, int i, const QRect& r, bool s) {
    ListSustitutosDrawItem(p, i, r, s);
  };
  ui->ListSustitutos->OnClick = [this] { ListSustitutosClick(); };
  // A double click takes the same path as the Enter key, opening or closing the row editor.
  ui->ListSustitutos->OnDblClick = [this] { ListSustitutosEnterKey(); };
  ui->ListSustitutos->OnKeyDown = [this](int& key) { ListSustitutosKeyDown(key); };
  ui->ListSustitutos->OnMouseDownOutside = [this] { EndRowEdit(); };
  ui->ListSustitutos->OnEnter = [this] { ListSustitutosEnter(); };
  ui->ListSustitutos->OnExit = [this] { ListSustitutosExit(); };

  connect(ui->B_Salir016, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void TSustitutosForm::Relayout() {
  // The ui pointers are null until setupUi has run, and a resize event can arrive before that.
  if (ui->HeaderControl1 == nullptr) return;
  const int w = width(), h = height();
  ui->HeaderControl1->setGeometry(0, 0, w, kHeaderHeight);
  ui->fcStatusBar1->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
  ui->Panel1->setGeometry(0, h - kStatusHeight - PanelHeight, w, PanelHeight);
  // The list takes what the fixed bands leave. With a height of 400 and a PanelHeight of 95, the
  // panel starts at 286 and the list gets 269 pixels from 17 down. Below 131 the result would be
  // negative, hence the clamp to 0.
  ui->ListSustitutos->setGeometry(0, kHeaderHeight, w, std::max(0, h - kStatusHeight - PanelHeight - kHeaderHeight));
}

void TSustitutosForm::resizeEvent(QResizeEvent* event) {
  shell::TEForm::resizeEvent(event);
  Relayout();
}

QColor TSustitutosForm::HeaderColour() const {
  // The colour is packed as 0xRRGGBB: 0x336699 gives red 51, green 102, blue 153. Bits above the
  // low 24 are ignored.
  const std::uint32_t c = shell::SessionSettings().ColorEncabezado;
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

bool TSustitutosForm::ListEnabled() const { return ui->ListSustitutos->isEnabled(); }

void TSustitutosForm::FormCreate() {
  // The widgets must exist before Relayout can place them.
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
  // The table is null if FormCreate never ran. Closing it here leaves the object itself to be
  // freed with the form.
  if (TablaInventario) TablaInventario->Close();
  shell::TEForm::FormDestroy();
}

void TSustitutosForm::FormShow() {
  shell::TEForm::FormShow();
  // Nothing can be deleted until a row is clicked; ListSustitutosClick enables this button.
  SetControlEnabled(ui->B_Borrar010, false);
  SetControlEnabled(ui->B_Incluir009, true);
  if (ui->ListSustitutos->Count() > 0) {
    // Rows that all have empty text count as no rows, so the list is disabled just as if it had
    // been empty. With MaximoFilas at 5, four rows leave the add button enabled and five disable
    // it.
    bool filled = false;
    for (int i = 0; i < ui->ListSustitutos->Count(); ++i) filled = filled || !ui->ListSustitutos->Text(i).isEmpty();
    ui->ListSustitutos->setEnabled(filled);
    SetControlEnabled(ui->B_Incluir009, !filled || ui->ListSustitutos->Count() < MaximoFilas);
  } else {
    // The placeholder row keeps the list from being blank. Disabling the list marks it, so that
    // the next AddListRow discards it.
    ui->ListSustitutos->AddRow(QString());
    ui->ListSustitutos->setEnabled(false);
  }
  const bool costs = (Modo == 1 || Modo == 2) && !SoloCantidades && !SinCostos;
  ui->LabelCostoMonto->setVisible(costs);
  ui->LabelCosto->setVisible(costs);
  // Positions are worked from the right edge, the amount first because the caption hangs on it.
  // With a panel 700 wide, an amount label of 100 lands at 593 and a caption of 60 at 528.
  ui->LabelCostoMonto->move(ui->Panel1->width() - 7 - ui->LabelCostoMonto->width(), ui->LabelCostoMonto->y());
  ui->LabelCosto->move(ui->LabelCostoMonto->x() - 5 - ui->LabelCosto->width(), ui->LabelCosto->y());
  ui->EditDesde->setVisible(!SoloConsulta);
  ui->B_InfoInv006->setVisible(!SoloConsulta);
  ui->Label1->setVisible(!SoloConsulta);
  ui->Shape4->setVisible(!SoloConsulta && !shell::SessionUser().Activar3D);
  SetControlVisible(ui->B_Incluir009, !SoloConsulta);
  SetControlVisible(ui->B_Borrar010, !SoloConsulta);
  if (Modo == 1 || Modo == 2) UpdateTotals();
  ArrangeButtons();
}

void TSustitutosForm::FormCloseQuery(bool& canClose) {
  shell::TEForm::FormCloseQuery(canClose);
  // An open row editor blocks closing. This runs after the base class and can only turn its answer
  // to false, so a refusal made there stands.
  if (!ui->PanelEdit->isHidden()) canClose = false;
}

// ---- state from the openers -------------------------------------------------------------------

void TSustitutosForm::Configure(const shell::TItemListSettings& S) {
  // Flags and limits are always overwritten, while empty texts and sizes of zero or less in the
  // settings keep what the form already has.
  Modo = static_cast<std::uint8_t>(S.Modo);
  SoloConsulta = S.SoloConsulta;
  SinCostos = S.SinCostos;
  SoloCantidades = S.SoloCantidades;
  MaximoFilas = S.MaximoFilas;
  CodigoPrincipal = S.CodigoPrincipal;
  if (!S.Caption.empty()) SetCaption(Q(S.Caption));
  if (S.MaxWidth > 0) setMaximumWidth(S.MaxWidth);
  if (S.Width > 0 && S.Height > 0) resize(S.Width, S.Height);
  if (!S.HeaderTitle1.empty()) ui->HeaderControl1->SetText(0, Q(S.HeaderTitle1));
  if (!S.HeaderTitle2.empty()) ui->HeaderControl1->SetText(1, Q(S.HeaderTitle2));
  if (S.HeaderWidth2 > 0) {
    ui->HeaderControl1->SetMinWidth(1, S.HeaderWidth2);
    ui->HeaderControl1->SetWidth(1, S.HeaderWidth2);
  }
  // The button is only ever hidden here; a false setting does not show it again.
  if (S.HideRecalcular) ui->B_Recalcular022->setVisible(false);
}

int TSustitutosForm::FilledRowCount() const {
  int n = 0;
  // Empty texts are skipped so that the placeholder is not counted.
  for (int i = 0; i < ui->ListSustitutos->Count(); ++i)
    if (!ui->ListSustitutos->Text(i).isEmpty()) ++n;
  return n;
}

// The pointers are borrowed from the list and go stale once its rows are cleared. Positions match
// list indexes, so null entries are kept and callers must allow for them.
std::vector<const RegPartes*> TSustitutosForm::Rows() const {
  std::vector<const RegPartes*> rows;
  for (int i = 0; i < ui->ListSustitutos->Count(); ++i) rows.push_back(ui->ListSustitutos->ObjectAs<RegPartes>(i));
  return rows;
}

// ---- loading -----------------------------------------------------------------------------------

void TSustitutosForm::AddListRow(const std::string& Text, std::unique_ptr<RegPartes> Row) {
  if (!ui->ListSustitutos->isEnabled()) {
    // Clearing drops every row present, which is right only because a disabled list holds nothing
    // but placeholders.
    ui->ListSustitutos->Clear();
    ui->ListSustitutos->setEnabled(true);
  }
  // The raw pointer is taken before the move empties Row. FilaNueva is set only while AddObject
  // runs, so code triggered by the insertion can reach the new row; afterwards the list owns it.
  FilaNueva = Row.get();
  ui->ListSustitutos->AddObject(Q(Text), std::move(Row));
  FilaNueva = nullptr;
}

void TSustitutosForm::GetItemInfo(int Mode, const std::string& Code, std::string& Text, const std::string& Field,
                                  TTarvelTable& Table, bool& WholeUnit) {
  // The qualifier is needed: inside the class the plain name finds this member and hides the
  // namespace function that does the work.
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

// Reads the parts of CodigoPrincipal through callbacks for the description, the current cost,
// adding a row and switching the list's sorting. The total is refreshed once all rows are in, and
// a standard message appears if the current cost sum differs from the stored one.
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
        // Mode 1 returns the cost as text, so it is parsed back with the configured decimal
        // separator.
        GetItemInfo(1, code, text, "", *TablaInventario, whole);
        double value = 0;
        TryStrToFloat(text, value, GetFormatSettings().DecimalSeparator);
        return value;
      },
      [this](const std::string& text, std::unique_ptr<RegPartes> row) { AddListRow(text, std::move(row)); },
      [this](bool on) { ui->ListSustitutos->SetSorted(on); });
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
    // The whole-unit flag found with the description is kept on the row, where QuantityCellText
    // later uses it to format the quantity.
    row->SinDecimales = whole ? 1 : 0;
    AddListRow(ItemRowText(number++, line.Code, description), std::move(row));
  }
}

// ---- the six operations ------------------------------------------------------------------------

void TSustitutosForm::UpdateTotals() {
  if (Modo != 1 && Modo != 2) return;
  ui->LabelCostoMonto->setText(Q(AmountText(PartsCostTotal(Rows(), ListEnabled()))));
}

void TSustitutosForm::BeginRowEdit() {
  if (SoloConsulta) return;
}

// Hides the editor without writing its value to the row. Modes outside 1 to 4 are left untouched.
void TSustitutosForm::EndRowEdit() {
  if (Modo < 1 || Modo > 4) return;
  ui->EditNumber->setVisible(false);
  ui->PanelEdit->setVisible(false);
  FEditing = false;
}

QString TSustitutosForm::CostCellText(int Index) const {
  // Tested before the row is looked up, so with costs withheld even a row without an object shows
  // this text.
  if (SinCostos) return QStringLiteral("No Disponible");
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(Index);
  return r != nullptr ? Q(AmountText(shell::CurrToReal(r->CostoPromedio()))).trimmed() : QString();
}

QString TSustitutosForm::QuantityCellText(int Index) const {
  const RegPartes* r = ui->ListSustitutos->ObjectAs<RegPartes>(Index);
  return r != nullptr ? Q(QuantityText(r->Cantidad, r->SinDecimales != 0)).trimmed() : QString();
}

void TSustitutosForm::DrawCostCell(QPainter& Painter, int Index, const QRect& Row, const QRect&) {
  // The cell runs from 479 to just short of the row's right edge. A row of width 700 starting at 0
  // has right() 699, giving a width of 216.
  const QRect cell(479, Row.top(), Row.right() - 4 - 479, Row.height());
  Painter.drawText(cell, Qt::AlignRight | Qt::AlignTop, CostCellText(Index));
}

void TSustitutosForm::ArrangeButtons() {
  // isHidden is used because it reports the button's own state, whereas isVisible stays false
  // until the window itself is on screen. A shown B_Seriales017 takes precedence over the other
  // placements, and modes that match no branch keep the designed position.
  if (!ui->B_Seriales017->isHidden()) {
    ui->B_Salir016->move(ui->B_Seriales017->x() + ui->B_Seriales017->width() + 5, ui->B_Salir016->y());
  } else if (SoloConsulta) {
    ui->B_Salir016->move((ui->Panel1->width() - ui->B_Salir016->width()) / 2, ui->B_Salir016->y());
  } else if (Modo == 1 || Modo == 2) {
    ui->B_Salir016->move(ui->B_Borrar010->x() + ui->B_Borrar010->width() + 9, ui->B_Salir016->y());
  }
}

// ---- the list ----------------------------------------------------------------------------------

void TSustitutosForm::ListSustitutosDrawItem(QPainter& P, int Index, const QRect& Rect, bool Selected) {
  const QString text = ui->ListSustitutos->Text(Index);
  // An empty row is never highlighted, so the placeholder does not look selectable.
  const bool highlight = Selected && !text.isEmpty();
  P.fillRect(Rect, highlight ? HeaderColour() : QColor(Qt::white));
  std::vector<int> lines{146};
  if (Modo == 1 || Modo == 2) {
    if (SoloCantidades) lines.push_back(540);
    else lines.insert(lines.end(), {396, 477});
  }
  ui->ListSustitutos->ColumnLines = lines;
  P.setPen(highlight ? Qt::white : Qt::black);
  const std::string row = text.toStdString();
  const int top = Rect.top();
  const int h = Rect.height();
  P.drawText(QRect(3, top, 146 - 3, h), Qt::AlignLeft | Qt::AlignTop, Q(RowCodeText(row)));
  // The description follows the header's second section: a width of 250 gives 248 pixels from 148,
  // ending at the 396 column line. The other columns sit at fixed positions.
  P.drawText(QRect(148, top, 146 + ui->HeaderControl1->Width(1) - 148, h), Qt::AlignLeft | Qt::AlignTop,
             Q(RowDescriptionText(row)));
  if ((Modo == 1 || Modo == 2) && ListEnabled()) {
    if (ui->ListSustitutos->ObjectAs<RegPartes>(Index) == nullptr) return;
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
  SetControlEnabled(ui->B_Borrar010, true);
  // Clicking a row closes any open editor, so it does not stay over a different row.
  if (Modo >= 1 && Modo <= 4) EndRowEdit();
}

void TSustitutosForm::ListSustitutosEnterKey() {
  if (Modo < 1 || Modo > 4) return;
  if (!ui->PanelEdit->isHidden())
    EndRowEdit();
  else BeginRowEdit();
}

void TSustitutosForm::ListSustitutosKeyDown(int& Key) {
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter needs a current row; without one there is nothing to edit.
      if (ui->ListSustitutos->ItemIndex() >= 0) ListSustitutosEnterKey();
      break;
    case Qt::Key_Escape:
    case Qt::Key_Up:
    // Moving off the row or pressing Escape ends the edit. Key is not changed here.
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
  // Both switches hold only while the list has focus; leaving resets them to false whatever they
  // were before it was entered.
  SetEnterAsTab(false);
  SetEnterInherited(false);
}

}  // namespace tarvel::inventory

#include "moc_SustitutosForm.cpp"
