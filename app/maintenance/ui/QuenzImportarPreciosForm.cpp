/*
 * Exports item prices, costs, presentations or offers to an exchange file and imports such a file
 * into the local tables. An export opens the tables, writes a header and then walks either the
 * filtered range or the ticked selection, writing blocks for each item that qualifies. An import
 * checks the whole file first, then the password and the validity date, and only then merges block
 * by block, listing what it could not process. FTables holds the open tables for one run, while
 * Stop and Cancelled carry the end of a scan between the loops and their callers. The items picker
 * is created when the window is shown and kept until it is destroyed.
 */
#include "app/maintenance/ui/QuenzImportarPreciosForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>

#include "app/maintenance/core/CopyServices.h"
#include "app/maintenance/ui/CopyFiles.h"
#include "app/maintenance/ui/FileListBox.h"
#include "app/maintenance/ui/FolderChoice.h"
#include "app/maintenance/ui/QuenzReporteNovedadesForm.h"
#include "app/maintenance/ui/RecuperaFiles.h"
#include "app/records/core/TextRules.h"
#include "app/reports/ui/InventoryPickers.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/ItemWindows.h"
#include "app/shell/ui/PurchaseWindows.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/Fields.h"
#include "platform/data/FormatSettings.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/StatusBar.h"
#include "ui_QuenzImportarPreciosForm.h"

namespace tarvel::maintenance {

namespace {

constexpr const char* kPriceCancelQuestion = "Cancelar operación. Confirme su selección ?";
// Item data role under which both lists keep a pair of code and description. A row without the
// pair is a blank placeholder.
constexpr int kNodeRole = Qt::UserRole + 1;

QString PriceQ(const std::string& s) { return QString::fromStdString(s); }
std::string PriceS(const QString& s) { return s.toStdString(); }
std::string PriceTrimmed(const QLineEdit* e) { return PriceS(e->text().trimmed()); }

std::string WithBackslash(std::string Folder) {
  // An empty folder stays empty, so it does not turn into the root. A text that already ends in
  // either kind of slash is left alone: "C:\X" becomes "C:\X\" and "C:/X/" stays.
  if (!Folder.empty() && Folder.back() != '\\' && Folder.back() != '/') Folder += '\\';
  return Folder;
}

// The local folder of the company: DirectorioBase + DirectorioLocal.
std::string PriceLocalFolder() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  return WithBackslash(f.DirectorioBase + f.DirectorioLocal);
}

// A folder text on drive A or B (the folders TARVEL_DRIVE_A/B name).
bool OnRemovableDrive(const std::string& Text) {
  // Tests just the first two characters, so "A:" and "b:\DATA" both count. The export then works
  // in the local folder and copies to the drive afterwards; the import restores from the drive
  // first.
  return Text.size() >= 2 && Text[1] == ':' && (Text[0] == 'A' || Text[0] == 'B' || Text[0] == 'a' || Text[0] == 'b');
}

double PriceWorkingDate() {
  TDateTime d = 0;
  const std::string& text = shell::SessionSettings().FechaTrabajo;
  if (!text.empty() && data::TryStrToDate(text, d)) return d;
  // Without a usable working date, today's date becomes a count of days from 30/12/1899, the same
  // scale as TDateTime: 01/01/1900 gives 2.
  return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

std::string PriceTodayText() {
  const std::string& text = shell::SessionSettings().FechaTrabajo;
  return text.empty() ? shell::CommonSettings().FallbackDateText : text;
}

void PutNode(QListWidgetItem* Row, const TNodoNovedad& Node) {
  Row->setData(kNodeRole, QVariant::fromValue(QStringList{PriceQ(Node.Codigo), PriceQ(Node.Descripcion)}));
}

// The owner-drawn rows of the two lists: code up to 149, description from
// 151; a row without a node shows blanks.
class TNodeRowDelegate : public QStyledItemDelegate {
 public:
  TNodeRowDelegate(QObject* Parent, bool Checks) : QStyledItemDelegate(Parent), FChecks(Checks) {}
  void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    const bool selected = (O.state & QStyle::State_Selected) != 0;
    P->save();
    P->fillRect(O.rect, selected ? O.palette.color(QPalette::Active, QPalette::Highlight) : O.palette.color(QPalette::Base));
    P->setPen(selected ? O.palette.color(QPalette::HighlightedText) : QColor(Qt::black));
    // A placeholder row has no data under the role, so the list is empty and both columns are
    // drawn as a blank.
    const QStringList node = I.data(kNodeRole).toStringList();
    const int left = O.rect.left();
    if (FChecks) {
      // The base class paint is not called, so the box has to be drawn here for the check state to
      // be visible.
      QStyleOptionButton box;
      box.rect = QRect(left + 1, O.rect.top() + 1, 12, 12);
      box.state = QStyle::State_Enabled |
                  (I.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, P);
    }
    const QString code = node.size() == 2 ? node[0] : QStringLiteral(" ");
    const QString desc = node.size() == 2 ? node[1] : QStringLiteral(" ");
    // The code column ends at 149 in both lists: 134 pixels wide after a check box that takes the
    // first 15, or 147 wide after a margin of 2.
    P->drawText(QRect(left + (FChecks ? 15 : 2), O.rect.top(), 149 - (FChecks ? 15 : 2), O.rect.height()),
                Qt::AlignVCenter | Qt::AlignLeft, code);
    P->drawText(QRect(left + 151, O.rect.top(), 465, O.rect.height()), Qt::AlignVCenter | Qt::AlignLeft, desc);
    P->setPen(Qt::gray);
    P->drawLine(left + 149, O.rect.top(), left + 149, O.rect.bottom());
    P->restore();
  }

 private:
  bool FChecks;
};

}  // namespace

// The tables of one run, opened through OpenTables and closed together when the struct goes.
// Categories stays null during an export.
struct TQuenzImportarPreciosForm::TTables {
  std::unique_ptr<TTarvelTable> Items, Suppliers, Offers, Fixed, Categories;
  // The struct keeps ownership and the pointer returned is valid until CloseTables. If the open
  // throws, the table object is already stored and is released with the rest.
  TTarvelTable* Make(std::unique_ptr<TTarvelTable>& T, const char* Base, bool Suffixed) {
    T = std::make_unique<TTarvelTable>(nullptr);
    T->SetName(Base);
    shell::OpenDataTable(T.get(), Base, Suffixed);
    return T.get();
  }
  ~TTables() {
    for (auto* t : {&Items, &Suppliers, &Offers, &Fixed, &Categories}) {
      // A destructor must not let an exception out, and a close that fails must not keep the other
      // tables open. A table that was never made or is already closed is passed over.
      try {
        if (*t && (*t)->Active()) (*t)->Close();
      } catch (...) {
      }
    }
  }
};

TQuenzImportarPreciosForm::TQuenzImportarPreciosForm(QWidget* owner)
    : TEForm(owner), ui(std::make_unique<Ui::QuenzImportarPreciosForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // Position n - 1 holds the box of price level n; the loops over levels 1 to 6 rely on this
  // order.
  CheckPrecio = {ui->CheckPrecio1, ui->CheckPrecio2, ui->CheckPrecio3,
                 ui->CheckPrecio4, ui->CheckPrecio5, ui->CheckPrecio6};
  FStatusBar = ui->StatusBar;

  // Tags as the form gives them (the .ui's tag properties).
  for (QPushButton* b : {ui->B_Iniciar015, ui->B_Salir016, ui->B_Novedades018, ui->B_SalirN016, ui->B_Imprimir004,
                         ui->B_Filtros007, ui->B_Seleccion026, ui->B_Avanzado025, ui->B_SalirFiltros016,
                         ui->B_IniciarSel015, ui->B_SalirSelec016, ui->B_SalirAvanzado016})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { B_Iniciar015Click(ui::TagOf(b)); }); });
  for (QPushButton* b : {ui->B_Desde, ui->B_Hasta, ui->B_Categorias, ui->B_Proveedor})
    connect(b, &QPushButton::clicked, this, [this, b] { shell::RunHandler([this, b] { DetalleDesde006Click(ui::TagOf(b)); }); });
  connect(ui->B_Ofertas, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_OfertasClick(); }); });
  connect(ui->AttachSource006, &QPushButton::clicked, this,
          [this] { shell::RunHandler([this] { AttachSource006Click(); }); });
  for (QRadioButton* b : ui->RadioTipo->findChildren<QRadioButton*>())
    connect(b, &QRadioButton::clicked, this, [this] { RadioTipoClick(); });
  for (QRadioButton* b : {ui->CheckExp2, ui->CheckExp3, ui->CheckExp4, ui->CheckExp5})
    connect(b, &QRadioButton::clicked, this, [this] { CheckExpClick(); });
  for (ui::TQuenzRadioGroup* g : {ui->RadioExportar, ui->GroupBoxActivos})
    for (QRadioButton* b : g->findChildren<QRadioButton*>())
      connect(b, &QRadioButton::clicked, this, [this] { RadioExportarClick(); });
  connect(ui->CheckClave, &QCheckBox::clicked, this, [this] { CheckClaveClick(); });
  // Turns typed text into capitals. The signal textEdited comes from user edits and not from
  // setText, so the handler does not call itself. The cursor is put back because setText moves it
  // to the end.
  for (QLineEdit* e : {ui->EditContrasena, ui->EditReconfirmar, ui->EditDirectorio})
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      const int at = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(at);
    });

  // The view does not take ownership of its delegate; the list as parent releases it.
  ui->ListItems->setItemDelegate(new TNodeRowDelegate(ui->ListItems, false));
  ui->ListSelectiva->setItemDelegate(new TNodeRowDelegate(ui->ListSelectiva, true));
  connect(ui->ListSelectiva, &QListWidget::itemClicked, this, [](QListWidgetItem* i) {
    if (i->flags() & Qt::ItemIsUserCheckable)
      i->setCheckState(i->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  PopupSeleccion = new QMenu(this);
  PopupSeleccion->setObjectName(QStringLiteral("PopupSeleccion"));
  const std::pair<const char*, int> items[] = {{"&Marcar Todas", 1}, {"&Desmarcar Todas", 0}, {"Invertir Selección", 2}};
  for (const auto& [text, tag] : items) {
    QAction* a = PopupSeleccion->addAction(QString::fromUtf8(text));
    ui::SetTag(a, tag);
    // The tag is copied into a capture of its own, because a structured binding is not an ordinary
    // variable that a lambda can capture in every language standard.
    connect(a, &QAction::triggered, this, [this, tag = tag] { MarcarTodas1Click(tag); });
  }
  connect(ui->ListSelectiva, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupSeleccion->popup(ui->ListSelectiva->viewport()->mapToGlobal(p)); });
}

TQuenzImportarPreciosForm::~TQuenzImportarPreciosForm() = default;

void TQuenzImportarPreciosForm::FormDestroy() {
  // The kept items window goes first, its tables closed.
  if (FItemsWindow) {
    // An error while closing the inquiry is dropped so that the window is still released and the
    // saved layout put back.
    try {
      FItemsWindow.Window->CloseInquiry();
    } catch (...) {
    }
    FItemsWindow.Form.reset();
    // The pointer belongs to the form just released and would otherwise be left dangling.
    FItemsWindow.Window = nullptr;
    shell::InfoVentaLayout() = FSavedInfoLayout;
  }
  TEForm::FormDestroy();
}

void TQuenzImportarPreciosForm::FormCreate() {
  TEForm::FormCreate();
  // With the tabs hidden, the pages change through the buttons that call ShowPage.
  ui->MainPage->tabBar()->hide();
  ui->MainPage->setCurrentWidget(ui->MainTab);
  ui->RadioTipo->SetItemIndex(0);
  ui->RadioImpuestos->SetItemIndex(2);
  ui->RadioExportar->SetItemIndex(0);
  ui->GroupBoxActivos->SetItemIndex(2);
  // The price levels' names as the company names them: read through the
  // system module's table when it is open and not being edited (refreshed
  // first, so that a change saved since shows), else through a table of the
  // window's own opened for the read.
  try {
    shell::TSistemaFiles* files = shell::SistemaFiles();
    // The shared table is used just in browse state: a refresh and a move to the first record
    // would disturb a pending edit.
    TTarvelTable* shared = files != nullptr && files->F_CONFIGINIT->State() == data::TDataSetState::dsBrowse
                               ? files->F_CONFIGINIT
                               : nullptr;
    TTarvelTable own(nullptr);
    if (shared != nullptr)
      shared->Refresh();
    else
      shell::OpenDataTable(&own, "SSistema");
    TTarvelTable& sistema = shared != nullptr ? *shared : own;
    sistema.First();
    // A level whose column is missing in the table keeps the caption it had.
    for (int n = 1; n <= 6; ++n)
      if (data::TField* f = sistema.FindField("NOMBRE_PRECIO" + std::to_string(n)))
        shell::SetPriceLevelCaption(n, f->AsString());
    if (shared == nullptr) own.Close();
  } catch (const std::exception&) {
  }
  // A level without a name loses its box. Export and import both test isHidden, so such a level
  // takes no part even if its box is checked.
  for (int n = 1; n <= 6; ++n) {
    const std::string& caption = shell::LabelCaptions()[static_cast<std::size_t>(n - 1)];
    QCheckBox* c = CheckPrecio[static_cast<std::size_t>(n - 1)];
    c->setText(PriceQ(shell::StripTrailingColon(caption)));
    c->setVisible(!caption.empty());
  }
  // The handlers hang on clicked, which comes from the user, so they are called here once to bring
  // the enabled states in line with the starting choices.
  RadioTipoClick();
  CheckExpClick();
  CheckClaveClick();
}

void TQuenzImportarPreciosForm::FormShow() {
  TEForm::FormShow();
  // The items window, prepared once and kept for this window's life.
  FSavedInfoLayout = shell::InfoVentaLayout();
  // The layout is shared by the program, so the previous value is saved first. It is put back in
  // FormDestroy, or a few lines below if the window could not be prepared.
  shell::InfoVentaLayout() = "$";
  // A failure here does not stop the window: ElegirProducto then does nothing and the optional
  // filters stay hidden.
  try {
    FItemsWindow = shell::MakeWindowAs<shell::IInquiryWindow>(shell::kItemsWindowClass, this);
    if (FItemsWindow) FItemsWindow.Window->OpenInquiry(false, "");
  } catch (const std::exception&) {
    FItemsWindow.Form.reset();
    FItemsWindow.Window = nullptr;
  }
  if (!FItemsWindow) shell::InfoVentaLayout() = FSavedInfoLayout;
  // The exchange folder.
  ExchangeFolder = PriceLocalFolder();
  // The field shows the folder in capitals while ExchangeFolder keeps the original case.
  ui->EditDirectorio->setText(PriceQ(ExchangeFolder).toUpper());
  // Captions from the menus.
  auto title = [](const char* Item, const char* Fallback) {
    return PriceQ(reports::MenuTitleOf(Item, Fallback)).trimmed() + QStringLiteral(" :");
  };
  ui->Label_Categorias->setText(title("Menu_Categorias", "Categorías"));
  ui->Label_Proveedor->setText(title("Menu_Proveedores", "Proveedores"));
  ui->Label_Monedas->setText(title("Menu_Monedas", "Monedas"));
  // The currency filter only with several currencies.
  const bool currencies = shell::SessionSettings().FlagMonedas && !shell::SessionSettings().MonedaDefecto.empty();
  // When the currency group is hidden, the range group grows by its height plus 3 to fill the gap.
  ui->GroupMoneda->setVisible(currencies);
  if (!currencies)
    ui->GroupRango->resize(ui->GroupRango->width(), ui->GroupRango->height() + ui->GroupMoneda->height() + 3);
  // The optional filters the items layout shows.
  PlaceOptionalFilters();
}

void TQuenzImportarPreciosForm::PlaceOptionalFilters() {
  struct TPlace {
    int Left, Top, LabelOffset;
  };
  static constexpr TPlace kPlaces[] = {{146, 311, -130}, {146, 345, -130}, {410, 242, -80}, {410, 271, -80}};
  struct TOptional {
    QLineEdit* Edit;
    QLabel* Label;
    QWidget* Shape;
    const char* Field;
  } filters[] = {{ui->Edit_SubCategoria, ui->Label_SubCategoria, ui->Shape_SubCategoria, "FI_SUBCATEGORIA"},
                 {ui->Edit_Modelo, ui->Label_Modelo, ui->Shape_Modelo, "FI_MODELO"},
                 {ui->Edit_Marca, ui->Label_Marca, ui->Shape_Marca, "FI_MARCA"},
                 {ui->Edit_Unidad, ui->Label_Unidad, ui->Shape_Unidad, "FI_UNIDAD"}};
  // Counts the places used, so that shown filters move up and leave no hole. If just Modelo and
  // Unidad have titles, Modelo goes to (146, 311) with its label at (16, 315), and Unidad goes to
  // (146, 345).
  std::size_t next = 0;
  for (const TOptional& o : filters) {
    std::string title;
    try {
      // Without the items window, or when the lookup throws, the title stays empty and the filter
      // is hidden. Filter() in turn ignores a hidden field.
      if (FItemsWindow) title = FItemsWindow.Window->FieldTitle(o.Field, 0);
    } catch (const std::exception&) {
    }
    const bool shown = !title.empty();
    for (QWidget* w : {static_cast<QWidget*>(o.Edit), static_cast<QWidget*>(o.Label), o.Shape}) w->setVisible(shown);
    if (!shown) continue;
    const TPlace& p = kPlaces[next++];
    o.Edit->move(p.Left, p.Top);
    o.Label->move(p.Left + p.LabelOffset, p.Top + 4);
    o.Shape->move(p.Left + 5, p.Top + 5);
    o.Shape->lower();
  }
}

void TQuenzImportarPreciosForm::FormClose(ui::TCloseAction& Action) { TEForm::FormClose(Action); }

// ---- switches

void TQuenzImportarPreciosForm::ShowPage(QWidget* Page) { ui->MainPage->setCurrentWidget(Page); }

void TQuenzImportarPreciosForm::B_Iniciar015Click(int Tag) {
  switch (Tag) {
    case 0:
      // Index 1 is the import, which takes its options from the file; the export first has to pass
      // ValidarOpciones.
      if (ui->RadioTipo->ItemIndex() == 1) {
        Importar();
      } else if (ValidarOpciones()) {
        Exportar();
      }
      break;
    case 1: Close(); break;
    case 2: ShowPage(ui->TabNovedades); break;
    case 3: ShowPage(ui->MainTab); break;
    case 4: ImprimirNovedades(); break;
    case 5: ShowPage(ui->TabFiltros); break;
    case 6: ShowPage(ui->TabSeleccion); break;
    case 7: ShowPage(ui->TabAvanzados); break;
    case 8: LlenarSeleccion(); break;
    default: break;
  }
}

void TQuenzImportarPreciosForm::RadioTipoClick() {
  // The same test decides both groups of controls, so the export options and the import options
  // are not enabled together.
  const bool exporting = ui->RadioTipo->ItemIndex() != 1;
  for (QWidget* w : {static_cast<QWidget*>(ui->RadioSize), static_cast<QWidget*>(ui->GroupPrecios),
                     static_cast<QWidget*>(ui->B_Filtros007)})
    w->setEnabled(exporting);
  ui->GrupImportacion->setEnabled(!exporting);
  ui->CheckDescripciones->setEnabled(!exporting);
  ui->GroupDirectorio->setTitle(exporting ? QStringLiteral("Destino") : QStringLiteral("Origen"));
}

void TQuenzImportarPreciosForm::CheckExpClick() {
  const bool offers = ui->CheckExp5->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->Label_Oferta), static_cast<QWidget*>(ui->EditOferta),
                     static_cast<QWidget*>(ui->B_Ofertas), static_cast<QWidget*>(ui->LComboOfertas)})
    w->setEnabled(offers);
  const bool presentations = ui->CheckExp4->isChecked();
  // Presentations are exported without the full item record, so the box is cleared as well as
  // disabled; otherwise a tick made earlier would still count.
  if (presentations) ui->CheckAllDatos->setChecked(false);
  ui->CheckAllDatos->setEnabled(!presentations);
}

void TQuenzImportarPreciosForm::RadioExportarClick() {
  ui->B_Seleccion026->setEnabled(ui->RadioExportar->ItemIndex() == 1);
}

void TQuenzImportarPreciosForm::CheckClaveClick() {
  const bool on = ui->CheckClave->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->EditContrasena), static_cast<QWidget*>(ui->EditReconfirmar),
                     static_cast<QWidget*>(ui->Label_Contrasena), static_cast<QWidget*>(ui->Label_Reconfirmar)})
    w->setEnabled(on);
}

void TQuenzImportarPreciosForm::MarcarTodas1Click(int Tag) {
  for (int i = 0; i < ui->ListSelectiva->count(); ++i) {
    QListWidgetItem* row = ui->ListSelectiva->item(i);
    if (!(row->flags() & Qt::ItemIsUserCheckable)) continue;
    // Tag 1 checks, 0 unchecks, and any other value inverts the row. Unchecked rows stay in the
    // list but ExportarSeleccion skips them.
    const bool on = Tag == 1 ? true : Tag == 0 ? false : row->checkState() != Qt::Checked;
    row->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

// Prices are the answer when none of the other three kinds is checked. The export asks for the
// kind here, while the import goes by the file's header.
int TQuenzImportarPreciosForm::ChosenKind() const {
  if (ui->CheckExp3->isChecked()) return kExchangePricesAndCosts;
  if (ui->CheckExp4->isChecked()) return kExchangePresentations;
  if (ui->CheckExp5->isChecked()) return kExchangeOffers;
  return kExchangePrices;
}

std::vector<TNodoNovedad> TQuenzImportarPreciosForm::Novedades() const {
  std::vector<TNodoNovedad> rows;
  for (int i = 0; i < ui->ListItems->count(); ++i) {
    const QStringList node = ui->ListItems->item(i)->data(kNodeRole).toStringList();
    // Rows without the pair of code and description are left out, so a placeholder does not reach
    // the report.
    if (node.size() == 2) rows.push_back({PriceS(node[0]), PriceS(node[1])});
  }
  return rows;
}

// ---- cancel, wait panel

bool TQuenzImportarPreciosForm::CancelarProceso() {
  // Looking at the window's queue costs more than a record: it is looked
  // at on a scan's first record and then every 50 ms.
  const auto now = std::chrono::steady_clock::now();
  if (FCheckedOnce && now - FLastCheck < std::chrono::milliseconds(50)) return false;
  FCheckedOnce = true;
  FLastCheck = now;
  // Cleared before the queue is read, so that a press seen in an earlier look does not raise the
  // question again.
  FInputSeen = false;
  // eventFilter sees every event of the application for the window's
  // whole life (TForm): FWatchingInput alone turns the watch on. Taking the
  // window off the application's filters afterwards would leave its keys
  // unhandled from then on.
  FWatchingInput = true;
  // Delivers the waiting events, user input included, and eventFilter takes this window's presses
  // out of them. The watch is off again before the question appears, so the question gets its own
  // keys.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  FWatchingInput = false;
  if (!FInputSeen) return false;
  if (ui::MessageDlg(std::string(kPriceCancelQuestion), ui::TMsgDlgType::mtConfirmation, ui::mbYes | ui::mbNo) !=
      ui::mrYes)
    return false;
  // Cancelled tells Exportar that the file is incomplete, while the return value ends the loop
  // that asked.
  Cancelled = true;
  return true;
}

// During the watch, a key or left press aimed at this window or one of its children is noted and
// swallowed, so that it cannot start a button's handler in the middle of a scan. Input for other
// windows, and everything outside the watch, goes on to the base class.
bool TQuenzImportarPreciosForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (FWatchingInput) {
    auto* widget = qobject_cast<QWidget*>(Watched);
    const bool mine = widget != nullptr && (widget == this || isAncestorOf(widget));
    const bool key = Event->type() == QEvent::KeyPress;
    const bool click = Event->type() == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
    if (mine && (key || click)) {
      FInputSeen = true;
      return true;  // taken off the queue
    }
  }
  return TEForm::eventFilter(Watched, Event);
}

void TQuenzImportarPreciosForm::MostrarEspera(const QString& Text) {
  ui->Label1->setText(Text);
  ui->PanelBack->move((width() - ui->PanelBack->width()) / 2, ui->PanelBack->y());
  ui->k7Meter->setValue(0);
  ui->k7Meter->show();
  ui->PanelBack->show();
  ui->PanelBack->raise();
  // The loops that follow do not return to the event loop at once, so the panel is painted
  // immediately.
  ui->PanelBack->repaint();
}

// ---- folder and pickers

void TQuenzImportarPreciosForm::ElegirDirectorio() {
  // Three outcomes: no choice falls back to the local folder, a folder on drive A or B also works
  // in the local folder but shows BorrarDestino, and any other folder is used directly.
  // CopiarADiscos reads the visibility of BorrarDestino as the sign that the file must be copied
  // to the drive.
  const std::string chosen = ChooseExchangeFolder(this, PriceLocalFolder(), PriceLocalFolder());
  ui->EditDirectorio->setText(PriceQ(chosen).toUpper());
  if (chosen.empty()) {
    ui->BorrarDestino->hide();
    ExchangeFolder = PriceLocalFolder();
  } else if (OnRemovableDrive(chosen)) {
    ui->BorrarDestino->show();
    ExchangeFolder = PriceLocalFolder();
  } else {
    ui->BorrarDestino->hide();
    ExchangeFolder = WithBackslash(chosen);
  }
}

void TQuenzImportarPreciosForm::ElegirProducto(QLineEdit* Edit) {
  if (!FItemsWindow) return;
  auto* kept = dynamic_cast<shell::IKeptPicker*>(FItemsWindow.Form.get());
  if (kept == nullptr) return;
  if (!reports::TableHasRecords("Sinventario")) {
    ShowStandardMessage(9);
    return;
  }
  // The preparation is done once and the picker is reused afterwards. The flag is set after
  // success, so a failed preparation is tried again at the next click.
  if (!PickerPrepared) {
    kept->SetHideDetails(true);
    if (!kept->PrepareKept("")) {
      ShowStandardMessage(9);
      return;
    }
    PickerPrepared = true;
  }
  const std::string key = kept->ShowKept();
  // An empty key means that nothing was picked, and the field keeps its text.
  if (!key.empty()) Edit->setText(PriceQ(key));
}

void TQuenzImportarPreciosForm::DetalleDesde006Click(int Tag) {
  switch (Tag) {
    case 0:
      ElegirProducto(ui->Edit_Desde);
      // An empty upper limit takes the lower one, so a single pick gives a range of one item.
      if (ui->Edit_Hasta->text().isEmpty()) ui->Edit_Hasta->setText(ui->Edit_Desde->text());
      break;
    case 1: ElegirProducto(ui->Edit_Hasta); break;
    case 2:
    case 3: {
      auto made = shell::MakeWindowAs<shell::IInquiryWindow>(
          Tag == 2 ? shell::kCategoriesWindowClass : shell::kSuppliersWindowClass, this);
      if (!made) return;
      made.Window->SetHideDetails(true);
      made.Window->OpenInquiry(true, "");
      const std::string key = made.Window->ChosenKey();
      if (!key.empty()) (Tag == 2 ? ui->Edit_Categorias : ui->Edit_Proveedor)->setText(PriceQ(key));
      break;
    }
    default: break;
  }
}

// ---- offers

void TQuenzImportarPreciosForm::CargarOfertas() {
  if (OffersLoaded) return;
  // Set before the read and taken back on a cancel or an exception, so the next click reads the
  // table again.
  OffersLoaded = true;
  ui->PMeter->setValue(0);
  ui->PMeter->show();
  // The same offer name can occur for many items; the set keeps it once and gives the list in
  // sorted order.
  std::set<std::string> names;
  try {
    TTarvelTable offers(nullptr);
    shell::OpenDataTable(&offers, "SInvOferta");
    // At least 1, so that the percentage never divides by zero. With 4 records the third one shows
    // 3 * 100 / 4 = 75.
    const int count = std::max(1, offers.RecordCount());
    int n = 0;
    FCheckedOnce = false;
    for (offers.First(); !offers.Eof(); offers.Next()) {
      if (offers.FieldByName("FO_VISIBLE")->AsBoolean() && offers.FieldByName("FO_STATUS")->AsBoolean() &&
          offers.FieldByName("FO_TIPOPRECIO")->AsInteger() == 0)
        names.insert(offers.FieldByName("FO_DESCRIPCION")->AsString());
      ui->PMeter->setValue(++n * 100 / count);
      if (CancelarProceso()) {
        OffersLoaded = false;
        break;
      }
    }
    offers.Close();
  } catch (...) {
    ui->PMeter->hide();
    OffersLoaded = false;
    throw;
  }
  ui->PMeter->hide();
  if (!OffersLoaded) return;
  if (names.empty()) {
    ui::MessageDlg(std::string("Archivo sin información."), ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    ui->B_Ofertas->setEnabled(false);
    return;
  }
  ui->LComboOfertas->clear();
  for (const std::string& name : names) ui->LComboOfertas->addItem(PriceQ(name));
  // No offer is selected in advance, so ValidarOpciones can tell that the user has not chosen one
  // yet.
  ui->LComboOfertas->setCurrentIndex(-1);
  // The combo takes the place of the edit field and its button, whose widths it adds with 4 pixels
  // for the gap, and both are then hidden.
  ui->LComboOfertas->setGeometry(ui->EditOferta->x(), ui->EditOferta->y(),
                                 ui->EditOferta->width() + ui->B_Ofertas->width() + 4, ui->EditOferta->height());
  ui->LComboOfertas->show();
  ui->EditOferta->hide();
  ui->B_Ofertas->hide();
}

// The first rule that fails gives the message, and an empty text means that all of them hold. Both
// password fields are compared without outer blanks. A password problem also opens the advanced
// page, since the field lies there and could not take the focus on a hidden page.
bool TQuenzImportarPreciosForm::ValidarOpciones() {
  std::string message;
  bool password = false;
  if (ui->CheckClave->isChecked() && PriceTrimmed(ui->EditContrasena).empty()) {
    message = "Debe ingresar una clave.";
    password = true;
  } else if (ui->CheckClave->isChecked() && PriceTrimmed(ui->EditContrasena) != PriceTrimmed(ui->EditReconfirmar)) {
    message = "Clave de confirmación no concuerda.";
    password = true;
  } else if (ui->CheckExp5->isChecked() && ui->LComboOfertas->currentText().isEmpty()) {
    message = "Indique la oferta ha exportar.";
  }
  if (message.empty()) return true;
  ui::MessageDlg(message, ui::TMsgDlgType::mtWarning, ui::mbOK);
  if (password) {
    ShowPage(ui->TabAvanzados);
    ui->EditContrasena->setFocus();
  }
  return false;
}

// ---- the filters and the scans

TItemFilter TQuenzImportarPreciosForm::Filter() const {
  // A fresh snapshot of the controls at each call; the scans take one for the range and one for
  // each record.
  TItemFilter f;
  f.Activos = ui->GroupBoxActivos->ItemIndex();
  f.Kinds = {ui->T1->isChecked(), ui->T2->isChecked(), ui->T3->isChecked(), ui->T4->isChecked()};
  f.MonedaDefecto = shell::SessionSettings().MonedaDefecto;
  f.Moneda = ui->DbMonedas->currentIndex();
  f.Categoria = PriceS(ui->Edit_Categorias->text());
  f.Desde = PriceS(ui->Edit_Desde->text());
  f.Hasta = PriceS(ui->Edit_Hasta->text());
  f.Proveedor = PriceS(ui->Edit_Proveedor->text());
  const std::pair<QLineEdit*, const char*> optional[] = {{ui->Edit_SubCategoria, "FI_SUBCATEGORIA"},
                                                         {ui->Edit_Modelo, "FI_MODELO"},
                                                         {ui->Edit_Marca, "FI_MARCA"},
                                                         {ui->Edit_Unidad, "FI_UNIDAD"}};
  // An optional filter counts when the items layout shows it and it has text. Hidden ones are
  // skipped whatever they contain.
  for (const auto& [edit, field] : optional)
    if (!edit->isHidden() && !edit->text().isEmpty()) f.Optional.emplace_back(field, PriceS(edit->text()));
  f.Impuestos = ui->RadioImpuestos->ItemIndex();
  f.Tax1Active = shell::CommonSettings().Tax1Active;
  f.Tax2Active = shell::DataSettings().ActivarImpuesto2;
  return f;
}

std::optional<std::string> TQuenzImportarPreciosForm::ShownValue(const std::string& Field) {
  data::TField* f = FTables->Items->FindField(Field);
  // No value means that the table lacks the column, which is different from a column that is
  // empty.
  if (f == nullptr) return std::nullopt;
  return f->AsString();
}

TItemFacts TQuenzImportarPreciosForm::FactsOfCurrentItem() {
  TTarvelTable& items = *FTables->Items;
  TItemFacts facts;
  facts.Status = items.FieldByName("FI_STATUS")->AsBoolean();
  facts.Clasificacion = items.FieldByName("FI_CLASIFICACION")->AsInteger();
  facts.Moneda = items.FieldByName("FI_MONEDA")->AsString();
  facts.Categoria = items.FieldByName("FI_CATEGORIA")->AsString();
  facts.Codigo = items.FieldByName("FI_CODIGO")->AsString();
  // A copy for the lambdas below, which look up suppliers and costs when the filter calls for them
  // and not for each item. ShownValue reads the current record, so the facts hold just while the
  // items table stays on this item and FTables is open.
  const std::string code = facts.Codigo;
  facts.SupplierHasItem = [this, code](const std::string& Supplier) {
    return FTables->Suppliers->FindKey({data::TVariant(code), data::TVariant(Supplier)});
  };
  facts.ShownValue = [this](const std::string& Field) { return ShownValue(Field); };
  facts.ReadCosts = [this, code](shell::TRegCostosBuffer& Costs) {
    return shell::ReadItemCosts(*FTables->Fixed, code, Costs.data());
  };
  return facts;
}

void TQuenzImportarPreciosForm::OpenTables(bool Import) {
  FTables = std::make_unique<TTables>();
  FTables->Make(FTables->Fixed, "SFixed", true);
  FTables->Make(FTables->Suppliers, "Sprovinvent", false);
  FTables->Make(FTables->Items, "Sinventario", true);
  FTables->Make(FTables->Offers, "SInvOferta", false);
  // The export does not touch categories, so their table is opened for an import alone.
  if (Import) FTables->Make(FTables->Categories, "Scategoria", true);
}

void TQuenzImportarPreciosForm::CloseTables() { FTables.reset(); }

void TQuenzImportarPreciosForm::ScanRange(const std::function<void()>& Each) {
  TTarvelTable& items = *FTables->Items;
  const TItemRange range = AbrirRango(Filter());
  // Puts the items table back to its default order without limits, also after an exception, so
  // that a later key search sees the whole table.
  struct TReset {
    TTarvelTable& Items;
    ~TReset() {
      try {
        Items.CancelRange();
        Items.SetIndexName("");
      } catch (...) {
      }
    }
  } reset{items};
  // A whole range walks the table in its default order; otherwise the index chosen by AbrirRango
  // must be set before its limits.
  if (!range.Whole) {
    items.SetIndexName(range.IndexName);
    items.SetRange({data::TVariant(range.From)}, {data::TVariant(range.To)});
  }
  const int count = std::max(1, items.RecordCount());
  int scanned = 0;
  FCheckedOnce = false;
  // Stop ends the walk, whether Each set it through the filter or the row limit, or the user
  // cancelled. It is not cleared here, so callers set it to false before they start.
  for (items.First(); !items.Eof() && !Stop; items.Next()) {
    ++scanned;
    Each();
    ui->k7Meter->setValue(std::min(100, scanned * 100 / count));
    if (!Stop) Stop = CancelarProceso();
  }
}

void TQuenzImportarPreciosForm::LlenarSeleccion() {
  ui->PanelBackSel->setEnabled(false);
  struct TAtEnd {
    TQuenzImportarPreciosForm* F;
    ~TAtEnd() {
      F->ui->ListSelectiva->setUpdatesEnabled(true);
      // The count is 0 while the list is disabled, because its one row is then the placeholder.
      F->ui->Label2->setText(QStringLiteral("Total registros : ") +
                             QString::number(F->ui->ListSelectiva->isEnabled() ? F->ui->ListSelectiva->count() : 0));
      F->ui->Label2->show();
      F->ui->PanelBackSel->setEnabled(true);
      F->ui->PanelBack->hide();
      F->CloseTables();
    }
  } atEnd{this};
  OpenTables(false);
  ui->ListSelectiva->setUpdatesEnabled(false);
  ui->ListSelectiva->clear();
  // The blank row and the disabled list together stand for an empty selection, which
  // ExportarSeleccion recognises by the disabled state.
  ui->ListSelectiva->addItem(QString());
  ui->ListSelectiva->setEnabled(false);
  Stop = false;
  Cancelled = false;
  MostrarEspera(QStringLiteral("Espere ..."));
  bool first = true;
  ScanRange([&] {
    TItemFacts facts = FactsOfCurrentItem();
    if (!FiltroProducto(Filter(), facts, Stop)) return;
    // The first match replaces the placeholder. If nothing matches, the blank row remains and the
    // list stays disabled.
    if (first) {
      ui->ListSelectiva->clear();
      first = false;
    }
    // With kSelectionLimit rows already in the list, the next match is not added and ends the
    // scan.
    if (ui->ListSelectiva->count() > kSelectionLimit - 1) {
      Stop = true;
      return;
    }
    auto* row = new QListWidgetItem(PriceQ(facts.Codigo), ui->ListSelectiva);
    PutNode(row, {facts.Codigo, FTables->Items->FieldByName("FI_DESCRIPCION")->AsString()});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // Rows start checked, so exporting the selection without further changes takes them all.
    row->setCheckState(Qt::Checked);
    ui->ListSelectiva->setEnabled(true);
  });
}

// ---- export

std::string TQuenzImportarPreciosForm::ExchangeFilePath() const {
  // ExchangeFolder keeps backslashes and is turned into a native path just here, at the point of
  // use. Export and import both ask for the path here and so agree on the file name.
  return os::NativePathFromUtf8(WithBackslash(ExchangeFolder) + kExchangeFileName);
}

std::vector<std::uint8_t> TQuenzImportarPreciosForm::RecordImage(TTarvelTable& Table) {
  // The length comes from the cursor, since the buffer is a bare pointer. The result is a copy and
  // stays valid when the table moves on.
  const std::size_t size = Table.Handle()->RecordSize();
  const std::uint8_t* buffer = Table.ActiveBuffer();
  return std::vector<std::uint8_t>(buffer, buffer + size);
}

// Fills the current row of Table from a raw record image, field by field; the caller must already
// have it in insert or edit state. Auto-increment and blob fields are passed over, so the row
// keeps its own values for them, and so are fields without a positive field number.
void TQuenzImportarPreciosForm::CopyRecordImage(TTarvelTable& Table, const std::vector<std::uint8_t>& Image) {
  TDataCursor* cursor = Table.Handle();
  // Scratch space for one field value, always larger than the whole image: an image of 100 bytes
  // gives 272 and one of 300 gives 316.
  std::vector<std::uint8_t> value(std::max<std::size_t>(Image.size(), 256) + 16);
  for (int i = 0; i < Table.FieldCount(); ++i) {
    data::TField* f = Table.Fields()[i];
    if (f->FieldNo() <= 0) continue;
    switch (f->DataType()) {
      case data::ftAutoInc:
      case data::ftBlob:
      case data::ftMemo:
      case data::ftGraphic:
      case data::ftFmtMemo:
        continue;
      default: break;
    }
    bool blank = true;
    std::fill(value.begin(), value.end(), 0);
    cursor->GetField(static_cast<std::uint16_t>(f->FieldNo()), Image.data(), value.data(), blank);
    // A blank field is cleared and not set to the zero bytes in the buffer, so that null stays
    // different from zero.
    if (blank)
      f->Clear();
    else
      f->SetData(value.data());
  }
}

void TQuenzImportarPreciosForm::Exportar() {
  Scanned = 0;
  Cancelled = false;
  Stop = false;
  ui->B_Iniciar015->setEnabled(false);
  MostrarEspera(QStringLiteral("Espere ..."));
  std::ofstream out;
  std::string path;
  struct TAtEnd {
    TQuenzImportarPreciosForm* F;
    std::ofstream& Out;
    // FWriter points to a local object of this method, so it must not outlast it. The stream is
    // closed here when an exception or a cancel skipped the normal close.
    ~TAtEnd() {
      if (Out.is_open()) Out.close();
      F->FWriter = nullptr;
      F->CloseTables();
      F->ui->PanelBack->hide();
    }
  } atEnd{this, out};
  OpenTables(false);
  TExchangeHeader h;
  h.AllData = ui->CheckAllDatos->isChecked();
  h.Kind = ChosenKind();
  for (int n = 1; n <= 6; ++n) {
    QCheckBox* c = CheckPrecio[static_cast<std::size_t>(n - 1)];
    // Level n is bit n - 1: levels 1 and 3 give 1 + 4 = 5. Hidden boxes are left out.
    if (!c->isHidden() && c->isChecked()) h.LevelMask |= 1 << (n - 1);
  }
  // The blocks hold raw record images, so both record sizes go into the header; an import compares
  // the file with the sizes of its own tables.
  h.ItemRecordSize = FTables->Items->Handle()->RecordSize();
  h.OfferRecordSize = FTables->Offers->Handle()->RecordSize();
  if (ui->CheckClave->isChecked()) h.Password = EncodePassword(PriceS(ui->EditContrasena->text()), PasswordOffset());
  // Without a valid date in the field, the header keeps its default validity.
  if (std::optional<double> date = ui->EditDate->Date(); date && !ui->EditDate->text().trimmed().isEmpty())
    h.Validity = *date;
  // The folders may be relative to the current folder: the file is named
  // by its full path.
  path = ExchangeFilePath();
  if (!path.empty() && path.front() != '/') path = os::CurrentFolder() + "/" + path;
  // An earlier export with the same name is replaced.
  out.open(path, std::ios::binary | std::ios::trunc);
  if (!out) throw shell::ErrorHandles("No se pudo crear el archivo " + path);
  TExchangeWriter writer(out);
  FWriter = &writer;
  writer.WriteHeader(h);
  if (ui->RadioExportar->ItemIndex() == 1)
    ExportarSeleccion();
  else
    ExportarRango();
  if (!Cancelled) {
    // Closing writes out what is still buffered, so a failed write shows in the stream's state
    // afterwards. The file must also be complete before CopiarADiscos takes it.
    out.close();
    if (!out) throw shell::ErrorHandles("No se pudo escribir el archivo " + path);
    // The path is passed by reference and comes back empty when the file went to a drive; the
    // message naming the local file is then left out.
    CopiarADiscos(path);
    if (!path.empty())
      ui::MessageDlg("Proceso concluido con éxito.\rEl archivo de exportación es " + path,
                     ui::TMsgDlgType::mtConfirmation, ui::mbOK);
  }
  // After a finished export these controls are disabled. After a cancel they are enabled again, so
  // the user can change the options and repeat it.
  for (QWidget* w : {static_cast<QWidget*>(ui->B_Iniciar015), static_cast<QWidget*>(ui->B_Filtros007),
                     static_cast<QWidget*>(ui->GroupDirectorio), static_cast<QWidget*>(ui->RadioSize),
                     static_cast<QWidget*>(ui->GroupPrecios)})
    w->setEnabled(Cancelled);
}

void TQuenzImportarPreciosForm::ExportarRango() {
  MostrarEspera(QStringLiteral("Espere ..."));
  ScanRange([this] {
    // Counts the items looked at, including those the filter rejects.
    ++Scanned;
    TItemFacts facts = FactsOfCurrentItem();
    if (FiltroProducto(Filter(), facts, Stop)) EscribirProducto();
  });
}

void TQuenzImportarPreciosForm::ExportarSeleccion() {
  // A disabled list holds nothing but the placeholder, so there is nothing to export.
  if (!ui->ListSelectiva->isEnabled()) return;
  const int rows = ui->ListSelectiva->count();
  FCheckedOnce = false;
  if (rows > 10) MostrarEspera(QStringLiteral("Espere ..."));
  TTarvelTable& items = *FTables->Items;
  for (int i = 0; i < rows; ++i) {
    ui->k7Meter->setValue(i * 100 / std::max(1, rows));
    QListWidgetItem* row = ui->ListSelectiva->item(i);
    // The search also places the items table on the record that EscribirProducto reads. A row that
    // is unchecked, or whose item has since gone from the table, writes nothing.
    if (row->checkState() == Qt::Checked && items.FindKey({data::TVariant(PriceS(row->text()))})) EscribirProducto();
    if (CancelarProceso()) break;
  }
  ui->PanelBack->hide();
}

void TQuenzImportarPreciosForm::EscribirProducto() {
  TTarvelTable& items = *FTables->Items;
  const std::string code = items.FieldByName("FI_CODIGO")->AsString();
  const std::string description = items.FieldByName("FI_DESCRIPCION")->AsString();
  const int kind = ChosenKind();
  // Offers leave first because the item image may be written just when the item has the chosen
  // offer, which EscribirOferta finds out.
  if (kind == kExchangeOffers) {
    EscribirOferta(code, description);
    return;
  }
  // The item image goes before the cost block or the presentations of the same item.
  if (ui->CheckAllDatos->isChecked()) {
    const std::vector<std::uint8_t> image = RecordImage(items);
    FWriter->WriteRecord(image.data(), image.size());
  }
  if (kind == kExchangePresentations) {
    EscribirPresentaciones(code, description);
    return;
  }
  // Starts zeroed, so the block does not carry costs over from the item before.
  shell::TRegCostosBuffer costs{};
  shell::ReadItemCosts(*FTables->Fixed, code, costs.data());
  FWriter->WriteCostBlock(MakeCostBlock(costs, code, description));
}

void TQuenzImportarPreciosForm::EscribirOferta(const std::string& Code, const std::string& Description) {
  TTarvelTable& offers = *FTables->Offers;
  offers.SetIndexName("FO_KEYLOAD");
  const std::string offer = PriceS(ui->LComboOfertas->currentText());
  // The index FO_KEYLOAD is searched by item code and offer description; an item without the
  // chosen offer adds nothing to the file.
  if (!offers.FindKey({data::TVariant(Code), data::TVariant(offer)})) return;
  // The value 0 in FO_TIPOPRECIO marks an offer; presentations have 1 and are written by
  // EscribirPresentaciones.
  if (!offers.FieldByName("FO_VISIBLE")->AsBoolean() || offers.FieldByName("FO_TIPOPRECIO")->AsInteger() != 0) return;
  if (ui->CheckAllDatos->isChecked()) {
    const std::vector<std::uint8_t> image = RecordImage(*FTables->Items);
    FWriter->WriteRecord(image.data(), image.size());
  }
  // The descriptor carries the item code and both descriptions, which the import needs to find its
  // own item and offer before it applies the row that follows.
  FWriter->WriteDescriptor({Code, Description, offers.FieldByName("FO_DESCRIPCION")->AsString()});
  const std::vector<std::uint8_t> row = RecordImage(offers);
  FWriter->WriteRecord(row.data(), row.size());
}

void TQuenzImportarPreciosForm::EscribirPresentaciones(const std::string& Code, const std::string& Description) {
  TTarvelTable& offers = *FTables->Offers;
  offers.SetIndexName("FO_KEYLOAD");
  // The offers table stays open for the next item, so the range of this one must be lifted on
  // leaving, even after an exception.
  struct TReset {
    TTarvelTable& T;
    ~TReset() {
      try {
        T.CancelRange();
      } catch (...) {
      }
    }
  } reset{offers};
  // Limits on the code alone take in all rows of the item. Each visible, active presentation
  // becomes one descriptor followed by one row, so an item may write several pairs or none.
  offers.SetRange({data::TVariant(Code)}, {data::TVariant(Code)});
  for (offers.First(); !offers.Eof(); offers.Next()) {
    if (!offers.FieldByName("FO_VISIBLE")->AsBoolean() || offers.FieldByName("FO_TIPOPRECIO")->AsInteger() != 1 ||
        !offers.FieldByName("FO_STATUS")->AsBoolean())
      continue;
    FWriter->WriteDescriptor({Code, Description, offers.FieldByName("FO_DESCRIPCION")->AsString()});
    const std::vector<std::uint8_t> row = RecordImage(offers);
    FWriter->WriteRecord(row.data(), row.size());
  }
}

void TQuenzImportarPreciosForm::CopiarADiscos(std::string& FilePath) {
  // ElegirDirectorio shows this box for a folder on drive A or B; hidden, the file already lies
  // where the user wanted it.
  if (ui->BorrarDestino->isHidden()) return;
  FilePath.clear();
  TCurrentFolderGuard kept(os::CurrentFolder());
  ui->Lista_Archivos->Point(WithBackslash(ExchangeFolder), "*.Exp");
  ui->Lista_Archivos->Reread();
  RunProgressWindow(
      this, CopyFilesWindow(),
      [&](TCopyFiles& copier) {
        copier.BorrarDirDestino = ui->BorrarDestino->isChecked();
        copier.TodosArchivos = true;
        copier.DirDestino = PriceS(ui->EditDirectorio->text());
        copier.ArchivosOrigen = ui->Lista_Archivos;
        copier.Identificacion = PriceTodayText();
        copier.DirTrabajo = WithBackslash(ExchangeFolder);
        copier.DirOrigen = WithBackslash(ExchangeFolder);
      },
      [](TCopyFiles&) {});
}

// ---- import

bool TQuenzImportarPreciosForm::VerificarOrigen() {
  const std::string text = PriceS(ui->EditDirectorio->text());
  // The folder is taken again from the field, so a path typed by hand counts as well as a chosen
  // one.
  ExchangeFolder = WithBackslash(text);
  if (!os::FileExists(ExchangeFilePath())) {
    ui::MessageDlg(std::string("El archivo de importación no existe en el directorio especificado."),
                   ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return false;
  }
  // An ordinary folder is read in place. From drive A or B the file is first restored to the local
  // folder.
  if (!OnRemovableDrive(text)) return true;
  bool restored = false;
  RunProgressWindow(
      this, RecuperaFilesWindow(),
      [&](TRecuperaFiles& restorer) {
        restorer.Patron = "*.Exp";
        restorer.DirOrigen = text;
        restorer.DirDestino = PriceLocalFolder();
        restorer.Identificacion = PriceTodayText();
      },
      [&](TRecuperaFiles& restorer) { restored = restorer.Recuperado; });
  if (!restored) {
    ui::MessageDlg(std::string("La recuperación del archivo de importación no puede ser realizada."),
                   ui::TMsgDlgType::mtConfirmation, ui::mbOK);
    return false;
  }
  // From here on ExchangeFilePath names the restored local copy.
  ExchangeFolder = PriceLocalFolder();
  return true;
}

bool TQuenzImportarPreciosForm::VerificarArchivo() {
  MostrarEspera(QStringLiteral("Espere verificando integridad del archivo "));
  std::ifstream in(ExchangeFilePath(), std::ios::binary);
  // The check needs the record sizes of the open tables, so OpenTables must come before it. A file
  // that cannot be opened counts as damaged too.
  const bool sound = in && ExchangeFileSound(in, FTables->Items->Handle()->RecordSize(),
                                               FTables->Offers->Handle()->RecordSize());
  MostrarEspera(QStringLiteral("Saliendo de  verificar integridad del archivo "));
  ui->PanelBack->hide();
  return sound;
}

bool TQuenzImportarPreciosForm::PedirClave(const TExchangeHeader& Header) {
  // A file exported without a password asks for nothing.
  if (Header.Password.empty()) return true;
  ui::TFormPtr<shell::TQuenzPasswordForm> prompt(ui::TForm::Create<shell::TQuenzPasswordForm>(this));
  prompt->setWindowTitle(QStringLiteral("Operación restringida. Clave requerida"));
  prompt->AskKeyOnly();
  prompt->CheckMode = true;
  prompt->ExpectedKey = DecodePassword(Header.Password, PasswordOffset());
  // The callback is stored inside the form, so it keeps a plain pointer and not the owner; the
  // form outlives its own callback.
  prompt->OnAccept = [p = prompt.get()] { p->CheckExpectedKey(); };
  prompt->ShowModal();
  return prompt->ClosingAllowed;
}

bool TQuenzImportarPreciosForm::VerificarVigencia(const TExchangeHeader& Header) {
  // The validity is measured against the working date of the session, with today's date as the
  // fallback.
  if (!ValidityExpired(Header.Validity, PriceWorkingDate())) return true;
  ui::MessageDlg("La fecha de vigencia del archivo de exportación caduco el " + data::DateToStr(Header.Validity) + ".",
                 ui::TMsgDlgType::mtInformation, ui::mbOK);
  return false;
}

void TQuenzImportarPreciosForm::MarcarPrecios(const TExchangeHeader& Header) {
  for (int n = 1; n <= 6; ++n) {
    QCheckBox* c = CheckPrecio[static_cast<std::size_t>(n - 1)];
    // The boxes take the levels the file contains, limited to those with a name here.
    // FusionarCostosDe later merges by these boxes.
    c->setChecked(!c->isHidden() && Header.LevelChosen(n));
  }
}

void TQuenzImportarPreciosForm::Importar() {
  if (!VerificarOrigen()) return;
  std::vector<TNodoNovedad> none;
  ui->ListItems->clear();
  bool ended = false;
  struct TAtEnd {
    TQuenzImportarPreciosForm* F;
    bool& Ended;
    // Runs at each exit, so the news button shows exactly when the list has rows. The count label
    // changes just after an import that reached its end.
    ~TAtEnd() {
      F->CloseTables();
      F->ui->PanelBack->hide();
      F->ui->B_Novedades018->setVisible(F->ui->ListItems->count() > 0);
      if (Ended)
        F->ui->LabelItems->setText(QStringLiteral("Items sin Procesar : ") +
                                   QString::number(F->ui->ListItems->count()));
    }
  } atEnd{this, ended};
  OpenTables(true);
  // Every file is read through before anything is written; a damaged one
  // is told, never passed over in silence.
  if (!VerificarArchivo()) {
    ui::MessageDlg(std::string(kArchivoDanado), ui::TMsgDlgType::mtError, ui::mbOK);
    return;
  }
  MostrarEspera(QStringLiteral("Espere ..."));
  std::ifstream in(ExchangeFilePath(), std::ios::binary | std::ios::ate);
  // The stream is opened at its end, so its position is the size. A minimum of 1 keeps the
  // percentage from dividing by zero, and the next line goes back to the start.
  const std::int64_t size = std::max<std::int64_t>(1, static_cast<std::int64_t>(in.tellg()));
  in.seekg(0);
  TExchangeReader reader(in);
  if (!reader.ReadHeader()) return;
  const TExchangeHeader header = reader.Header();
  // Shows the options the file was exported with. The import itself follows the header and not
  // these radio buttons.
  for (QRadioButton* b : {ui->CheckExp2, ui->CheckExp3, ui->CheckExp4, ui->CheckExp5})
    if (ui::TagOf(b) == header.Kind) b->setChecked(true);
  ui->CheckAllDatos->setChecked(header.AllData);
  MarcarPrecios(header);
  // Both questions come before the first block, so a refusal leaves the tables unchanged.
  if (!PedirClave(header) || !VerificarVigencia(header)) return;
  TExchangeBlock block;
  while (reader.Next(block)) {
    ImportarBloque(header, block);
    ui->k7Meter->setValue(static_cast<int>(reader.BytesRead() * 100 / size));
    // The window keeps repainting while keys and clicks stay in the queue, so no button can act
    // between two blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  const std::int64_t blocks = reader.BlocksRead();
  if (header.AllData && header.Kind != kExchangePresentations) {
    // The table is closed for the maintenance and not opened again here; the guard copes with that
    // because TTables closes just active tables.
    FTables->Items->Close();
    ui->Label1->setText(QStringLiteral("Espere, Elaborando mantenimiento del archivo de inventario..."));
    try {
      FTables->Items->RepairTable(false);
    } catch (const std::exception&) {
      // Another window holds the table: its indexes were kept up to date
      // by every post already.
    }
  }
  if (ui->ListItems->count() == 0)
    ui::MessageDlg("Proceso concluido con éxito. Fueron leídos " + std::to_string(blocks) + " registros.",
                   ui::TMsgDlgType::mtConfirmation, ui::mbOK);
  else
    ui::MessageDlg("Proceso concluido con éxito. Fueron leídos " + std::to_string(blocks) +
                       " registro(s).\rAlgunos productos no fueron procesados. Presione el botón de Novedades.",
                   ui::TMsgDlgType::mtWarning, ui::mbOK);
  // Reached after a completed import alone; a refused or damaged file leaves the button enabled
  // for another try.
  ui->B_Iniciar015->setEnabled(false);
  ended = true;
}

void TQuenzImportarPreciosForm::ImportarBloque(const TExchangeHeader& Header, const TExchangeBlock& Block) {
  if (Header.Kind == kExchangePrices || Header.Kind == kExchangePricesAndCosts) {
    bool added = false;
    // Three outcomes: an item that is missing and could not be added goes to the news list, one
    // just added already has its costs, and one that existed gets them merged. The description
    // travels in the part of the cost block that GetLote reads.
    if (!AsegurarProducto(Header, Block, added)) {
      AgregarNovedad(shell::GetCodigo(Block.Cost.data()), shell::GetLote(Block.Cost.data()));
    } else if (!added) {
      FusionarCostosDe(Header, Block);
    }
    return;
  }
  ImportarOferta(Block);
}

bool TQuenzImportarPreciosForm::AsegurarProducto(const TExchangeHeader& Header, const TExchangeBlock& Block,
                                                 bool& Added) {
  Added = false;
  const std::string code = shell::GetCodigo(Block.Cost.data());
  // A block without a code counts as handled, so it does not appear in the news list.
  if (code.empty()) return true;
  TTarvelTable& items = *FTables->Items;
  items.Refresh();
  if (items.FindKey({data::TVariant(code)})) return true;
  // Without full item records there is nothing to build a new item from, and the caller reports
  // it.
  if (!Header.AllData) return false;
  // The item, its fixed record and its category go in together.
  TTarvelDatabase* database = shell::SistemaFiles()->k7DataBaseI;
  try {
    database->StartTransaction();
    items.Insert();
    CopyRecordImage(items, Block.ItemRecord);
    // Set after the image was copied, so that the item is stored under the code it was searched
    // by.
    items.FieldByName("FI_CODIGO")->SetAsString(code);
    items.Post();
    const shell::TRegCostosBuffer costs = NewItemCosts(Block.Cost, Header.Kind == kExchangePrices);
    AsegurarFijo("B", code, &costs);
    // Works on the item just posted, which is still the current record.
    AsegurarCategoria();
    database->Commit();
  } catch (const std::exception&) {
    // Pending edits are cancelled before the rollback, and the refresh afterwards makes the tables
    // drop the rows taken back. The rollback is conditional because starting the transaction may
    // be what failed. The import then goes on with the next block.
    for (TTarvelTable* t : {FTables->Items.get(), FTables->Fixed.get(), FTables->Categories.get()})
      if (t->State() != data::TDataSetState::dsBrowse) t->Cancel();
    if (database->InTransaction()) database->Rollback();
    for (TTarvelTable* t : {FTables->Items.get(), FTables->Fixed.get(), FTables->Categories.get()}) t->Refresh();
    return false;
  }
  Added = true;
  return true;
}

void TQuenzImportarPreciosForm::AsegurarFijo(const std::string& Kind, const std::string& Code,
                                             const shell::TRegCostosBuffer* Costs) {
  TTarvelTable& fixed = *FTables->Fixed;
  fixed.Refresh();
  // A record that already exists is left as it is, so calling this twice for the same kind and
  // code adds nothing.
  if (fixed.FindKey({data::TVariant(Kind), data::TVariant(Code)})) return;
  // When set, the hook runs just before a new record is written. An exception derived from
  // std::exception thrown here makes AsegurarProducto undo the whole item.
  if (BeforeFixedRecord) BeforeFixedRecord(Kind, Code);
  if (Costs != nullptr) {
    // WriteItemCosts gets a writable buffer, so it works on a copy and the caller's block stays
    // unchanged.
    shell::TRegCostosBuffer stored = *Costs;
    shell::WriteItemCosts(fixed, Code, stored.data());
    return;
  }
  fixed.Append();
  fixed.FieldByName("FX_TIPO")->SetAsString(Kind);
  fixed.FieldByName("FX_CODIGO")->SetAsString(Code);
  fixed.Post();
}

void TQuenzImportarPreciosForm::AsegurarCategoria() {
  TTarvelTable& items = *FTables->Items;
  TTarvelTable& categories = *FTables->Categories;
  categories.Refresh();
  const std::string code = items.FieldByName("FI_CATEGORIA")->AsString();
  // An existing category keeps its own settings. A new one takes them from the current item, and
  // its description is made from the code: "05" gives "DEPARTAMENTO 05".
  if (categories.FindKey({data::TVariant(code)})) return;
  categories.Append();
  categories.FieldByName("FD_CODIGO")->SetAsString(code);
  categories.FieldByName("FD_DESCRIPCION")->SetAsString("DEPARTAMENTO " + code);
  categories.FieldByName("FD_STATUS")->SetAsBoolean(true);
  categories.FieldByName("FD_CLASIFICACION")->SetAsInteger(items.FieldByName("FI_CLASIFICACION")->AsInteger());
  categories.FieldByName("FD_MANEJOINVENTARIO")->SetAsInteger(items.FieldByName("FI_MANEJOINVENTARIO")->AsInteger());
  // FindField is used for columns that a table may lack; those read with FieldByName are required.
  if (data::TField* f = categories.FindField("FD_SERIALES"))
    f->SetAsBoolean(items.FieldByName("FI_SERIALES")->AsBoolean());
  if (data::TField* f = categories.FindField("FD_OFERTAS")) f->SetAsBoolean(true);
  if (data::TField* f = categories.FindField("FD_DEPOSITOS"))
    f->SetAsBoolean(items.FieldByName("FI_DEPOSITOS")->AsBoolean());
  categories.FieldByName("FD_INDEXPORCENT")->SetAsInteger(2147483647);
  categories.Post();
  // The category gets its own fixed record, under kind "1" and without costs, inside the
  // transaction AsegurarProducto opened.
  AsegurarFijo("1", code, nullptr);
}

void TQuenzImportarPreciosForm::FusionarCostosDe(const TExchangeHeader& Header, const TExchangeBlock& Block) {
  const std::string code = shell::GetCodigo(Block.Cost.data());
  TTarvelTable& items = *FTables->Items;
  items.Refresh();
  if (!items.FindKey({data::TVariant(code)})) return;
  shell::TRegCostosBuffer local{};
  // An item without local costs has nothing to merge into and is left alone.
  if (!shell::ReadItemCosts(*FTables->Fixed, code, local.data())) return;
  // This compares with the current record of the items table, so the search above has to come
  // first. On a mismatch the item goes to the news list and its prices stay.
  if (!CompararDescripcion(shell::GetLote(Block.Cost.data()))) return;
  TMergeOptions options;
  // Costs are taken from a file with full records or of the kind with costs; profits are
  // recomputed for the kind with prices alone. A full file of prices therefore sets both.
  options.CopyCosts = Header.AllData || Header.Kind == kExchangePricesAndCosts;
  for (int n = 1; n <= 6; ++n) {
    QCheckBox* c = CheckPrecio[static_cast<std::size_t>(n - 1)];
    // A level that is hidden or unchecked is left out of the merge options.
    options.Levels[static_cast<std::size_t>(n - 1)] = !c->isHidden() && c->isChecked();
  }
  options.RecomputeProfits = Header.Kind == kExchangePrices;
  FusionarCostos(local.data(), Block.Cost.data(), options);
  shell::WriteItemCosts(*FTables->Fixed, code, local.data());
}

bool TQuenzImportarPreciosForm::CompararDescripcion(const std::string& Received) {
  if (!ui->CheckDescripciones->isChecked()) return true;
  TTarvelTable& items = *FTables->Items;
  const std::string local = items.FieldByName("FI_DESCRIPCION")->AsString();
  const std::u32string received32 = QString::fromStdString(Received).toStdU32String();
  // The local text is cut to the length of the received one, so "ACEITE" matches "Aceite 1L".
  // Counting in UTF-32 keeps an accented letter from being split. An empty received text matches
  // any item.
  const std::u32string local32 = QString::fromStdString(local).toStdU32String().substr(0, received32.size());
  if (records::UpperText(Received) == records::UpperText(PriceS(QString::fromStdU32String(local32)))) return true;
  AgregarNovedad(items.FieldByName("FI_CODIGO")->AsString(), local);
  return false;
}

void TQuenzImportarPreciosForm::ImportarOferta(const TExchangeBlock& Block) {
  const TExchangeDescriptor& d = Block.Descriptor;
  TTarvelTable& items = *FTables->Items;
  items.Refresh();
  // A failed description check has already listed the item; the call at the end then finds the
  // same code and adds no second row.
  if (items.FindKey({data::TVariant(d.Code)}) && CompararDescripcion(d.Description)) {
    TTarvelTable& offers = *FTables->Offers;
    offers.Refresh();
    offers.SetIndexName("FO_KEYLOAD");
    // Item code and offer description identify the row: a match is overwritten with the received
    // values, otherwise a new row is added.
    if (offers.FindKey({data::TVariant(d.Code), data::TVariant(d.OfferDescription)}))
      offers.Edit();
    else
      offers.Insert();
    try {
      CopyRecordImage(offers, Block.OfferRow);
      offers.Post();
    } catch (...) {
      // Leaves the table out of edit state before the error goes on. Unlike a failed new item,
      // this ends the import.
      if (offers.State() != data::TDataSetState::dsBrowse) offers.Cancel();
      throw;
    }
    return;
  }
  AgregarNovedad(d.Code, d.Description);
}

void TQuenzImportarPreciosForm::AgregarNovedad(const std::string& Code, const std::string& Description) {
  // One row per code, ignoring case; the first description listed is the one kept.
  for (int i = 0; i < ui->ListItems->count(); ++i)
    if (ui->ListItems->item(i)->text().compare(PriceQ(Code), Qt::CaseInsensitive) == 0) return;
  // Keeps at most 255 characters of each text, counted after conversion from UTF-8, so a letter is
  // not cut in the middle of its bytes.
  auto cut = [](const std::string& s) { return PriceS(PriceQ(s).left(255)); };
  auto* row = new QListWidgetItem(PriceQ(cut(Code)), ui->ListItems);
  PutNode(row, {cut(Code), cut(Description)});
}

void TQuenzImportarPreciosForm::ImprimirNovedades() {
  ui::TFormPtr<TQuenzReporteNovedadesForm> report(ui::TForm::Create<TQuenzReporteNovedadesForm>(this));
  // The report gets its own list of the rows, built from the window's list at this moment.
  report->SetRows(Novedades());
  report->Preview();
}

}  // namespace tarvel::maintenance

#include "moc_QuenzImportarPreciosForm.cpp"
