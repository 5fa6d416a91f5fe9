// The search side of the information window: the index menu, the
// incremental search (a range on the current index), the word filter and
// the SQL text search.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>

#include "app/records/core/SearchRules.h"
#include "app/records/core/TextRules.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzInfoForm.h"

namespace tarvel::records {

namespace {

QString SearchQ(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kSearchFailed = "No es posible ejecutar la búsqueda";
// Caps the rows taken from a query twice: RunSqlSearch sizes the row buffers with it and
// FillRowsFromQuery stops its loop at it.
constexpr int kSqlRowLimit = 1000;

// Cuts at the last dot, so "Sfonos.DAT" gives "Sfonos"; a name without a dot comes back whole. The
// search uses it for the name of the .SQL file and for the table name in the statement.
std::string BaseName(const std::string& file) {
  const auto dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

// ---- index menu ----

void TQuenzInfoForm::BuildIndexMenu() {
  Table->SetIndexName(std::string());
  Table->TarvelIndexDefs().Update();
  MenuButtom->clear();
  bool first = true;
  // Each index is matched to the visible field that IndexFieldName derives from its field list. An
  // index whose field is hidden or absent gets no menu entry, and its IndexColumn and IndexField
  // slots are not written here.
  for (int k = 0; k < Table->TarvelIndexDefs().Count(); ++k) {
    const std::string name = IndexFieldName(Table->TarvelIndexDefs()[k]->Fields());
    // Counts the visible fields passed before field n, which is the list column before extra
    // columns are allowed for; hidden fields do not count.
    std::uint8_t visible = 0;
    for (int n = 0; n < Table->FieldCount(); ++n) {
      data::TField* f = Table->Fields()[n];
      if (!f->Visible()) continue;
      bool taken = false;
      // Two indexes that lead to the same label give a single entry, that of the lower index
      // number.
      for (QAction* a : MenuButtom->actions()) taken = taken || a->text() == SearchQ(f->DisplayLabel());
      if (f->FieldName() == name && !taken) {
        // The first index that earns an entry also becomes the table's current index.
        if (first) {
          Table->SetIndexName(Table->TarvelIndexDefs()[k]->Name());
          first = false;
        }
        QAction* item = MenuButtom->addAction(SearchQ(f->DisplayLabel()));
        // The tag carries the index number, which IndexMenuClick reads back to switch the search
        // to it.
        item->setProperty("tag", k);
        item->setToolTip(QString::number(n));
        connect(item, &QAction::triggered, this, [this, item] { shell::RunHandler([this, item] { IndexMenuClick(item); }); });
        if (k < static_cast<int>(IndexColumn.size())) {
          // The extra columns sit behind the first two visible fields, so later fields shift by
          // their count. With two extra columns, the second visible field (visible = 1) stays in
          // column 1 and the fourth (visible = 3) lands in column 5.
          IndexColumn[k] = visible < 2 ? visible : ExtraColumnCount() + visible;
          IndexField[k] = n;
        }
        break;
      }
      ++visible;
    }
  }
  NoSearchIndex = MenuButtom->actions().isEmpty();
  TwoKeyColumns = MenuButtom->actions().size() > 1;
}

// Finds the first index with at least one existing field that is not an autoincrement, and also
// stores it as the current index number. With index 0 on an autoincrement field and index 1 on a
// text field it returns 1. If none qualifies it returns 0 and leaves the current number alone.
int TQuenzInfoForm::FirstSearchableIndex() {
  Table->TarvelIndexDefs().Update();
  for (int k = 0; k < Table->TarvelIndexDefs().Count(); ++k) {
    try {
      const QStringList fields = SearchQ(Table->TarvelIndexDefs()[k]->Fields()).split(';', Qt::SkipEmptyParts);
      for (const QString& name : fields) {
        data::TField* f = Table->FindField(name.toStdString());
        if (f && f->DataType() != data::ftAutoInc) {
          CurrentIndexNumber() = static_cast<std::uint8_t>(k);
          return k;
        }
      }
    } catch (...) {
      // an index that cannot be probed is passed over
    }
  }
  return 0;
}

// Number 0 counts as "not settled yet" and goes through FirstSearchableIndex, so this getter can
// change the current index number. A number past the last index gives an empty name instead of an
// access out of range.
std::string TQuenzInfoForm::CurrentIndexName() {
  Table->TarvelIndexDefs().Update();
  const int k = CurrentIndexNumber() == 0 ? FirstSearchableIndex() : CurrentIndexNumber();
  if (k >= Table->TarvelIndexDefs().Count()) return {};
  return Table->TarvelIndexDefs()[k]->Name();
}

void TQuenzInfoForm::IndexMenuClick(QAction* Item) {
  ui->BandBusqueda->setText(SearchQ(shell::MenuCaptionToTitle(Item->text().toStdString(), false, U'&')));
  // Choosing the index already in use only refreshes the caption above; the typed text and the
  // list stay as they are.
  const int tag = Item->property("tag").toInt();
  if (tag == CurrentIndexNumber()) return;
  ui->TextSearch->clear();
  ui->TextSearch->setEditText(QString());
  // The old number must be kept before it is overwritten: MoveIndexColumnFirst needs it to note
  // where the former index's column went.
  const int old = CurrentIndexNumber();
  CurrentIndexNumber() = static_cast<std::uint8_t>(tag);
  MoveIndexColumnFirst(old);
  RunSearch(Item, ReloadOnSearch != 0);
}

// Swaps the current index's column with column 0: titles, widths, minimum widths, field mapping
// and index mapping change together, since the list draws from all of them. Nothing happens when
// the index has no column slot or its column is already first.
void TQuenzInfoForm::MoveIndexColumnFirst(int OldNumber) {
  const int current = CurrentIndexNumber();
  if (current >= static_cast<int>(IndexColumn.size())) return;
  const int column = IndexColumn[current];
  if (column <= 0 || column >= Titulos->Count()) return;
  const QString text0 = Titulos->Text(0), textC = Titulos->Text(column);
  const int width0 = Titulos->Width(0), widthC = Titulos->Width(column);
  Titulos->SetText(0, textC);
  Titulos->SetText(column, text0);
  // A minimum is lowered when the width about to arrive is smaller. With a minimum of 80 in column
  // 0 and an incoming width of 50, the minimum becomes 50 before the width is set.
  if (Titulos->MinWidth(0) > widthC) Titulos->SetMinWidth(0, widthC);
  if (Titulos->MinWidth(column) > width0) Titulos->SetMinWidth(column, width0);
  {
    // No width signal goes out while only one of the two columns has been changed.
    const QSignalBlocker block(Titulos);
    Titulos->SetWidth(0, widthC);
    Titulos->SetWidth(column, width0);
  }
  // Column positions follow the new widths.
  int total = 0;
  // Running sum of the widths: 100, 60 and 40 give ColumnX[1] = 100, ColumnX[2] = 160 and
  // ColumnX[3] = 200. ColumnX[0] is not touched.
  for (int i = 0; i < Titulos->Count() && i + 1 < static_cast<int>(ColumnX.size()); ++i) {
    total += Titulos->Width(i);
    ColumnX[i + 1] = total;
  }
  // The two indexes trade places in the map. If index 3 moves from column 2 to the front and index
  // 1 was current before, IndexColumn[3] becomes 0 and IndexColumn[1] becomes 2.
  IndexColumn[current] = 0;
  if (OldNumber >= 0 && OldNumber < static_cast<int>(IndexColumn.size())) IndexColumn[OldNumber] = column;
  std::swap(ColumnField[0], ColumnField[column]);
  ListItems->viewport()->update();
}

// ---- searching ----

void TQuenzInfoForm::BusquedaButton1Click(QObject* Sender) { RunSearch(Sender, true); }

void TQuenzInfoForm::TextSearchKeyPress() {
  SearchRequested = true;
  BusquedaButton1Click(ui->TextSearch);
}

void TQuenzInfoForm::TextSearchDblClick() {
  const QString text = ui->TextSearch->currentText();
  // A text already in the drop-down list, compared exactly and with case, ends here without a new
  // search. A new text is remembered in the list first; an empty one is searched for but not
  // added.
  if (ui->TextSearch->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) return;
  if (!text.isEmpty()) {
    const QSignalBlocker block(ui->TextSearch);
    ui->TextSearch->addItem(text);
    ui->TextSearch->setEditText(text);
  }
  SearchRequested = true;
  BusquedaButton1Click(ui->TextSearch);
}

// Chooses between three searches. A text with '*' runs the SQL search if the table has a non-empty
// .SQL file, otherwise the word filter; a text without '*' becomes a range on the current index.
// The word filter and the range share the reload further down, while the SQL path returns before
// it.
void TQuenzInfoForm::RunSearch(QObject* Sender, bool Reload) {
  const int previousMode = ResultMode;
  // Copies, because FillRowsFromQuery writes over the row buffers and a failed SQL search has to
  // put the old rows back.
  auto previousTexts = RowTexts;
  auto previousKeys = RowKeys;
  ResultMode = 0;
  SetBufferRows(VisibleRows + 5);
  // Only a tool button with a menu is concerned; for other senders, such as the menu's actions or
  // the text box, the cast gives null and the step is skipped.
  if (auto* button = qobject_cast<QToolButton*>(Sender); button && button->menu()) button->menu()->hide();
  const std::string text = ui->TextSearch->currentText().toStdString();
  bool scan = false;
  if (SearchEnabled) {
    if (text.find('*') != std::string::npos) {
      const auto& folders = shell::FolderSettings();
      // For the table "Sfonos.DAT" this reads "Sfonos.SQL" in the data folder. Its lines are the
      // field list for the statement; a missing or empty file leads on to the word filter.
      const auto lines = ReadTextLines(folders.DirectorioBase + folders.DirectorioDatos + BaseName(Table->TableName()) +
                                       ".SQL");
      if (lines && !lines->empty()) {
        SqlFieldList = *lines;
        RunSqlSearch();
        if (FSqlFailed) {
          // The list keeps its previous rows.
          ResultMode = previousMode;
          RowTexts = std::move(previousTexts);
          RowKeys = std::move(previousKeys);
          FocusWithHint(ui->TextSearch);
          return;
        }
        // Marks the rows as coming from a query; any new search first sets the mode back to 0.
        ResultMode = 1;
        ui->ScrollV->setVisible(false);
        if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
        FocusWithHint(ui->TextSearch);
        return;
      }
    }
    const bool filtered = text.find('*') != std::string::npos;
    try {
      if (filtered) {
        ListItems->setUpdatesEnabled(false);
        ListLocked = true;
        FilterActive = true;
        FilterText = UpperText(text);
        // Text and words are taken over before the box is emptied below, since the filter callback
        // works from FWordFilter alone.
        FWordFilter = ParseFilterWords(FilterText);

        // ApplySearchRange reads this box later. Left in place, the words with '*' would be taken
        // for a value of the index; emptied, they leave the range to the preset one or to none.
        ui->TextSearch->setEditText(QString());
        FScanStop = false;
        FProgressCalls = 0;
        WordFilterCalls = 0;
        FScanning = true;
        // A new filter, never the previous one's state (counts included).
        Table->SetFiltered(false);
        // The words match a record's own values: the engine asks about each
        // record once per scan, not again at every read of the list.
        Table->SetFilterRecordBound(true);
        Table->SetOnFilterRecord([this](data::TDataSet* d, bool& accept) { WordFilterRecord(d, accept); });
        Table->SetFiltered(true);
      } else {
        Table->SetFiltered(false);
        Table->SetOnFilterRecord(nullptr);
        Table->SetFilterRecordBound(false);
        FilterActive = false;
      }
    } catch (...) {
    }
    // Set after the catch, so EndScan also runs when setting up the filter failed halfway with the
    // list already locked.
    scan = filtered;
  }
  try {
    Table->TarvelIndexDefs().Update();
    // The index comes before the range, because a range applies to the index in use, and the range
    // comes before the scroll bar and the reload, which depend on the rows it leaves.
    Table->SetIndexName(MapIndexName(CurrentIndexName()));
    ApplySearchRange();
    UpdateScrollBar();
    ListItems->clear();
    if (Reload) ReloadFromFirst(true);
    else RefreshList();
  } catch (...) {
    // search failures leave the list as it is
  }
  // Stands outside the try block so that the list is unlocked and painted again even if the reload
  // raised an error.
  if (scan) EndScan();
  // The list lays out the rows found now, not at its next idle moment, so
  // that what the window paints next shows them.
  ListItems->doItemsLayout();
  ListItems->viewport()->repaint();
  if (LayoutControls && DetalleButton) DetalleButton->setEnabled(false);
  FocusWithHint(ui->TextSearch);
}

// Turns the search into bounds on the current index. A preset range wins over the typed text, and
// with neither the range is cancelled. Each text or number case returns once its range is set;
// whatever falls out of the switch ends at the final CancelRange.
void TQuenzInfoForm::ApplySearchRange() {
  const std::string text = ui->TextSearch->currentText().toStdString();
  if (text.empty() && PresetRange.empty()) {
    Table->CancelRange();
    return;
  }
  if (!PresetRange.empty()) {
    ApplyPresetRange();
    return;
  }
  const int k = CurrentIndexNumber();
  if (k >= static_cast<int>(IndexField.size())) return;
  // BuildIndexMenu stored the field position for each index number; the field's type decides how
  // the typed text is read.
  data::TField* f = Table->Fields()[IndexField[k]];
  const TFormatSettings& fs = GetFormatSettings();
  try {
    switch (f->DataType()) {
      case data::ftString: case data::ftFixedChar: case data::ftWideString: {
        const TTextRange r = StringSearchRange(text);
        Table->SetRange({data::TVariant(r.Low)}, {data::TVariant(r.High)});
        return;
      }
      case data::ftSmallint: case data::ftInteger: case data::ftWord: case data::ftAutoInc: case data::ftLargeint:
        if (auto r = IntegerSearchRange(text)) {
          Table->SetRange({data::TVariant(r->first)}, {data::TVariant(r->second)});
          return;
        }
        break;
      case data::ftFloat: case data::ftCurrency: case data::ftBCD:
        // The decimal separator comes from the format settings, so the text is read the way the
        // user writes numbers.
        if (auto r = NumberSearchRange(text, fs.DecimalSeparator)) {
          Table->SetRange({data::TVariant(r->first)}, {data::TVariant(r->second)});
          return;
        }
        break;
      case data::ftDate: case data::ftTime: case data::ftDateTime:
        if (auto r = DateSearchRange(text, fs)) {
          // Dates, times and combined values all go to the engine as doubles.
          Table->SetRange({data::TVariant(static_cast<double>(r->first))},
                          {data::TVariant(static_cast<double>(r->second))});
          return;
        }
        break;
      default: break;
    }
  } catch (...) {
    // a value the index does not take is not reported
  }
  // A text that is no value of the index's type leaves no range.
  Table->CancelRange();
}

// ---- word filter ----

void TQuenzInfoForm::WordFilterRecord(data::TDataSet* DataSet, bool& Accept) {
  // Called by the engine for a record during the filter pass; it decides acceptance, moves the
  // progress bar and lets pending input in, so FScanStop may change in the middle of a call.
  ++WordFilterCalls;
  if (FScanStop) {
    Accept = true;  // the scan was ended: the remaining records pass
    return;
  }
  // Short tables, up to 50 records, are scanned without a panel. With 60 records the first call
  // shows the panel at 0, the next 60 calls step it to 60, and there it is hidden and FilterActive
  // cleared, which skips this block from then on.
  if (FilterActive && RecordCountAtShow >= 51) {
    if (!PanelProgress->isVisible() && FProgressCalls == 0) {
      ShowProgressPanel(true);
      ProgressShown = true;
    } else if (PanelProgress->isVisible()) {
      ProgressBar1->setValue(ProgressBar1->value() + 1);
      if (ProgressBar1->value() >= ProgressBar1->maximum()) {
        PanelProgress->setVisible(false);
        FilterActive = false;
      }
    }
    ++FProgressCalls;
  }
  std::vector<std::string> texts;
  texts.reserve(DataSet->FieldCount());
  std::string previous;
  for (int n = 0; n < DataSet->FieldCount(); ++n) {
    // Each text is built with the preceding field's text at hand, empty for the first field, so
    // the fields must be visited in order.
    previous = ComparableFieldText(*DataSet->Fields()[n], previous);
    texts.push_back(previous);
  }
  Accept = FilterAccepts(FWordFilter, texts);
  // A pending key press or left click ends the scan.
  // Timers stay queued: the list's own timers would otherwise run inside
  // the engine's filter pass and disturb the filter it is building.
  QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
  // The events just handled may have set the flag. The list is released at once, while the engine
  // may still be passing over the remaining records; EndScan then removes the filter.
  if (FScanStop) {
    ListItems->setUpdatesEnabled(true);
    ListLocked = false;
    PanelProgress->setVisible(false);
  }
}

// Closes a word-filter scan. After a complete scan the filter stays on the table, so the list
// keeps showing only matching records; just the scan flags, the lock and the panel are reset.
void TQuenzInfoForm::EndScan() {
  FScanning = false;
  if (FScanStop) {
    // The remaining records are no longer filtered.
    try {
      Table->SetFiltered(false);
      Table->SetOnFilterRecord(nullptr);
      Table->SetFilterRecordBound(false);
    } catch (...) {
    }
  }
  FilterActive = false;
  ListLocked = false;
  ListItems->setUpdatesEnabled(true);
  PanelProgress->setVisible(false);
  ListItems->viewport()->update();
}

void TQuenzInfoForm::ShowProgressPanel(bool Show) {
  // The maximum is at least 1, because a Qt progress bar with the range 0 to 0 shows a busy
  // animation instead of a value.
  ProgressBar1->setRange(0, std::max(1, RecordCountAtShow));
  ProgressBar1->setValue(0);
  PanelProgress->raise();
  const QWidget* content = ui->ScrollBoxTitle->Content();
  const QPoint origin = content->mapFrom(this, QPoint((width() - PanelProgress->width()) / 2, 0));
  // Centred over the list: with the list at 40 and 300 high, a panel 60 high goes to 40 + (300 -
  // 60) / 2 = 160.
  PanelProgress->move(origin.x(), ListItems->y() + (ListItems->height() - PanelProgress->height()) / 2);
  PanelProgress->setVisible(Show);
  LabelUpdate->setText(QStringLiteral("Espere buscando..."));
  // Painted now, since the work that follows may keep the event loop from doing so.
  PanelProgress->repaint();
}

// ---- SQL search ----

void TQuenzInfoForm::RunSqlSearch() {
  ShowProgressPanel(true);
  // The query reports percentages; FillRowsFromQuery later switches the bar to row counts.
  ProgressBar1->setRange(0, 100);
  shell::TSistemaFiles* files = shell::SistemaFiles();
  const auto& folders = shell::FolderSettings();
  TTarvelSession* local = nullptr;
  FScanStop = false;
  FSqlFailed = false;
  try {
    // A remote connection queries through the shared session and database. Otherwise the separate
    // local query session is used with the data folder as database, and its private folder is set
    // only while the session is inactive.
    if (shell::DataSettings().ConexionRemota && files) {
      k7Query->SetSessionName(files->k7SessionComponent->SessionName());
      k7Query->SetDatabaseName(files->k7DataBaseI->DatabaseName());
    } else {
      if (files) {
        local = files->LocalQuerySession;
        if (!local->Active()) local->SetPrivateDir(folders.DirectorioBase + folders.DirectorioLocal);
        local->Open();
        k7Query->SetSessionName(local->SessionName());
      } else {
        k7Query->SetSessionName(std::string());
      }
      k7Query->SetDatabaseName(folders.DirectorioBase + folders.DirectorioDatos);
    }
    Table->CancelRange();
    const auto statement =
        SqlSearchStatement(BaseName(Table->TableName()), SqlFieldList, ui->TextSearch->currentText().toStdString(),
                           [this](const std::string& name) { return Table->FindField(name) != nullptr; });
    // Without a statement there is nothing to run, so this joins the common failure path: message,
    // FSqlFailed, and the old rows restored by RunSearch.
    if (!statement) throw std::runtime_error("field list");
    LastSqlStatement = *statement;
    k7Query->SQL().Clear();
    k7Query->SQL().Add(*statement);
    // Handling events here lets a key or click set FScanStop while the query runs; the abort flag
    // then passes the stop to the engine.
    k7Query->OnQueryProgress = [this](TTarvelQuery*, std::uint16_t percent, bool& abort) {
      ProgressBar1->setValue(percent);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (FScanStop) abort = true;
    };
    FScanning = true;
    k7Query->Prepare();
    k7Query->Open();
    // A stop during the query counts as a failure, whereas a stop while the rows are being copied
    // keeps those already read.
    if (FScanStop) throw std::runtime_error("aborted");
    if (k7Query->IsEmpty()) {
      FillPlaceholders(true, false);
      FShownCount = 0;
    } else {
      int affected = k7Query->RowsAffected();
      // RowsAffected may give no usable count, and RecordCount then replaces it: -1 with 40
      // records gives 40, while 2500 is cut to 1000.
      if (affected <= 0) affected = k7Query->RecordCount();
      const int limit = std::min(affected, kSqlRowLimit);
      FShownCount = limit;
      // The buffers must have their size before FillRowsFromQuery, which writes RowKeys[i] and
      // RowTexts[i] without checking it.
      SetBufferRows(limit);
      FillRowsFromQuery();
      ListItems->setEnabled(true);
    }
    StatusBarRefresh();
  } catch (...) {
    PanelProgress->setVisible(false);
    FScanning = false;
    FSqlFailed = true;
    ui::MessageDlg(QString::fromUtf8(kSearchFailed), ui::TMsgDlgType::mtWarning, ui::mbOK);
  }
  FScanning = false;
  // Runs after success and failure alike, in a try block of its own so that an error while closing
  // does not leave the method. Only the local session is closed; the shared one stays open.
  try {
    k7Query->Close();
    k7Query->UnPrepare();
    if (local) local->Close();
  } catch (...) {
  }
  PanelProgress->setVisible(false);
}

void TQuenzInfoForm::FillRowsFromQuery() {
  ProgressBar1->setRange(0, std::max(1, FShownCount));
  ProgressBar1->setValue(0);
  ListItems->setUpdatesEnabled(false);
  ListItems->clear();
  try {
    // The row key is the configured key field, or the query's first column when none is named.
    data::TField* key = KeyFieldName.empty() ? k7Query->Fields()[0] : k7Query->FieldByName(KeyFieldName);
    int i = 0;
    for (k7Query->First(); !k7Query->Eof() && i < FShownCount && i < kSqlRowLimit; k7Query->Next(), ++i) {
      RowKeys[i] = key->AsString();
      RowFetched(i);
      // Every item has the same text; the cell contents are kept in RowTexts.
      ListItems->addItem(QStringLiteral("Data"));
      for (int j = 0; j < ColumnCount; ++j) RowTexts[i][j] = CellText(j, k7Query.get());
      ProgressBar1->setValue(i + 1);
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (FScanStop) {
        // The current row is already complete, so it is counted before leaving: a stop during the
        // third row (i = 2) gives three shown rows.
        ++i;
        break;
      }
    }
    // Fewer rows may have been read than the count announced.
    FShownCount = std::min(FShownCount, i);
  } catch (...) {
  }
  ListItems->setUpdatesEnabled(true);
  SelectListRow(0);
}

}  // namespace tarvel::records
