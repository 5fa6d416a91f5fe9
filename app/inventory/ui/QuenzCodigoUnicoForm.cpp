/*
 * Lists the unique codes of an item (kind 0), of its lots (kind 1) or of its matrix cells (kind
 * 2). The caller passes the item and two borrowed tables through SetUniqueCodesItem before showing
 * the window. PrepareShow then switches the code table to the item's range and starts a timer,
 * whose single tick fills the list with the loader for the kind. Closing or destroying the window
 * gives the code table its former index back, so that table has to stay alive until then.
 */
#include "app/inventory/ui/QuenzCodigoUnicoForm.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "app/records/core/MatrixAxes.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Variant.h"
#include "platform/ui/Controls.h"
#include "platform/ui/InfoHeader.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"
#include "platform/ui/UiTypes.h"
#include "ui_QuenzCodigoUnicoForm.h"

namespace tarvel::inventory {

namespace {
// Leading key value of the lot rows that LoadLotCells selects.
constexpr int kLotKind = 3;
// The progress panel appears above this count for kinds 0 and 1: 10 codes load without it, 11 with
// it.
constexpr int kProgressThreshold = 10;
QString CodeText(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TQuenzCodigoUnicoForm::TQuenzCodigoUnicoForm(QWidget* owner)
    : shell::TEForm(owner), ui(std::make_unique<Ui::TQuenzCodigoUnicoForm>()) {}

// Covers a window destroyed without passing through FormClose; after a normal close the call does
// nothing.
TQuenzCodigoUnicoForm::~TQuenzCodigoUnicoForm() { RestoreCodeTable(); }

// The widgets are set up here and not in the constructor, so they must not be used before this has
// run. SetUniqueCodesItem stores fields only and does not depend on it.
void TQuenzCodigoUnicoForm::FormCreate() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->StatusBar1->AddPanel(384);
  FStatusBar = ui->StatusBar1;
  // The setting is read as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
  const std::uint32_t c = shell::SessionSettings().ColorEncabezado;
  ui->TitulosHeader->Colour = QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  // sections without an upper limit: each show fixes their widths
  ui->TitulosHeader->AddSection(QStringLiteral("Talla y Color"), 180, 0, 0);
  ui->TitulosHeader->AddSection(QStringLiteral("Código"), 185, 0, 0);
  ui->ListCode->SetItemHeight(16);
  ui->ListCode->OnDrawItem = [this](QPainter& p, int i, const QRect& rc, bool s) { DrawRow(p, i, rc, s); };
  ui->ListCode->OnEnter = [this] { SetListKeyMode(true); };
  ui->ListCode->OnExit = [this] { SetListKeyMode(false); };
  TimerLoad = new ui::TTimer(this);
  TimerLoad->setObjectName(QStringLiteral("TimerLoad"));
  // Starts disabled; PrepareShow switches it on once the table and the layout are ready.
  TimerLoad->SetEnabled(false);
  TimerLoad->SetInterval(kUniqueCodesLoadDelay);
  TimerLoad->OnTimer = [this] { TimerLoadTimer(); };
  connect(ui->B_Salir016, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrNo); });
  shell::TEForm::FormCreate();
}

// The table pointers are kept but never freed here. Call it before showing, because PrepareShow
// and the loaders read these fields.
void TQuenzCodigoUnicoForm::SetUniqueCodesItem(const shell::TUniqueCodesItem& Item) {
  FCodigo = Item.Codigo;
  FReferencia = Item.Referencia;
  FCategoria = Item.Categoria;
  FKind = Item.Kind;
  FReadOnly = Item.ReadOnly;
  FLotsFromLotWindow = Item.LotsFromLotWindow;
  FCodeTable = Item.CodeTable;
  FSourceTable = Item.SourceTable;
}

void TQuenzCodigoUnicoForm::FormShow() {
  shell::TEForm::FormShow();
  PrepareShow();
}

void TQuenzCodigoUnicoForm::FormClose(ui::TCloseAction& action) {
  shell::TEForm::FormClose(action);
  // Stopping the timer first keeps a pending load from running on a table whose range and index
  // have been given back.
  TimerLoad->SetEnabled(false);
  RestoreCodeTable();
}

void TQuenzCodigoUnicoForm::RestoreCodeTable() {
  if (!FCodeTableTaken || FCodeTable == nullptr) return;
  // Cleared before the attempt, so a failure is not repeated when the destructor calls this again.
  FCodeTableTaken = false;
  try {
    FCodeTable->CancelRange();
    FCodeTable->SetIndexName(FCodeTableIndex);
  } catch (const std::exception&) {
    // the table may have been closed by its owner
  }
}

void TQuenzCodigoUnicoForm::PrepareShow() {
  // Typing and deleting codes is offered for the item's own codes only; the include button also
  // serves the other kinds, as a generate button.
  const bool entry = FKind == 0 && !FReadOnly;
  ui->LabelCodigo->setVisible(entry);
  ui->EditCodigo->setVisible(entry);
  ui->ShapeCodigo->setVisible(entry && shell::SessionSettings().MostrarSombras);
  ui->B_Incluir009->setVisible(!FReadOnly);
  ui->B_Borrar010->setVisible(entry);
  if (FCodeTable != nullptr) {
    // The index name is saved just the first time. A second call before the table is given back
    // would otherwise record KEY_PRODUCTO as the index to restore.
    if (!FCodeTableTaken) FCodeTableIndex = FCodeTable->IndexName();
    FCodeTableTaken = true;
    FCodeTable->SetIndexName("KEY_PRODUCTO");
    // With an empty item code no range is set, and TimerLoadTimer skips loading on the same test.
    if (!FCodigo.empty()) {
      FCodeTable->Refresh();
      FCodeTable->SetRange({data::TVariant(FCodigo)}, {data::TVariant(FCodigo)});
      FCodeTable->First();
    }
  }
  if (FKind == 0) {
    // Kind 0 has no label column, so its width drops to 0 and the codes get the full 380.
    ui->TitulosHeader->SetMinWidth(0, 0);
    ui->TitulosHeader->SetWidth(0, 0);
    ui->TitulosHeader->SetMinWidth(1, 380);
    ui->TitulosHeader->SetWidth(1, 380);
    if (ui->EditCodigo->isVisible()) ui->EditCodigo->setFocus();
    ui->B_Incluir009->setText(QStringLiteral("&Incluir"));
    ui::SetTag(ui->B_Incluir009, 0);
    ui->B_Incluir009->setEnabled(true);
    ui->B_Incluir009->move(8, ui->B_Incluir009->y());
    ui->B_Borrar010->move(92, ui->B_Borrar010->y());
    ui->B_Salir016->move(176, ui->B_Salir016->y());
  } else {
    // The delete button is hidden for these kinds, so the exit button takes its place.
    ui->B_Salir016->move(ui->B_Borrar010->x(), ui->B_Salir016->y());
    ui->B_Incluir009->setText(QStringLiteral("&Generar"));
    ui::SetTag(ui->B_Incluir009, 2);
    ui->TitulosHeader->SetText(0,
                               FKind == 1 ? QStringLiteral("Lotes") : CodeText(shell::SessionSettings().NameMatrices));
    ui->TitulosHeader->SetMinWidth(0, 180);
    ui->TitulosHeader->SetWidth(0, 180);
    ui->TitulosHeader->SetMinWidth(1, 185);
    ui->TitulosHeader->SetWidth(1, 185);
    ui->PanelTalla->resize(ui->TitulosHeader->Width(1), ui->PanelTalla->height());
    ui->EditTalla->resize(ui->TitulosHeader->Width(1) - 3, ui->EditTalla->height());
    ui->ListCode->setFocus();
  }
  // A list that has been loaded is kept when the window is shown again; if it closed before the
  // tick, the next show loads it.
  if (!FLoaded) TimerLoad->SetEnabled(true);
  ShowTotal();
}

// Disabling the timer first makes it fire once per start. FLoaded is set before the loaders run,
// so a failed load is not started again by a later show, and the label lookup is dropped so that
// it is rebuilt from the current range.
void TQuenzCodigoUnicoForm::TimerLoadTimer() {
  TimerLoad->SetEnabled(false);
  ui->ListCode->Clear();
  ui->ListCode->setEnabled(false);
  FLoaded = true;
  FCodesByLabel.reset();
  if (!FCodigo.empty()) {
    if (FKind == 0) LoadItemCodes();
    else if (FKind == 1) LoadLotCells();
    else if (FKind == 2) LoadMatrixCells();
  }
  ShowTotal();
}

// Gives null for the blank placeholder row, which carries no node.
const TNodoUnico* TQuenzCodigoUnicoForm::Node(int Index) const { return ui->ListCode->ObjectAs<TNodoUnico>(Index); }

void TQuenzCodigoUnicoForm::AddNode(const std::string& Code, const std::string& Label, bool Saved, bool Select,
                                    bool Deletable, std::int32_t CodeKind) {
  // The item's own code and reference are not listed. The reference is compared only when it is
  // not empty; otherwise an item without one would lose the lots and cells that have no code yet.
  if (Code == FCodigo || (!FReferencia.empty() && Code == FReferencia)) return;
  auto node = std::make_unique<TNodoUnico>();
  node->CodigoUnico = Code;
  node->Etiqueta = Label;
  node->Guardado = Saved ? 1 : 0;
  // A code of a kind other than 0 is never deletable, whatever the caller passes: Deletable true
  // with kind 2 stores 0.
  node->Borrable = Deletable && CodeKind == 0 ? 1 : 0;
  node->TipoCodigo = CodeKind;
  const int at = ui->ListCode->AddObject(CodeText(Code), std::move(node));
  if (Select) ui->ListCode->SetItemIndex(at);
  ShowTotal();
}

// Builds a map from label to code on first use, so later lookups do not scan the table again.
// emplace ignores a repeated label: with code A and then B for one lot, A is returned. An unknown
// label gives an empty string, and its row is listed without a code.
std::string TQuenzCodigoUnicoForm::FindCodeOfLabel(const std::string& Label) {
  if (FCodeTable == nullptr) return {};
  if (!FCodesByLabel) {
    // One pass over the item's codes; the first code of a label is the one
    // a search from the start finds.
    FCodesByLabel.emplace();
    // The scan moves the cursor of the borrowed table, so the caller's position is saved and put
    // back.
    const data::TBookmark mark = FCodeTable->GetBookmark();
    for (FCodeTable->First(); !FCodeTable->Eof(); FCodeTable->Next())
      FCodesByLabel->emplace(FCodeTable->FieldByName("FBARRA_LOTETALLA")->AsString(),
                             FCodeTable->FieldByName("FBARRA_CODE")->AsString());
    if (!mark.empty()) FCodeTable->GotoBookmark(mark);
  }
  const auto found = FCodesByLabel->find(Label);
  return found != FCodesByLabel->end() ? found->second : std::string();
}

// The list is disabled during a load and when it holds just the placeholder, so both cases show 0.
void TQuenzCodigoUnicoForm::ShowTotal() {
  ui->Label_Registro->setText("Total :" + QString::number(ui->ListCode->isEnabled() ? ui->ListCode->Count() : 0));
}

void TQuenzCodigoUnicoForm::ShowProgress(int Count) {
  const QRect list = ui->ListCode->geometry();
  ui->PanelProgress->setGeometry(list.x() + 25, list.y() + (list.height() - ui->PanelProgress->height()) / 2,
                                 list.width() - 50, ui->PanelProgress->height());
  ui->Pbar->resize(ui->PanelProgress->width() - 15, ui->Pbar->height());
  // At least 1, because a QProgressBar with both limits at 0 turns into a busy indicator.
  ui->Pbar->setMaximum(std::max(Count, 1));
  ui->Pbar->setValue(0);
  ui->PanelProgress->setVisible(true);
  // Painted at once, since the loading loop does not return to the event loop in between.
  ui->PanelProgress->repaint();
}

void TQuenzCodigoUnicoForm::StepProgress() {
  // Capped because the steps can outnumber the expected count: 20 lots against 12 codes stop the
  // bar at 12.
  if (ui->PanelProgress->isVisible()) ui->Pbar->setValue(std::min(ui->Pbar->value() + 1, ui->Pbar->maximum()));
}

void TQuenzCodigoUnicoForm::LoadItemCodes() {
  // Runs on the early return, the normal end and an exception alike. The list may be empty even
  // when the table has rows, because AddNode can skip them, so the row count of the list decides.
  struct TEnd {
    TQuenzCodigoUnicoForm* F;
    ~TEnd() {
      if (F->ui->ListCode->Count() > 0) F->ui->ListCode->setEnabled(true);
      else {
        F->ui->ListCode->AddRow(QString());
        F->ui->ListCode->setEnabled(false);
      }
      F->ui->PanelProgress->setVisible(false);
      if (F->ui->EditCodigo->isVisible()) F->ui->EditCodigo->setFocus();
    }
  } end{this};
  if (FCodeTable == nullptr || FCodeTable->RecordCount() == 0) return;
  const int count = FCodeTable->RecordCount();
  if (count > kProgressThreshold) ShowProgress(count);
  for (FCodeTable->First(); !FCodeTable->Eof(); FCodeTable->Next()) {
    AddNode(FCodeTable->FieldByName("FBARRA_CODE")->AsString(), std::string(), true, false, true,
            FCodeTable->FieldByName("FBARRA_TIPO")->AsInteger());
    StepProgress();
  }
}

// Shared ending of the lot and matrix loads. An empty result disables the generate button and adds
// a blank row before the message appears.
void TQuenzCodigoUnicoForm::EndCellLoad() {
  if (ui->ListCode->Count() > 0) {
    ui->ListCode->setEnabled(true);
    ui->B_Incluir009->setEnabled(true);
    ui->ListCode->SetItemIndex(0);
    ui->ListCode->setFocus();
  } else {
    ui->B_Incluir009->setEnabled(false);
    ui->ListCode->AddRow(QString());
    ui->ListCode->setEnabled(false);
    ShowStandardMessage(9);
    ui->ListCode->repaint();
  }
}

// Lists the item's visible lots, each with the first code stored under its name. The lots table is
// borrowed, so its index is saved beforehand and restored with the range.
void TQuenzCodigoUnicoForm::LoadLotCells() {
  TTarvelTable* lots = FSourceTable;
  if (lots == nullptr) return EndCellLoad();
  FSavedIndexName = lots->IndexName();
  // The range and index go back, the progress hides and the load ends
  // alike after an error, which then goes on to the caller.
  const auto end = [this, lots] {
    try {
      lots->CancelRange();
      lots->SetIndexName(FSavedIndexName);
    } catch (const std::exception&) {
    }
    ui->PanelProgress->setVisible(false);
    EndCellLoad();
  };
  try {
    lots->SetIndexName("FL_KEYLOAD");
    // Refreshed before the range is set, so that the walk starts from current rows.
    lots->Refresh();
    lots->SetRange({data::TVariant(kLotKind), data::TVariant(FCodigo)},
                   {data::TVariant(kLotKind), data::TVariant(FCodigo)});
    if (FCodeTable != nullptr && FCodeTable->RecordCount() > kProgressThreshold)
      ShowProgress(FCodeTable->RecordCount());
    // Lots marked not visible still advance the bar but are not listed.
    for (lots->First(); !lots->Eof(); lots->Next()) {
      if (lots->FieldByName("FL_VISIBLE")->AsBoolean()) {
        const std::string lot = lots->FieldByName("FL_LOTE")->AsString();
        AddNode(FindCodeOfLabel(lot), lot, true, false, true, 0);
      }
      StepProgress();
    }
  } catch (...) {
    end();
    // The cleanup runs once on either path: the call after the try block is reached only when
    // nothing was thrown.
    throw;
  }
  end();
}

// Finds the item's category and lists a row for each cell label of its matrix. A category that is
// not found leaves the list empty, and EndCellLoad then reports it.
void TQuenzCodigoUnicoForm::LoadMatrixCells() {
  TTarvelTable* categories = FSourceTable;
  if (categories == nullptr) return EndCellLoad();
  FSavedIndexName = categories->IndexName();
  const auto end = [this, categories] {
    ui->PanelProgress->setVisible(false);
    EndCellLoad();
    try {
      categories->SetIndexName(FSavedIndexName);
    } catch (const std::exception&) {
    }
  };
  try {
    categories->SetIndexName("");
    if (categories->FindKey({data::TVariant(FCategoria)})) {
      const records::TMatrixAxes axes = records::ReadMatrixAxes(*categories);
      // The expected count is the sum of the two axes, so 3 and 4 give 7; negative counts are
      // taken as 0.
      ShowProgress(std::max(0, axes.CountX) + std::max(0, axes.CountY));
      for (const std::string& label : records::MatrixCellLabels(axes)) {
        AddNode(FindCodeOfLabel(label), label, true, false, true, 0);
        StepProgress();
      }
    }
  } catch (...) {
    end();
    throw;
  }
  end();
}

void TQuenzCodigoUnicoForm::DrawRow(QPainter& Painter, int Index, const QRect& Rect, bool Selected) {
  if (Selected)
    Painter.fillRect(Rect, ui->TitulosHeader->Colour);
  else
    Painter.fillRect(Rect, ui->ListCode->palette().base());
  Painter.setPen(Selected ? Qt::white : Qt::black);
  const int first = ui->TitulosHeader->Width(0);
  // The divider stands 2 pixels before the code column: a first column 180 wide puts it at 178.
  if (FKind == 1 || FKind == 2) Painter.drawLine(first - 2, Rect.top(), first - 2, Rect.bottom());
  const TNodoUnico* node = Node(Index);
  // The placeholder row gets its background and divider but no text.
  if (node == nullptr) return;
  const int textTop = Rect.top() + 2;
  const QRect text(Rect.left(), textTop, Rect.width(), Rect.height() - 2);
  if (FKind == 0) {
    QString s = CodeText(node->CodigoUnico);
    if (node->TipoCodigo > 0) s += QStringLiteral(" (Oferta o Presentación)");
    // For kind 0 the first column is 0 wide, so the code starts 2 pixels from the left edge.
    Painter.drawText(text.adjusted(first + 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, s);
  } else {
    Painter.drawText(QRect(Rect.left() + 2, textTop, first - 4, Rect.height() - 2), Qt::AlignLeft | Qt::AlignTop,
                     CodeText(node->Etiqueta));
    Painter.drawText(text.adjusted(first + 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, CodeText(node->CodigoUnico));
  }
}

// Called with true on entering the list and false on leaving it, so the four key switches change
// together. On entry the first row is selected if none is, while an existing selection stays.
void TQuenzCodigoUnicoForm::SetListKeyMode(bool InList) {
  SetEnterAsTab(InList);
  SetEnterInherited(InList);
  FNoArrowNavigation = InList;
  FComboArrowCodes = InList;
  if (InList && ui->ListCode->isEnabled() && ui->ListCode->ItemIndex() < 0 && ui->ListCode->Count() > 0)
    ui->ListCode->SetItemIndex(0);
}

}  // namespace tarvel::inventory

#include "moc_QuenzCodigoUnicoForm.cpp"
