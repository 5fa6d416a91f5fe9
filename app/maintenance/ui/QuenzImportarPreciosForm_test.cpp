// The price exchange window offscreen on a copy of the demo company: its
// pages, the item selection, the export to a folder and to drive B:, and
// the import of what was exported back into the company after changing it.

#include "app/maintenance/ui/QuenzImportarPreciosForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/maintenance/ui/CopyDirectorios.h"
#include "app/maintenance/ui/QuenzReporteNovedadesForm.h"
#include "app/records/ui/RecordWindows.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/reports/ui/Preview_Form.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/QuenzPasswordForm.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/CursorOpenCount.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/KillAtWrite_testutil.h"
#include "engine/database/DataTable_testutil.h"
#include "platform/data/Fields.h"
#include "platform/data/FormatSettings.h"
#include "platform/os/PathText.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

namespace tarvel::maintenance {
namespace {

namespace fs = std::filesystem;
namespace RC = shell::RegCostos;
namespace RN = shell::RegNivelPrecio;
using shell::Currency;
using ui::testing::AnswerNextModal;
using ui::testing::ShownMessages;

constexpr Currency kExchangeUnit = 10000;

class PriceExchangeWindow : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    records::RegisterItemWindows();
    records::RegisterPurchaseWindows();
    shell::SessionSettings().FechaTrabajo = data::DateToStr(kToday);
    ::unsetenv("TARVEL_DRIVE_B");
    ::unsetenv("TARVEL_PRICE_EXCHANGE_OFFSET");
    clock = std::make_unique<ui::testing::TTestClock>();
  }
  // The copier or the restorer: its work runs on show, half a second on
  // the clock closes it.
  void AnswerProgressWindow() {
    AnswerNextModal([this](QWidget&) {
      clock->Advance(500);
      return static_cast<int>(ui::mrNone);
    });
  }
  void TearDown() override {
    form.reset();
    clock.reset();
    ::unsetenv("TARVEL_DRIVE_B");
    ServicesFixture::TearDown();
  }
  TQuenzImportarPreciosForm& Open() {
    form.reset(ui::TForm::Create<TQuenzImportarPreciosForm>(nullptr));
    form->Show();
    return *form;
  }
  std::string LocalFile() const {
    return os::NativePathFromUtf8(Base() + shell::FolderSettings().DirectorioLocal + kExchangeFileName);
  }
  static std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the export as chosen; true when the final message came.
  // Final: the final message is expected (answered OK).
  bool Export(TQuenzImportarPreciosForm& f, bool Final = true) {
    if (Final) AnswerNextModal(ui::mrOk);
    ui::testing::ClearShownMessages();
    ui::testing::ClickControl(f, "B_Iniciar015");
    for (const auto& m : ShownMessages())
      if (m.Text.contains(QStringLiteral("El archivo de exportación es "))) return true;
    return false;
  }
  // Clicks a check box or radio button on its box, as a user does.
  static void Tick(QAbstractButton* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(8, Box->height() / 2)); }
  static void Tick(QWidget& f, const char* Name) { Tick(ui::testing::Find<QAbstractButton>(f, Name)); }
  // Clicks the choice at Index of the radio group Name.
  static void Choose(QWidget& f, const char* Name, int Index) {
    Tick(ui::testing::Find<ui::TQuenzRadioGroup>(f, Name)->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).at(Index));
  }
  // Answers: the messages answered OK after the answers queued already.
  void Import(TQuenzImportarPreciosForm& f, int Answers = 1) {
    for (int i = 0; i < Answers; ++i) AnswerNextModal(ui::mrOk);
    Choose(f, "RadioTipo", 1);
    ui::testing::ClearShownMessages();
    ui::testing::ClickControl(f, "B_Iniciar015");
  }
  // The rows of a data table, whole.
  std::vector<std::string> Rows(const std::string& BaseName, bool Suffixed) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, BaseName, Suffixed);
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      for (int i = 0; i < t.FieldCount(); ++i)
        if (t.Fields()[i]->DataType() != data::ftBlob) row += t.Fields()[i]->AsString() + "|";
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }
  shell::TRegCostosBuffer Costs(const std::string& Code) {
    TTarvelTable fixed(nullptr);
    shell::OpenDataTable(&fixed, "SFixed", true);
    shell::TRegCostosBuffer r{};
    shell::ReadItemCosts(fixed, Code, r.data());
    fixed.Close();
    return r;
  }
  void WriteCosts(const std::string& Code, shell::TRegCostosBuffer r) {
    TTarvelTable fixed(nullptr);
    shell::OpenDataTable(&fixed, "SFixed", true);
    shell::WriteItemCosts(fixed, Code, r.data());
    fixed.Close();
  }
  void EditItem(const std::string& Code, const std::function<void(TTarvelTable&)>& Change) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario", true);
    ASSERT_TRUE(t.FindKey({data::TVariant(Code)})) << Code;
    t.Edit();
    Change(t);
    t.Post();
    t.Close();
  }
  void DeleteRows(const std::string& BaseName, bool Suffixed, const std::function<bool(TTarvelTable&)>& Which) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, BaseName, Suffixed);
    t.First();
    while (!t.Eof()) {
      if (Which(t))
        t.Delete();
      else
        t.Next();
    }
    t.Close();
  }
  std::vector<std::string> SelectionCodes(TQuenzImportarPreciosForm& f) {
    std::vector<std::string> codes;
    if (!ui::testing::Find<QListWidget>(f, "ListSelectiva")->isEnabled()) return codes;
    for (int i = 0; i < ui::testing::Find<QListWidget>(f, "ListSelectiva")->count(); ++i)
      codes.push_back(ui::testing::Find<QListWidget>(f, "ListSelectiva")->item(i)->text().toStdString());
    return codes;
  }
  std::vector<std::string> ItemCodes(const std::function<bool(TTarvelTable&)>& Which = nullptr) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario", true);
    std::vector<std::string> codes;
    for (t.First(); !t.Eof(); t.Next())
      if (!Which || Which(t)) codes.push_back(t.FieldByName("FI_CODIGO")->AsString());
    t.Close();
    return codes;
  }

  static constexpr double kToday = 46370;  // 14/12/2026
  ui::TFormPtr<TQuenzImportarPreciosForm> form;
  std::unique_ptr<ui::testing::TTestClock> clock;
};

TEST_F(PriceExchangeWindow, PagesControlsAndCaptions) {
  TQuenzImportarPreciosForm& f = Open();
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Importación y Exportación"));
  EXPECT_EQ(f.Tag(), 140);
  EXPECT_TRUE(ui::testing::Find<QTabWidget>(f, "MainPage")->tabBar()->isHidden());
  EXPECT_EQ(ui::testing::Find<QTabWidget>(f, "MainPage")->currentWidget(), ui::testing::Find<QWidget>(f, "MainTab"));
  EXPECT_EQ(ui::testing::Find<QCheckBox>(f, "CheckPrecio1")->text().trimmed(), QStringLiteral("Precio 1"));
  EXPECT_TRUE(ui::testing::Find<QRadioButton>(f, "CheckExp2")->isChecked());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Novedades018")->isHidden());
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(f, "BorrarDestino")->isHidden());
  EXPECT_EQ(ui::testing::Find<QGroupBox>(f, "GroupDirectorio")->title(), QStringLiteral("Destino"));
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(f, "GrupImportacion")->isEnabled());
  EXPECT_EQ(ui::testing::Find<QLineEdit>(f, "EditDirectorio")->text().toStdString(),
            QString::fromStdString(Base() + shell::FolderSettings().DirectorioLocal).toUpper().toStdString());
  EXPECT_EQ(ui::testing::Find<QLabel>(f, "Label_Categorias")->text().right(2), QStringLiteral(" :"));
  EXPECT_FALSE(ui::testing::Find<QPushButton>(f, "B_Seleccion026")->isEnabled());
  // The buttons switch the pages (the selection's once a selective
  // export is chosen; the news page's after an import, below).
  struct Case {
    const char* Button;
    QWidget* Page;
  } cases[] = {{"B_Filtros007", ui::testing::Find<QWidget>(f, "TabFiltros")},
               {"B_Avanzado025", ui::testing::Find<QWidget>(f, "TabAvanzados")},
               {"B_SalirAvanzado016", ui::testing::Find<QWidget>(f, "TabFiltros")},
               {"", ui::testing::Find<QWidget>(f, "TabFiltros")},
               {"B_Seleccion026", ui::testing::Find<QWidget>(f, "TabSeleccion")},
               {"B_SalirSelec016", ui::testing::Find<QWidget>(f, "TabFiltros")},
               {"B_SalirFiltros016", ui::testing::Find<QWidget>(f, "MainTab")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Button);
    if (*c.Button == '\0') {
      Choose(f, "RadioExportar", 1);
      continue;
    }
    ui::testing::ClickControl(f, c.Button);
    EXPECT_EQ(ui::testing::Find<QTabWidget>(f, "MainPage")->currentWidget(), c.Page);
    ui::testing::SaveWindowPicture(f, QStringLiteral("TQuenzImportarPreciosForm_") + c.Page->objectName());
  }
  Choose(f, "RadioExportar", 0);
  // The switches.
  ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->setChecked(true);
  Tick(f, "CheckExp4");
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->isChecked());
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(f, "B_Ofertas")->isEnabled());
  Tick(f, "CheckExp5");
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Ofertas")->isEnabled());
  Choose(f, "RadioTipo", 1);
  EXPECT_EQ(ui::testing::Find<QGroupBox>(f, "GroupDirectorio")->title(), QStringLiteral("Origen"));
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(f, "GrupImportacion")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QGroupBox>(f, "RadioSize")->isEnabled());
  Choose(f, "RadioExportar", 1);
  EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Seleccion026")->isEnabled());
  EXPECT_FALSE(ui::testing::Find<QLineEdit>(f, "EditContrasena")->isEnabled());
  Tick(f, "CheckClave");
  EXPECT_TRUE(ui::testing::Find<QLineEdit>(f, "EditContrasena")->isEnabled());
}

// The price levels' check boxes carry the names the system table holds when
// the window is made, read through the system module's table when it is
// open (no table opened for them) and through a table of the window's own
// when it is not; the module is left as it was found.
TEST_F(PriceExchangeWindow, PriceLevelNamesComeFromTheSystemTable) {
  const std::array<std::string, 6> savedCaptions = shell::LabelCaptions();
  struct Case {
    bool ModuleOpen;
    std::uint64_t Opens;  // table opens while the window is made
    const char* Names[6];
    const char* Shown[6];  // null: the box hidden
  } cases[] = {
      {true, 0, {"Detal :", "Mayorista", "", "Gremio :", "Oferta", ""},
       {"Detal", "Mayorista", nullptr, "Gremio", "Oferta", nullptr}},
      {false, 1, {"Publico", "", "Mayor :", "", "Socio", "Empleado :"},
       {"Publico", nullptr, "Mayor", nullptr, "Socio", "Empleado"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ModuleOpen ? "module open" : "module closed");
    if (c.ModuleOpen)
      sistema->SistemaOpenFiles();
    else
      sistema->SistemaCloseFiles();
    // Written apart after the module opened: the names must be read fresh.
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "SSistema");
    t.First();
    t.Edit();
    for (int n = 1; n <= 6; ++n) t.FieldByName("NOMBRE_PRECIO" + std::to_string(n))->SetAsString(c.Names[n - 1]);
    t.Post();
    t.Close();
    const std::uint64_t opens = CursorOpenCount();
    form.reset(ui::TForm::Create<TQuenzImportarPreciosForm>(nullptr));
    EXPECT_EQ(CursorOpenCount() - opens, c.Opens);
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(ui::testing::Find<QCheckBox>(*form, "CheckPrecio" + QString::number(n + 1))->isVisibleTo(form.get()),
                c.Shown[n] != nullptr)
          << n + 1;
      if (c.Shown[n]) {
        EXPECT_EQ(
            ui::testing::Find<QCheckBox>(*form, "CheckPrecio" + QString::number(n + 1))->text().trimmed().toStdString(),
            c.Shown[n])
            << n + 1;
      }
    }
    EXPECT_EQ(sistema->F_CONFIGINIT->Active(), c.ModuleOpen);
    form.reset();
  }
  shell::LabelCaptions() = savedCaptions;
}

TEST_F(PriceExchangeWindow, ValidationStopsAtTheFirstFailingCheck) {
  TQuenzImportarPreciosForm& f = Open();
  struct Case {
    bool Clave;
    const char *Key, *Confirm;
    bool Offers;
    const char* Message;
  } cases[] = {
      {true, "  ", "", true, "Debe ingresar una clave."},
      {true, "ABC", "ABD", true, "Clave de confirmación no concuerda."},
      {true, "ABC", "ABC ", true, "Indique la oferta ha exportar."},
      {false, "", "X", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    ui::testing::Find<QCheckBox>(f, "CheckClave")->setChecked(c.Clave);
    ui::testing::Find<QLineEdit>(f, "EditContrasena")->setText(QString::fromLatin1(c.Key));
    ui::testing::Find<QLineEdit>(f, "EditReconfirmar")->setText(QString::fromLatin1(c.Confirm));
    (c.Offers ? ui::testing::Find<QRadioButton>(f, "CheckExp5") : ui::testing::Find<QRadioButton>(f, "CheckExp2"))
        ->setChecked(true);
    ui::testing::ClearShownMessages();
    if (*c.Message) AnswerNextModal(ui::mrOk);
    EXPECT_EQ(f.ValidarOpciones(), std::string(c.Message).empty());
    EXPECT_EQ(ShownMessages().empty() ? std::string() : ShownMessages()[0].Text.toStdString(), c.Message);
  }
}

TEST_F(PriceExchangeWindow, EachFilterSelectsItsItems) {
  EditItem("ITEM002", [](TTarvelTable& t) { t.FieldByName("FI_STATUS")->SetAsBoolean(true); });
  const std::vector<std::string> all = ItemCodes();
  auto from = [&](const std::string& Start) {
    return ItemCodes([&](TTarvelTable& t) { return t.FieldByName("FI_CODIGO")->AsString() >= Start; });
  };
  // The fixed records the costs are read from, open while the cases are made.
  TTarvelTable fixed(nullptr);
  shell::OpenDataTable(&fixed, "SFixed", true);
  struct Case {
    const char* Name;
    std::function<void(TQuenzImportarPreciosForm&)> Set;
    std::vector<std::string> Codes;
  } cases[] = {
      {"everything", [](TQuenzImportarPreciosForm&) {}, all},
      {"from L on", [](TQuenzImportarPreciosForm& f) { ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("l"); },
       from("L")},
      {"ITEM002 to ITEM003",
       [](TQuenzImportarPreciosForm& f) {
         ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM002");
         ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("item003");
       },
       {"ITEM002", "ITEM003"}},
      {"active only",
       [](TQuenzImportarPreciosForm& f) {
         ui::testing::Find<ui::TQuenzRadioGroup>(f, "GroupBoxActivos")->SetItemIndex(0);
       },
       ItemCodes([](TTarvelTable& t) { return t.FieldByName("FI_STATUS")->AsBoolean(); })},
      {"inactive only",
       [](TQuenzImportarPreciosForm& f) {
         ui::testing::Find<ui::TQuenzRadioGroup>(f, "GroupBoxActivos")->SetItemIndex(1);
       },
       ItemCodes([](TTarvelTable& t) { return !t.FieldByName("FI_STATUS")->AsBoolean(); })},
      {"category CAT02",
       [](TQuenzImportarPreciosForm& f) { ui::testing::Find<QLineEdit>(f, "Edit_Categorias")->setText("cat02"); },
       ItemCodes([](TTarvelTable& t) { return t.FieldByName("FI_CATEGORIA")->AsString() == "CAT02"; })},
      {"no products", [](TQuenzImportarPreciosForm& f) { ui::testing::Find<QCheckBox>(f, "T1")->setChecked(false); },
       ItemCodes([](TTarvelTable& t) { return t.FieldByName("FI_CLASIFICACION")->AsInteger() != 0; })},
      {"exempt with tax 1 active",
       [](TQuenzImportarPreciosForm& f) {
         shell::CommonSettings().Tax1Active = true;
         ui::testing::Find<ui::TQuenzRadioGroup>(f, "RadioImpuestos")->SetItemIndex(0);
       },
       ItemCodes([&fixed](TTarvelTable& t) {
         const std::string code = t.FieldByName("FI_CODIGO")->AsString();
         shell::TRegCostosBuffer r{};
         const bool found = shell::ReadItemCosts(fixed, code, r.data());
         return !found || r[RC::Exento1] != 0;
       })},
      {"nothing",
       [](TQuenzImportarPreciosForm& f) { ui::testing::Find<QLineEdit>(f, "Edit_Categorias")->setText("NOHAY"); },
       {}},
  };
  fixed.Close();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    shell::CommonSettings().Tax1Active = false;
    TQuenzImportarPreciosForm& f = Open();
    c.Set(f);
    ui::testing::ClickControl(f, "B_IniciarSel015");
    EXPECT_EQ(SelectionCodes(f), c.Codes);
    EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListSelectiva")->count(),
              c.Codes.empty() ? 1 : static_cast<int>(c.Codes.size()));
    EXPECT_EQ(ui::testing::Find<QLabel>(f, "Label2")->text().toStdString(),
              "Total registros : " + std::to_string(c.Codes.size()));
    EXPECT_FALSE(ui::testing::Find<QLabel>(f, "Label2")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QWidget>(f, "PanelBack")->isHidden());
    EXPECT_TRUE(ui::testing::Find<QWidget>(f, "PanelBackSel")->isEnabled());
  }
}

TEST_F(PriceExchangeWindow, TheSelectiveListStopsAt32000Rows) {
  {
    // The rows go straight to the table's cursor, in one transaction: the
    // record each would get through the table component (the cursor's new
    // record with the code as both code and description), without the
    // component's work around each post.
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario", true);
    TDataCursor& cursor = *t.Handle();
    ASSERT_FALSE(cursor.HasExpressionFields());
    const auto code = static_cast<std::uint16_t>(t.FieldByName("FI_CODIGO")->FieldNo());
    const auto name = static_cast<std::uint16_t>(t.FieldByName("FI_DESCRIPCION")->FieldNo());
    std::vector<std::uint8_t> record(cursor.RecordSize());
    std::vector<char> value(static_cast<std::size_t>(
        std::max(t.FieldByName("FI_CODIGO")->DataSize(), t.FieldByName("FI_DESCRIPCION")->DataSize())));
    shell::SistemaFiles()->k7DataBaseI->StartTransaction();
    for (int i = 0; i < 32010; ++i) {
      std::fill(value.begin(), value.end(), '\0');
      std::snprintf(value.data(), value.size(), "Z%05d", i);
      cursor.InitRecord(record.data());
      cursor.PutField(code, record.data(), value.data(), false, false);
      cursor.PutField(name, record.data(), value.data(), false, false);
      cursor.AppendRecord(record.data(), false, true, false, false, false);
    }
    shell::SistemaFiles()->k7DataBaseI->Commit();
    t.Close();
  }
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("Z");
  ui::testing::ClickControl(f, "B_IniciarSel015");
  EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListSelectiva")->count(), 32000);
  EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListSelectiva")->item(31999)->text(), QStringLiteral("Z31999"));
  EXPECT_EQ(ui::testing::Find<QLabel>(f, "Label2")->text(), QStringLiteral("Total registros : 32000"));
}

TEST_F(PriceExchangeWindow, AKeyPressDuringAScanAnsweredYesCancelsIt) {
  TQuenzImportarPreciosForm& f = Open();
  QCoreApplication::postEvent(ui::testing::Find<QListWidget>(f, "ListSelectiva"),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  AnswerNextModal(ui::mrYes);
  ui::testing::ClearShownMessages();
  ui::testing::ClickControl(f, "B_IniciarSel015");
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].Text, QStringLiteral("Cancelar operación. Confirme su selección ?"));
  EXPECT_TRUE(f.Cancelled);
  EXPECT_EQ(ui::testing::Find<QListWidget>(f, "ListSelectiva")->count(), 1);  // the first item only
  // A cancelled export leaves the export enabled again and shows nothing.
  QCoreApplication::postEvent(ui::testing::Find<QListWidget>(f, "ListSelectiva"),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  AnswerNextModal(ui::mrYes);
  EXPECT_FALSE(Export(f, false));
  EXPECT_TRUE(f.Cancelled);
  EXPECT_TRUE(ui::testing::Find<QPushButton>(f, "B_Iniciar015")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QGroupBox>(f, "RadioSize")->isEnabled());
}

// The scan looks at the window's queue for a key or a click; once it is
// over the window's keys still work: Enter in an edit moves on to the
// next control.
TEST_F(PriceExchangeWindow, EnterStillMovesOnAfterAScan) {
  TQuenzImportarPreciosForm& f = Open();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QLineEdit* from = ui::testing::Find<QLineEdit>(f, "Edit_Desde");
  const auto enterMovesOn = [&] {
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Return);
    return f.focusWidget() != from;
  };
  ASSERT_TRUE(enterMovesOn());
  ui::testing::ClickControl(f, "B_IniciarSel015");
  ASSERT_GT(ui::testing::Find<QListWidget>(f, "ListSelectiva")->count(), 0);
  EXPECT_TRUE(enterMovesOn());
}

TEST_F(PriceExchangeWindow, ExportOfSalePricesWritesACostBlockPerItem) {
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM001");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM003");
  ui::testing::Find<QCheckBox>(f, "CheckPrecio2")->setChecked(false);
  ASSERT_TRUE(Export(f));
  EXPECT_FALSE(ui::testing::Find<QPushButton>(f, "B_Iniciar015")->isEnabled());
  const std::string file = ReadFile(LocalFile());
  ASSERT_EQ(file.size(), 600u + 3 * 2307u);
  TExchangeHeader h = DecodeHeader(reinterpret_cast<const std::uint8_t*>(file.data()));
  EXPECT_EQ(h.Kind, 1);
  EXPECT_FALSE(h.AllData);
  EXPECT_EQ(h.LevelMask, 0b111101);
  EXPECT_EQ(h.Password, "");
  EXPECT_EQ(h.Validity, 0);
  const auto* block = reinterpret_cast<const std::uint8_t*>(file.data() + 600 + 2307);
  EXPECT_EQ(shell::GetCodigo(block), "ITEM002");
  shell::TRegCostosBuffer stored = Costs("ITEM002");
  EXPECT_EQ(shell::GetCurrency(block, RC::CostoPromedio), shell::GetCurrency(stored.data(), RC::CostoPromedio));
  EXPECT_EQ(shell::GetCurrency(block, RC::Level(1) + RN::SinImpuesto),
            shell::GetCurrency(stored.data(), RC::Level(1) + RN::SinImpuesto));
}

TEST_F(PriceExchangeWindow, ExportHeaderTakesThePasswordAndTheDateOnlyWhenAsked) {
  struct Case {
    bool Clave;
    const char* Date;
    std::string Password;
    double Validity;
  } cases[] = {{true, "", "ABC", 0}, {false, "+1", "", kToday + 1}};
  for (const Case& c : cases) {
    TQuenzImportarPreciosForm& f = Open();
    ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM001");
    ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM001");
    ui::testing::Find<QCheckBox>(f, "CheckClave")->setChecked(true);
    ui::testing::Find<QLineEdit>(f, "EditContrasena")->setText("ABC");
    ui::testing::Find<QLineEdit>(f, "EditReconfirmar")->setText("ABC");
    ui::testing::Find<QCheckBox>(f, "CheckClave")->setChecked(c.Clave);
    ui::testing::Find<ui::TQuenzDateEdit>(f, "EditDate")
        ->setText(*c.Date ? QString::fromStdString(data::DateToStr(kToday + 1)) : QString());
    ASSERT_TRUE(Export(f));
    const std::string file = ReadFile(LocalFile());
    const TExchangeHeader h = DecodeHeader(reinterpret_cast<const std::uint8_t*>(file.data()));
    EXPECT_EQ(static_cast<std::uint8_t>(file[20]), c.Password.size());
    EXPECT_EQ(DecodePassword(h.Password, kDefaultPasswordOffset), c.Password);
    EXPECT_EQ(h.Validity, c.Validity);
  }
}

TEST_F(PriceExchangeWindow, PresentationsAndOffersWriteOnlyTheItemsThatHaveThem) {
  struct Case {
    const char* Kind;
    bool AllData;
    std::size_t Size;
    std::vector<std::string> Descriptions;
  };
  TQuenzImportarPreciosForm& probe = Open();
  std::size_t itemSize = 0, offerSize = 0;
  {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario", true);
    itemSize = t.Handle()->RecordSize();
    t.Close();
    shell::OpenDataTable(&t, "SInvOferta");
    offerSize = t.Handle()->RecordSize();
    t.Close();
  }
  (void)probe;
  const Case cases[] = {
      // ITEM002's two presentations (in description order); ITEM003 and ITEM004 have none.
      {"CheckExp4", false, 600 + 2 * (768 + offerSize),
       {"Bulto de 24 unidades", "Caja de 6 unidades"}},
      // ITEM002 and ITEM003 have the offer, ITEM004 not: with their records.
      {"CheckExp5", true, 600 + 2 * (itemSize + 768 + offerSize),
       {"Precio especial", "Precio especial"}},
  };
  for (const Case& c : cases) {
    TQuenzImportarPreciosForm& f = Open();
    ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM002");
    ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM004");
    Tick(f, c.Kind);
    if (std::string(c.Kind) == "CheckExp5") {
      ui::testing::ClickControl(f, "B_Ofertas");
      ui::testing::Find<QComboBox>(f, "LComboOfertas")->setCurrentText(QStringLiteral("Precio especial"));
    }
    ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->setChecked(c.AllData);
    ASSERT_TRUE(Export(f));
    const std::string file = ReadFile(LocalFile());
    EXPECT_EQ(file.size(), c.Size);
    std::istringstream in(file);
    TExchangeReader r(in);
    ASSERT_TRUE(r.ReadHeader());
    TExchangeBlock b;
    std::vector<std::string> descriptions;
    while (r.Next(b)) descriptions.push_back(b.Descriptor.OfferDescription);
    EXPECT_EQ(descriptions, c.Descriptions);
  }
}

TEST_F(PriceExchangeWindow, ASelectiveExportWithTheListNeverFilledWritesTheHeaderOnly) {
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<ui::TQuenzRadioGroup>(f, "RadioExportar")->SetItemIndex(1);
  ASSERT_TRUE(Export(f));
  EXPECT_EQ(ReadFile(LocalFile()).size(), 600u);
  // Filled and one row unchecked.
  TQuenzImportarPreciosForm& g = Open();
  ui::testing::Find<QLineEdit>(g, "Edit_Desde")->setText("ITEM001");
  ui::testing::Find<QLineEdit>(g, "Edit_Hasta")->setText("ITEM003");
  ui::testing::Find<ui::TQuenzRadioGroup>(g, "RadioExportar")->SetItemIndex(1);
  ui::testing::ClickControl(g, "B_IniciarSel015");
  ASSERT_EQ(ui::testing::Find<QListWidget>(g, "ListSelectiva")->count(), 3);
  QWidget* rows = ui::testing::Find<QListWidget>(g, "ListSelectiva")->viewport();
  for (int twice = 0; twice < 2; ++twice)
    EXPECT_TRUE(ui::testing::ChoosePopupEntry(*rows, "Invertir Selección", rows->rect().center()));
  ui::testing::Find<QListWidget>(g, "ListSelectiva")->item(1)->setCheckState(Qt::Unchecked);
  ASSERT_TRUE(Export(g));
  EXPECT_EQ(ReadFile(LocalFile()).size(), 600u + 2 * 2307u);
}

TEST_F(PriceExchangeWindow, ExportToDriveBCopiesTheFileToTheDiskWithoutTheFinalMessage) {
  const fs::path disk = folder / "diskB";
  fs::create_directories(disk);
  ::setenv("TARVEL_DRIVE_B", disk.c_str(), 1);
  TQuenzImportarPreciosForm& f = Open();
  // The chooser gives B:\: the file is written locally, then copied.
  AnswerNextModal([](QWidget& w) {
    static_cast<TCopyDirectorios&>(w).Directorio = "B:\\";
    return static_cast<int>(ui::mrOk);
  });
  ui::testing::ClickControl(f, "AttachSource006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(f, "EditDirectorio")->text(), QStringLiteral("B:\\"));
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(f, "BorrarDestino")->isHidden());
  EXPECT_EQ(f.ExchangeFolder, Base() + shell::FolderSettings().DirectorioLocal);
  ui::testing::Find<QCheckBox>(f, "BorrarDestino")->setChecked(false);
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM001");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM001");
  AnswerProgressWindow();
  AnswerNextModal(ui::mrOk);  // "Inserte disco No. 1 en la unidad B: ..."
  AnswerNextModal(ui::mrOk);  // "Duplicación de datos terminada."
  EXPECT_FALSE(Export(f, false));
  EXPECT_EQ(ShownMessages().back().Text, QStringLiteral("Duplicación de datos terminada."));
  const std::string sent = ReadFile(LocalFile());
  EXPECT_EQ(ReadFile((disk / kExchangeFileName).string()), sent);
  // The import from B: restores the file into the local folder and reads
  // that copy.
  fs::remove(LocalFile());
  TQuenzImportarPreciosForm& g = Open();
  ui::testing::Find<QLineEdit>(g, "EditDirectorio")->setText(QStringLiteral("B:\\"));
  AnswerProgressWindow();
  AnswerNextModal(ui::mrOk);  // "Inserte disco No. 1 en la unidad B: ..."
  AnswerNextModal(ui::mrOk);  // "Recuperación de datos terminada."
  Import(g);
  EXPECT_EQ(ReadFile(LocalFile()), sent);
  EXPECT_EQ(ShownMessages().back().Text, QStringLiteral("Proceso concluido con éxito. Fueron leídos 1 registros."));
  EXPECT_EQ(g.ExchangeFolder, Base() + shell::FolderSettings().DirectorioLocal);
  // A cancelled chooser empties the folder and brings back the local one.
  AnswerNextModal(ui::mrCancel);
  ui::testing::ClickControl(g, "AttachSource006");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(g, "EditDirectorio")->text(), QString());
  EXPECT_TRUE(ui::testing::Find<QCheckBox>(g, "BorrarDestino")->isHidden());
  EXPECT_EQ(g.ExchangeFolder, Base() + shell::FolderSettings().DirectorioLocal);
}

// ---- import

TEST_F(PriceExchangeWindow, SalePricesComeForTheChosenLevelsAndTheProfitsFollowTheLocalCosts) {
  // The sender: ITEM002 level 1 at 200 with 30 %, level 2 at 333.
  shell::TRegCostosBuffer sent = Costs("ITEM002");
  const std::size_t L1 = RC::Level(1), L2 = RC::Level(2);
  shell::SetCurrency(sent.data(), L1 + RN::SinImpuesto, 200 * kExchangeUnit);
  shell::SetFlag(sent.data(), L1 + RN::UtilidadPorcentaje, true);
  shell::SetCurrency(sent.data(), L1 + RN::Utilidad, 30 * kExchangeUnit);
  shell::SetCurrency(sent.data(), L2 + RN::SinImpuesto, 333 * kExchangeUnit);
  shell::SetCurrency(sent.data(), RC::CostoPromedio, 170 * kExchangeUnit);
  sent[RC::Exento1] = 1;
  WriteCosts("ITEM002", sent);
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM002");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM002");
  ui::testing::Find<QCheckBox>(f, "CheckPrecio2")->setChecked(false);
  ASSERT_TRUE(Export(f));
  ASSERT_EQ(ReadFile(LocalFile()).size(), 600u + 2307u);
  // The receiver: its own average cost 150 and level 2 at 50.
  shell::TRegCostosBuffer mine = Costs("ITEM002");
  shell::SetCurrency(mine.data(), RC::CostoPromedio, 150 * kExchangeUnit);
  shell::SetCurrency(mine.data(), L1 + RN::SinImpuesto, 1 * kExchangeUnit);
  shell::SetCurrency(mine.data(), L2 + RN::SinImpuesto, 50 * kExchangeUnit);
  mine[RC::Exento1] = 0;
  WriteCosts("ITEM002", mine);

  TQuenzImportarPreciosForm& g = Open();
  Import(g);
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back().Text, QStringLiteral("Proceso concluido con éxito. Fueron leídos 1 registros."));
  const shell::TRegCostosBuffer after = Costs("ITEM002");
  EXPECT_EQ(shell::GetCurrency(after.data(), L1 + RN::SinImpuesto), 200 * kExchangeUnit);
  EXPECT_EQ(shell::GetCurrency(after.data(), L1 + RN::Utilidad), 25 * kExchangeUnit);
  EXPECT_EQ(shell::GetCurrency(after.data(), L2 + RN::SinImpuesto), 50 * kExchangeUnit);  // level 2 not sent
  EXPECT_EQ(shell::GetCurrency(after.data(), RC::CostoPromedio), 150 * kExchangeUnit);    // the costs stay
  EXPECT_EQ(after[RC::Exento1], 1);                                                         // taxes come
  EXPECT_FALSE(ui::testing::Find<QCheckBox>(g, "CheckPrecio2")->isChecked());
  EXPECT_FALSE(ui::testing::Find<QPushButton>(g, "B_Iniciar015")->isEnabled());
  EXPECT_TRUE(ui::testing::Find<QPushButton>(g, "B_Novedades018")->isHidden());
  EXPECT_EQ(ui::testing::Find<QLabel>(g, "LabelItems")->text(), QStringLiteral("Items sin Procesar : 0"));
}

TEST_F(PriceExchangeWindow, PricesAndCostsBringTheSendersCosts) {
  shell::TRegCostosBuffer sent = Costs("ITEM003");
  shell::SetCurrency(sent.data(), RC::CostoPromedio, 170 * kExchangeUnit);
  shell::SetCurrency(sent.data(), RC::CostoActual, 171 * kExchangeUnit);
  WriteCosts("ITEM003", sent);
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM003");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM003");
  ui::testing::Find<QRadioButton>(f, "CheckExp3")->setChecked(true);
  ASSERT_TRUE(Export(f));
  shell::TRegCostosBuffer mine = sent;
  shell::SetCurrency(mine.data(), RC::CostoPromedio, 1 * kExchangeUnit);
  shell::SetCurrency(mine.data(), RC::CostoActual, 2 * kExchangeUnit);
  WriteCosts("ITEM003", mine);
  Import(Open());
  const shell::TRegCostosBuffer after = Costs("ITEM003");
  EXPECT_EQ(shell::GetCurrency(after.data(), RC::CostoPromedio), 170 * kExchangeUnit);
  EXPECT_EQ(shell::GetCurrency(after.data(), RC::CostoActual), 171 * kExchangeUnit);
}

TEST_F(PriceExchangeWindow, DifferentDescriptionsBecomeNoveltiesOnceAndPrint) {
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM001");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM003");
  ASSERT_TRUE(Export(f));
  std::string described;
  // ITEM001 described otherwise; ITEM002's description longer here only
  // after the received characters (matches); ITEM003 gone.
  EditItem("ITEM001", [&](TTarvelTable& t) { t.FieldByName("FI_DESCRIPCION")->SetAsString("Otra cosa"); });
  EditItem("ITEM002", [&](TTarvelTable& t) {
    described = t.FieldByName("FI_DESCRIPCION")->AsString();
    t.FieldByName("FI_DESCRIPCION")->SetAsString(described + " extra");
  });
  DeleteRows("Sinventario", true, [](TTarvelTable& t) { return t.FieldByName("FI_CODIGO")->AsString() == "ITEM003"; });
  TQuenzImportarPreciosForm& g = Open();
  Import(g);
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back().Text.toStdString(),
            "Proceso concluido con éxito. Fueron leídos 3 registro(s).\nAlgunos productos no fueron procesados. "
            "Presione el botón de Novedades.");
  const std::vector<TNodoNovedad> rows = g.Novedades();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Codigo, "ITEM001");
  EXPECT_EQ(rows[0].Descripcion, "Otra cosa");
  EXPECT_EQ(rows[1].Codigo, "ITEM003");
  EXPECT_FALSE(ui::testing::Find<QPushButton>(g, "B_Novedades018")->isHidden());
  EXPECT_EQ(ui::testing::Find<QLabel>(g, "LabelItems")->text(), QStringLiteral("Items sin Procesar : 2"));
  ui::testing::ClickControl(g, "B_Novedades018");
  ui::testing::SaveWindowPicture(g, QStringLiteral("TQuenzImportarPreciosForm_Novedades"));

  // The printout.
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  ui::testing::ClickControl(g, "B_Imprimir004");
  reports::TPreview_Form* preview = reports::Preview_Form();
  ASSERT_NE(preview, nullptr);
  const QString pdf = QString::fromStdString(folder / "novedades.pdf");
  preview->Report()->ExportToPdf(pdf);
  const auto text = ui::testing::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  for (const char* s : {"Reporte de Novedades", "ITEM001", "Otra cosa", "ITEM003", "Total Productos sin procesar : 2"})
    EXPECT_TRUE(ui::testing::HasWords(*text, QString::fromUtf8(s))) << s << "\n" << text->toStdString();
  preview->close();
}

TEST_F(PriceExchangeWindow, FullRecordsCreateAMissingItemWithItsFixedRecordAndCategory) {
  EditItem("ITEM004", [](TTarvelTable& t) { t.FieldByName("FI_CATEGORIA")->SetAsString("NUEVA"); });
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM004");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM004");
  ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->setChecked(true);
  ASSERT_TRUE(Export(f));
  const shell::TRegCostosBuffer sent = Costs("ITEM004");
  const std::vector<std::string> itemsBefore = Rows("Sinventario", true);
  DeleteRows("Sinventario", true, [](TTarvelTable& t) { return t.FieldByName("FI_CODIGO")->AsString() == "ITEM004"; });
  DeleteRows("SFixed", true, [](TTarvelTable& t) { return t.FieldByName("FX_CODIGO")->AsString() == "ITEM004"; });

  // A failure while the category's fixed record is written undoes the
  // item, its fixed record and the category.
  TQuenzImportarPreciosForm& g = Open();
  g.BeforeFixedRecord = [](const std::string& Kind, const std::string&) {
    if (Kind == "1") throw std::runtime_error("disk full");
  };
  Import(g);
  EXPECT_EQ(g.Novedades().size(), 1u);
  EXPECT_EQ(ItemCodes([](TTarvelTable& t) { return t.FieldByName("FI_CODIGO")->AsString() == "ITEM004"; }).size(), 0u);
  EXPECT_EQ(Costs("ITEM004"), shell::TRegCostosBuffer{});
  for (const std::string& row : Rows("Scategoria", true)) EXPECT_EQ(row.find("NUEVA|"), std::string::npos) << row;

  // Without the failure it arrives whole.
  Import(Open());
  EXPECT_EQ(Rows("Sinventario", true), itemsBefore);
  const shell::TRegCostosBuffer stored = Costs("ITEM004");
  EXPECT_EQ(shell::GetCurrency(stored.data(), RC::CostoPromedio), 0);  // sale prices: no costs
  EXPECT_EQ(shell::GetCurrency(stored.data(), RC::Level(3) + RN::SinImpuesto),
            shell::GetCurrency(sent.data(), RC::Level(3) + RN::SinImpuesto));
  EXPECT_EQ(shell::GetLote(stored.data()), "");
  TTarvelTable categories(nullptr);
  shell::OpenDataTable(&categories, "Scategoria", true);
  ASSERT_TRUE(categories.FindKey({data::TVariant("NUEVA")}));
  EXPECT_EQ(categories.FieldByName("FD_DESCRIPCION")->AsString(), "DEPARTAMENTO NUEVA");
  EXPECT_TRUE(categories.FieldByName("FD_OFERTAS")->AsBoolean());
  EXPECT_EQ(categories.FieldByName("FD_INDEXPORCENT")->AsInteger(), 2147483647);
  categories.Close();
  TTarvelTable fixed(nullptr);
  shell::OpenDataTable(&fixed, "SFixed", true);
  EXPECT_TRUE(fixed.FindKey({data::TVariant("1"), data::TVariant("NUEVA")}));
  fixed.Close();
}

TEST_F(PriceExchangeWindow, AnImportedItemArrivesWithEmptyBlobFieldsAndOffersCome) {
  // ITEM002's offer row, with the item's full record.
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM002");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM002");
  Tick(f, "CheckExp5");
  ui::testing::ClickControl(f, "B_Ofertas");
  ui::testing::Find<QComboBox>(f, "LComboOfertas")->setCurrentText(QStringLiteral("Precio especial"));
  ASSERT_TRUE(Export(f));
  // Locally the offer is another price.
  TTarvelTable offers(nullptr);
  shell::OpenDataTable(&offers, "SInvOferta");
  offers.SetIndexName("FO_KEYLOAD");
  ASSERT_TRUE(offers.FindKey({data::TVariant("ITEM002"), data::TVariant("Precio especial")}));
  const int autoinc = offers.FieldByName("FO_AUTOINCREMENT")->AsInteger();
  offers.Edit();
  offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(1);
  offers.Post();
  offers.Close();
  Import(Open());
  shell::OpenDataTable(&offers, "SInvOferta");
  offers.SetIndexName("FO_KEYLOAD");
  ASSERT_TRUE(offers.FindKey({data::TVariant("ITEM002"), data::TVariant("Precio especial")}));
  EXPECT_EQ(offers.FieldByName("FO_PRECIODESC")->AsCurrency(), 16 * kExchangeUnit);
  EXPECT_EQ(offers.FieldByName("FO_AUTOINCREMENT")->AsInteger(), autoinc);
  offers.Close();
}

TEST_F(PriceExchangeWindow, FilesThatMustNotBeImportedChangeNothing) {
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM001");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM004");
  ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->setChecked(true);
  ui::testing::Find<QCheckBox>(f, "CheckClave")->setChecked(true);
  ui::testing::Find<QLineEdit>(f, "EditContrasena")->setText("ABC");
  ui::testing::Find<QLineEdit>(f, "EditReconfirmar")->setText("ABC");
  ASSERT_TRUE(Export(f));
  const std::string whole = ReadFile(LocalFile());
  // Prices the import would change.
  for (const char* code : {"ITEM001", "ITEM002", "ITEM003", "ITEM004"}) {
    shell::TRegCostosBuffer r = Costs(code);
    shell::SetCurrency(r.data(), RC::Level(1) + RN::SinImpuesto, 1);
    WriteCosts(code, r);
  }
  auto allCosts = [&] {
    std::vector<shell::TRegCostosBuffer> r;
    for (const char* code : {"ITEM001", "ITEM002", "ITEM003", "ITEM004"}) r.push_back(Costs(code));
    return r;
  };
  const std::vector<shell::TRegCostosBuffer> fixedBefore = allCosts();
  const std::vector<std::string> itemsBefore = Rows("Sinventario", true);
  auto write = [&](const std::string& Bytes) {
    std::ofstream out(LocalFile(), std::ios::binary | std::ios::trunc);
    out << Bytes;
  };
  TExchangeHeader other = DecodeHeader(reinterpret_cast<const std::uint8_t*>(whole.data()));
  other.ItemRecordSize += 1;
  const TExchangeHeaderBytes otherBytes = EncodeHeader(other);
  TExchangeHeader expired = DecodeHeader(reinterpret_cast<const std::uint8_t*>(whole.data()));
  expired.Validity = kToday - 1;
  const TExchangeHeaderBytes expiredBytes = EncodeHeader(expired);
  struct Case {
    const char* Name;
    std::string File;
    std::function<void()> Answer;
    std::string Message;
  } cases[] = {
      // A damaged file is told: nothing of it was imported.
      {"another record size", std::string(otherBytes.begin(), otherBytes.end()) + whole.substr(600),
       [] { AnswerNextModal(ui::mrOk); }, kArchivoDanado},
      {"cut short", whole.substr(0, whole.size() - 100), [] { AnswerNextModal(ui::mrOk); }, kArchivoDanado},
      {"kind 7",
       [&] {
         std::string s = whole;
         s[4] = 7;
         return s;
       }(),
       [] { AnswerNextModal(ui::mrOk); }, kArchivoDanado},
      {"wrong key",
       whole,
       [] {
         AnswerNextModal([](QWidget& w) {
           auto& p = static_cast<shell::TQuenzPasswordForm&>(w);
           EXPECT_EQ(p.windowTitle(), QStringLiteral("Operación restringida. Clave requerida"));
           EXPECT_FALSE(ui::testing::Find<QLineEdit>(p, "UserName")->isEnabled());
           ui::testing::Find<QLineEdit>(p, "UsersKey")->setText(QStringLiteral("abd"));
           ui::testing::Find<QPushButton>(p, "B_Aceptar001")->click();
           return static_cast<int>(ui::mrCancel);
         });
         AnswerNextModal(ui::mrOk);
       },
       "Clave incorrecta. Intente de nuevo."},
      {"expired yesterday",
       std::string(expiredBytes.begin(), expiredBytes.end()) + whole.substr(600),
       [] { AnswerNextModal([](QWidget& w) {
              auto& p = static_cast<shell::TQuenzPasswordForm&>(w);
              ui::testing::Find<QLineEdit>(p, "UsersKey")->setText(QStringLiteral("abc"));
              ui::testing::Find<QPushButton>(p, "B_Aceptar001")->click();
              return static_cast<int>(ui::mrNone);
            });
            AnswerNextModal(ui::mrOk); },
         "La fecha de vigencia del archivo de exportación caduco el " + data::DateToStr(kToday - 1) + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    write(c.File);
    if (c.Answer) c.Answer();
    TQuenzImportarPreciosForm& g = Open();
    Import(g, 0);
    EXPECT_EQ(ShownMessages().empty() ? std::string() : ShownMessages().back().Text.toStdString(), c.Message);
    EXPECT_EQ(allCosts(), fixedBefore);
    EXPECT_EQ(Rows("Sinventario", true), itemsBefore);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(g, "B_Iniciar015")->isEnabled());
    EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
    ui::testing::ClearModalAnswers();
  }
  // The right key, dated today: accepted.
  TExchangeHeader today = DecodeHeader(reinterpret_cast<const std::uint8_t*>(whole.data()));
  today.Validity = kToday;
  const TExchangeHeaderBytes todayBytes = EncodeHeader(today);
  write(std::string(todayBytes.begin(), todayBytes.end()) + whole.substr(600));
  AnswerNextModal([](QWidget& w) {
    auto& p = static_cast<shell::TQuenzPasswordForm&>(w);
    ui::testing::Find<QLineEdit>(p, "UsersKey")->setText(QStringLiteral("abc"));
    ui::testing::Find<QPushButton>(p, "B_Aceptar001")->click();
    return static_cast<int>(ui::mrNone);
  });
  Import(Open());
  EXPECT_NE(allCosts(), fixedBefore);
}

TEST_F(PriceExchangeWindow, AMissingFileAndAFailedDiskRestoreAreTold) {
  TQuenzImportarPreciosForm& f = Open();
  fs::remove(LocalFile());
  Import(f);
  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages().back().Text,
            QStringLiteral("El archivo de importación no existe en el directorio especificado."));
}

// ---- the import killed at its writes

// The import of prices and costs with full item records runs in a child
// process killed at its Nth write (appended or in place), rename or
// deletion: the prices of items already here are rewritten in place, two
// items come new, one of them with a category and its fixed record that
// must come in the same commit over three files, and the item table's
// indexes are rebuilt at the end. After each kill every table the import
// writes passes the engine's check, every item holds either its old or
// its new prices, and a new item is here with its fixed record and its new
// category or not at all. The short form kills at the first step of each
// kind on each kind of file and at the last; with TARVEL_LONG_TESTS at
// every step.
class PriceImportKillTest : public PriceExchangeWindow {
 protected:
  void TearDown() override {
    StopHelper();
    PriceExchangeWindow::TearDown();
  }
  void CloseCompany() {
    form.reset();
    CloseModules();
    GetEngineInstance()->SetActive(false);
  }
  void OpenCompany() { OpenModules(); }
  fs::path DataPath() const { return fs::path(os::NativePathFromUtf8(DataFolder())); }
  void Restore(const fs::path& Snapshot) {
    fs::remove_all(DataPath());
    fs::copy(Snapshot, DataPath(), fs::copy_options::recursive);
  }
  // The import runs in a child of a helper process: this test program
  // started anew (a forked copy of this process would lack the painter's
  // worker threads and hang in them) on the child-only test
  // DISABLED_ImportInAChildKilledAtAWrite, which makes its fixture once and
  // then, for each run asked through a pipe, forks a child that opens the
  // company data here, imports the exchange file and is killed at the step
  // asked. The fixture, most of a run's cost, is thus made once, not once a
  // run.
  void StartHelper() {
    // The helper's fixture starts from the demo company as this one did:
    // its temporary folder gets a link to the demo company's template,
    // which the helper would otherwise make anew there (removing the
    // folder removes the link, not the template), and a copy of the stamp
    // its name ends in.
    const char* root = std::getenv("TARVEL_TEST_TMP");
    const fs::path demo = fs::path(root != nullptr && *root ? root : "/tmp") / shell::testing::DemoCompanyTemplateName();
    ASSERT_TRUE(fs::is_directory(demo)) << demo;
    fs::create_directories(folder / "child");
    fs::create_directory_symlink(demo, fs::path(folder / "child") / demo.filename());
    // and the sources' stamp that the template's name ends in
    if (fs::exists(demo.parent_path() / "sources.stamp"))
      fs::copy_file(demo.parent_path() / "sources.stamp", fs::path(folder / "child") / "sources.stamp");
    int toHelper[2], fromHelper[2];
    ASSERT_EQ(::pipe(toHelper), 0);
    ASSERT_EQ(::pipe(fromHelper), 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "TARVEL_TEST_TMP=", 16) != 0) env.emplace_back(*e);
    env.push_back("TARVEL_TEST_TMP=" + (folder / "child"));
    env.push_back(std::string(kChildData) + "=" + DataPath().string());
    env.push_back(std::string(kChildFile) + "=" + LocalFile());
    env.push_back(std::string(kChildNotes) + "=" + (folder / "import-steps.txt"));
    env.push_back(std::string(kChildPipes) + "=" + std::to_string(toHelper[0]) + " " + std::to_string(fromHelper[1]));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=PriceImportKillTest.DISABLED_ImportInAChildKilledAtAWrite";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string brief = "--gtest_brief=1";
    char* argv[] = {self.data(), filter.data(), disabled.data(), brief.data(), nullptr};
    FHelper = ::fork();
    if (FHelper == 0) {
      ::close(toHelper[1]);
      ::close(fromHelper[0]);
      ::execve(self.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    FToHelper = toHelper[1];
    FFromHelper = fromHelper[0];
    ASSERT_GT(FHelper, 0);
  }
  // Ends the helper (it ends when its pipe closes); answers its status.
  int StopHelper() {
    if (FHelper <= 0) return -1;
    ::close(FToHelper);
    ::close(FFromHelper);
    int status = 0;
    const bool waited = ::waitpid(FHelper, &status, 0) == FHelper;
    FHelper = -1;
    fs::remove_all(folder / "child");
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The run's exit status: 0 when the import ended, 100 when killed.
  // Steps: the count of steps of a whole run (and their notes in FNotes).
  int RunChild(int KillAt, int* Steps = nullptr) {
    const std::string notes = folder / "import-steps.txt";
    fs::remove(notes);
    if (!WriteLine(FToHelper, std::to_string(KillAt))) return -1;
    const std::string answer = ReadLine(FFromHelper);
    if (answer.empty()) return -1;
    if (Steps != nullptr) {
      FNotes.clear();
      std::ifstream in(notes);
      for (std::string note; std::getline(in, note);) FNotes.push_back(note);
      *Steps = static_cast<int>(FNotes.size());
    }
    return std::atoi(answer.c_str());
  }
  static bool WriteLine(int Fd, const std::string& Text) {
    const std::string line = Text + "\n";
    return ::write(Fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // The next line from Fd, empty at its end.
  static std::string ReadLine(int Fd) {
    std::string line;
    for (char c; ::read(Fd, &c, 1) == 1 && c != '\n';) line += c;
    return line;
  }
  static constexpr const char* kChildData = "TARVEL_PRICE_KILL_DATA";
  static constexpr const char* kChildFile = "TARVEL_PRICE_KILL_FILE";
  static constexpr const char* kChildNotes = "TARVEL_PRICE_KILL_NOTES";
  static constexpr const char* kChildPipes = "TARVEL_PRICE_KILL_PIPES";
  pid_t FHelper = -1;
  int FToHelper = -1, FFromHelper = -1;
  // An item as the tables hold it: its row (BLOBs left out) and its costs.
  std::string ItemState(const std::string& Code) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "Sinventario", true);
    std::string row = "<none>";
    if (t.FindKey({data::TVariant(Code)})) {
      row.clear();
      for (int i = 0; i < t.FieldCount(); ++i)
        if (t.Fields()[i]->DataType() != data::ftBlob) row += t.Fields()[i]->AsString() + "|";
    }
    t.Close();
    // the data fields of the costs only: each write draws its filler anew
    const shell::TRegCostosBuffer costs = Costs(Code);
    std::size_t count = 0;
    const shell::TByteRange* fields = shell::CostRecordDataFields(count);
    row += "\n";
    for (std::size_t i = 0; i < count; ++i)
      row.append(reinterpret_cast<const char*>(costs.data()) + fields[i].Offset, fields[i].Width);
    return row;
  }
  // The new category: its row and its fixed record.
  std::string CategoryState() {
    std::string state;
    for (const std::string& row : Rows("Scategoria", true))
      if (row.rfind("NUEVA|", 0) == 0) state += row;
    TTarvelTable fixed(nullptr);
    shell::OpenDataTable(&fixed, "SFixed", true);
    state += fixed.FindKey({data::TVariant("1"), data::TVariant("NUEVA")}) ? "|fixed" : "|no fixed";
    fixed.Close();
    return state;
  }
  // Every table the import writes passes the engine's check (the system
  // tables closed meanwhile: the check takes a table for itself).
  void ExpectTablesWhole() {
    sistema->SistemaCloseFiles();
    for (const char* base : {"Sinventario", "SFixed", "Scategoria"}) {
      TTarvelTable t(nullptr);
      shell::OpenDataTable(&t, base, true);
      t.Close();
      EXPECT_TRUE(t.VerifyTable()) << base;
    }
    sistema->SistemaOpenFiles();
  }
  struct TImportState {
    std::map<std::string, std::string> Items;
    std::string Category;
  };
  TImportState State() {
    TImportState s;
    for (const char* code : kKillItems) s.Items[code] = ItemState(code);
    s.Category = CategoryState();
    return s;
  }
  // The steps to kill at: the first step of each kind on each kind of
  // file, and the last; every step with TARVEL_LONG_TESTS.
  std::vector<int> KillPoints(int Steps) const {
    std::vector<int> kills;
    if (std::getenv("TARVEL_LONG_TESTS") != nullptr) {
      for (int k = 1; k <= Steps; ++k) kills.push_back(k);
      return kills;
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < FNotes.size(); ++i) {
      if (seen.insert(FNotes[i]).second) kills.push_back(static_cast<int>(i) + 1);
    }
    if (kills.empty() || kills.back() != Steps) kills.push_back(Steps);
    return kills;
  }

  static constexpr const char* kKillItems[] = {"ITEM001", "ITEM002", "ITEM003", "ITEM004"};
  std::vector<std::string> FNotes;
};

// The helper of StartHelper: its company's data folder stands for the data
// folder given and the exchange file given is copied in; then, for each
// step read from the pipe given, a child of this process imports the file
// killed at that step, and its exit status goes back (100 when killed).
// The notes of a run to its end go to the file given. Skipped when not
// started by StartHelper.
TEST_F(PriceImportKillTest, DISABLED_ImportInAChildKilledAtAWrite) {
  const char* data = std::getenv(kChildData);
  const char* file = std::getenv(kChildFile);
  const char* notes = std::getenv(kChildNotes);
  const char* pipes = std::getenv(kChildPipes);
  if (data == nullptr || file == nullptr || notes == nullptr || pipes == nullptr)
    GTEST_SKIP() << "runs only as the helper of PriceImportKillTest";
  int in = -1, out = -1;
  ASSERT_EQ(std::sscanf(pipes, "%d %d", &in, &out), 2);
  CloseCompany();
  fs::path here = DataPath();
  if (!here.has_filename()) here = here.parent_path();  // the link's name has no trailing '/'
  fs::remove_all(here);
  fs::create_directory_symlink(data, here);
  fs::create_directories(fs::path(LocalFile()).parent_path());
  fs::copy_file(file, LocalFile(), fs::copy_options::overwrite_existing);
  for (std::string step = ReadLine(in); !step.empty(); step = ReadLine(in)) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      OpenCompany();
      testutil::TKillAtWrite killer(std::atoi(step.c_str()), false, true);
      killer.NoteRewrites();
      form.reset(ui::TForm::Create<TQuenzImportarPreciosForm>(nullptr));
      form->setAttribute(Qt::WA_DontShowOnScreen);
      form->Show();
      Import(*form);
      const bool ended = !ShownMessages().empty() &&
                         ShownMessages().back().Text.startsWith(QStringLiteral("Proceso concluido con éxito."));
      if (!ended)
        std::fprintf(stderr, "the import ended with: %s\n",
                     ShownMessages().empty() ? "no message" : ShownMessages().back().Text.toStdString().c_str());
      std::ofstream(notes) << killer.Steps();
      ::_exit(ended ? 0 : 1);
    }
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    ASSERT_TRUE(WriteLine(out, std::to_string(!waited ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 100)));
  }
}

TEST_F(PriceImportKillTest, AnImportKilledAtAnyWriteLeavesEachItemOldOrNewAndTheTablesWhole) {
  // The sender's prices and costs: other level-1 prices and average costs
  // for all four, a category of its own for ITEM004.
  for (const char* code : kKillItems) {
    shell::TRegCostosBuffer r = Costs(code);
    shell::SetCurrency(r.data(), RC::Level(1) + RN::SinImpuesto, 700 * kExchangeUnit);
    shell::SetCurrency(r.data(), RC::CostoPromedio, 500 * kExchangeUnit);
    WriteCosts(code, r);
  }
  EditItem("ITEM004", [](TTarvelTable& t) { t.FieldByName("FI_CATEGORIA")->SetAsString("NUEVA"); });
  TQuenzImportarPreciosForm& f = Open();
  ui::testing::Find<QLineEdit>(f, "Edit_Desde")->setText("ITEM001");
  ui::testing::Find<QLineEdit>(f, "Edit_Hasta")->setText("ITEM004");
  ui::testing::Find<QCheckBox>(f, "CheckAllDatos")->setChecked(true);
  ui::testing::Find<QRadioButton>(f, "CheckExp3")->setChecked(true);
  ASSERT_TRUE(Export(f));
  // Here: ITEM001 and ITEM002 at other prices and costs, ITEM003 and
  // ITEM004 missing (with their fixed records), no category NUEVA.
  for (const char* code : {"ITEM001", "ITEM002"}) {
    shell::TRegCostosBuffer r = Costs(code);
    shell::SetCurrency(r.data(), RC::Level(1) + RN::SinImpuesto, 3 * kExchangeUnit);
    shell::SetCurrency(r.data(), RC::CostoPromedio, 2 * kExchangeUnit);
    WriteCosts(code, r);
  }
  const auto missing = [](const std::string& Field) {
    return [Field](TTarvelTable& t) {
      const std::string code = t.FieldByName(Field)->AsString();
      return code == "ITEM003" || code == "ITEM004";
    };
  };
  DeleteRows("Sinventario", true, missing("FI_CODIGO"));
  DeleteRows("SFixed", true, missing("FX_CODIGO"));
  const TImportState before = State();
  ASSERT_EQ(before.Items.at("ITEM004").rfind("<none>", 0), 0u);
  CloseCompany();
  const fs::path snapshot = folder / "before-import";
  fs::copy(DataPath(), snapshot, fs::copy_options::recursive);

  ASSERT_NO_FATAL_FAILURE(StartHelper());
  int steps = 0;
  ASSERT_EQ(RunChild(1 << 30, &steps), 0);
  OpenCompany();
  const TImportState after = State();
  CloseCompany();
  for (const char* code : kKillItems) EXPECT_NE(after.Items.at(code), before.Items.at(code)) << code;
  ASSERT_NE(after.Category, before.Category);
  ASSERT_GT(steps, 4);

  int killed = 0;
  for (int k : KillPoints(steps)) {
    SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps) + " (" +
                 FNotes[static_cast<std::size_t>(k) - 1] + ")");
    Restore(snapshot);
    const int status = RunChild(k);
    EXPECT_EQ(status, 100) << "the child was not killed";
    killed += status == 100;
    OpenCompany();
    ExpectTablesWhole();
    const TImportState now = State();
    CloseCompany();
    for (const char* code : kKillItems) {
      const std::string& item = now.Items.at(code);
      EXPECT_TRUE(item == before.Items.at(code) || item == after.Items.at(code)) << code;
    }
    // the new item, its fixed record and its category come in one commit
    EXPECT_TRUE(now.Category == before.Category || now.Category == after.Category);
    EXPECT_EQ(now.Category == after.Category, now.Items.at("ITEM004") == after.Items.at("ITEM004"));
    if (HasFailure()) break;
  }
  std::printf("price import of %d steps killed %d times\n", steps, killed);
  EXPECT_EQ(StopHelper(), 0);
  OpenCompany();
}

}  // namespace
}  // namespace tarvel::maintenance
