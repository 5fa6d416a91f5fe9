// The purchase report window, the block it fills and the reports the
// purchase library prints.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <set>

#include "app/reports/core/DemoPurchaseReports.h"
#include "app/reports/core/PurchaseReportBlock.h"
#include "app/reports/ui/QuenzFiltroVentasForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/DateTimeCore.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Pdf_testutil.h"
#include "platform/ui/Printers.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::reports {
namespace {

using PurchasesForm = TQuenzSelectReportesComprasForm;
namespace PWin = PurchasesBlock;

class PurchaseReportTest : public testing::SelectReportsFixture {
 protected:
  void SetUp() override {
    SelectReportsFixture::SetUp();
    shell::SessionSettings().FechaInicioPeriodo = "01/06/2010";
    shell::SessionSettings().FechaFinPeriodo = "30/06/2010";
    shell::SessionSettings().FechaTrabajo = "14/06/2010";
    shell::SessionSettings().NombreUsuario = "Ana";
    shell::SessionUser().UserCode = "1";
    Permission(true);
    for (shell::TDemoWriter& w : PurchaseReportDemoWriters()) {
      TTarvelTable t(nullptr);
      shell::OpenHistoryTable(&t, w.BaseName);
      w.Write(t, *shell::FindTableLayout(w.BaseName));
      t.Close();
    }
  }
  void TearDown() override {
    Permission(false);
    SelectReportsFixture::TearDown();
  }
  // The filter's user row (the sales module's) and the purchase module's own.
  static void Permission(bool On) {
    shell::UserModuleGlobals().Modulos[11].Basicas[kUserFilterPolicy] = On;
    shell::UserModuleGlobals().Modulos[6].Basicas[kUserFilterPolicy] = On;
  }
  static void SetParameter(const char* Field, int Value) {
    TTarvelTable t(nullptr);
    shell::OpenDataTable(&t, "SSistema");
    t.First();
    t.Edit();
    t.FieldByName(Field)->SetAsInteger(Value);
    t.Post();
    t.Close();
  }
  ui::TFormPtr<PurchasesForm> Make(int Kind, const std::function<void(PurchasesForm&)>& Before = nullptr) {
    ui::TFormPtr<PurchasesForm> form(ui::TForm::Create<PurchasesForm>(nullptr));
    form->CreateReporte(Kind);
    form->SetOpenedFromList(true);
    if (Before) Before(*form);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }
  // Runs the preview (answered); the block is the last call's.
  void Run(PurchasesForm& form) {
    ui::testing::AnswerNextModal(ui::mrCancel);
    form.B_Pantalla003Click(form.B_Pantalla003);
  }
  std::string Printed(PurchasesForm& form) {
    form.B_Pantalla003Click(form.B_Impresora004);
    const std::optional<QString> text = ui::testing::PdfText(ui::TPrinters::LastPdfFile(), true);
    return text ? text->toStdString() : std::string();
  }
  // Every purchase header of the history table with what a report selects.
  struct TScanned {
    std::string Document;
    int Kind, Status, User;
    double Date;
    bool Credit;
  };
  static std::vector<TScanned> ScanPurchases() {
    std::vector<TScanned> rows;
    TTarvelTable t(nullptr);
    shell::OpenHistoryTable(&t, "SOperacionInv");
    for (t.First(); !t.Eof(); t.Next()) {
      const int kind = t.FieldByName("FTI_TIPO")->AsInteger();
      if (kind != 5 && kind != 6 && kind != 7 && kind != 8 && kind != 23) continue;
      rows.push_back({t.FieldByName("FTI_DOCUMENTO")->AsString(), kind, t.FieldByName("FTI_STATUS")->AsInteger(),
                      t.FieldByName("FTI_USER")->AsInteger(), t.FieldByName("FTI_FECHAEMISION")->AsDateTime(),
                      t.FieldByName("FTI_SALDOOPERACION")->AsCurrency() != 0});
    }
    t.Close();
    return rows;
  }
  static double June(int Day) {
    TDateTime d = 0;
    TryEncodeDate(2010, 6, Day, d);
    return d;
  }
};

TEST_F(PurchaseReportTest, OpenedFromASupplierOrdersOnceNumbered) {
  {
    SetParameter("NO_ORDENCOMPRA", 1);
    SetParameter("NO_ORDENSERVICIO", 1);
    auto form = Make(3, [](PurchasesForm& w) { w.SetSupplierCode("P0001"); });
    EXPECT_EQ(form->windowTitle(), "Transacciones de Compras ");
    EXPECT_FALSE(form->GroupStatus->isHidden());
    EXPECT_TRUE(form->GroupCondiciones->isHidden());
    EXPECT_EQ(form->Filtro()->EditProveedor->text(), "P0001");
    EXPECT_FALSE(form->Filtro()->EditProveedor->isEnabled());
    EXPECT_FALSE(form->Filtro()->DetallarProveedor006->isEnabled());
    // Never-numbered orders are not offered; delivery notes are.
    EXPECT_TRUE(form->CheckOrdenCompra->isHidden());
    EXPECT_TRUE(form->CheckOrdenServicio->isHidden());
    EXPECT_FALSE(form->CheckNotasEntrega->isHidden());
    EXPECT_TRUE(form->CheckNotasEntrega->isChecked());
    Run(*form);
    EXPECT_EQ(Calls().back().Arguments[1], 3u);
    EXPECT_EQ(LastText(PWin::Proveedor), "P0001");
    EXPECT_EQ(LastText(PWin::Tipos), "01110");
  }
  {
    SetParameter("NO_ORDENCOMPRA", 5);
    auto form = Make(3, [](PurchasesForm& w) { w.SetSupplierCode("P0001"); });
    EXPECT_FALSE(form->CheckOrdenCompra->isHidden());
    EXPECT_TRUE(form->CheckOrdenCompra->isChecked());
    EXPECT_TRUE(form->CheckOrdenServicio->isHidden());
    SavePicture(*form, QStringLiteral("TQuenzSelectReportesComprasForm-3"));
    Run(*form);
    EXPECT_EQ(LastText(PWin::Tipos), "11110");
  }
}

TEST_F(PurchaseReportTest, DailyPurchasesCoverOneDayAndTheUser) {
  struct TCase {
    const char* Name;
    bool Permission;
    std::string Picked, WantCode, WantName;
  } cases[] = {
      // without the permission the logged-in user, whatever the window shows
      {"no permission", false, "", "1", "Ana"},
      {"permission, a user picked", true, "9", "9", "Pedro"},
      {"permission, nobody picked", true, "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Permission(c.Permission);
    auto form = Make(2);
    EXPECT_EQ(form->ActualUser->isHidden(), !c.Permission);
    EXPECT_TRUE(form->FechaHasta->isHidden());
    EXPECT_TRUE(form->GroupTipoTransaccion->isHidden());
    EXPECT_TRUE(form->B_Filtros007->isHidden());
    if (c.Permission && !c.Picked.empty()) {
      form->ActualUser->setText("Pedro");
      form->FCodigoUsuarioDiario = c.Picked;
    }
    if (c.Name == std::string("no permission")) SavePicture(*form, QStringLiteral("TQuenzSelectReportesComprasForm-2"));
    form->FechaDesde->setText("15/06/2010");
    Run(*form);
    EXPECT_EQ(Calls().back().Arguments[1], 2u);
    EXPECT_EQ(LastText(PWin::Desde), "15/06/2010");
    EXPECT_EQ(LastText(PWin::Hasta), "15/06/2010");
    EXPECT_EQ(LastText(PWin::UsuarioCodigo), c.WantCode);
    EXPECT_EQ(LastText(PWin::UsuarioNombre), c.WantName);
    // An empty "Fecha Desde" is the period's start.
    form->FechaDesde->clear();
    Run(*form);
    EXPECT_EQ(LastText(PWin::Desde), "01/06/2010");
    EXPECT_EQ(LastText(PWin::Hasta), "01/06/2010");
  }
}

TEST_F(PurchaseReportTest, TheBookWithoutFormatsAndWithADesignedOne) {
  auto book = Make(4);
  SavePicture(*book, QStringLiteral("TQuenzSelectReportesComprasForm-4"));
  EXPECT_EQ(book->windowTitle(), "Libro de Compras I.V.A. ");
  EXPECT_TRUE(book->GroupTipoTransaccion->isHidden());
  EXPECT_TRUE(book->EditDocumento->isHidden());
  // No book format: "<Por Defecto>" alone and disabled.
  ASSERT_EQ(book->DbFormato->count(), 1);
  EXPECT_EQ(book->DbFormato->currentText(), "<Por Defecto>");
  EXPECT_FALSE(book->DbFormato->isEnabled());
  // The tax and fiscal choices are written whether the panel shows or not.
  book->GroupBoxImpuestos->SetItemIndex(1);
  Run(*book);
  EXPECT_EQ(Calls().back().Arguments[1], 4u);
  EXPECT_EQ(LastText(PWin::Opciones).substr(PurchaseOption::Impuesto, 1), "1");
  EXPECT_EQ(LastByte(PWin::Fiscal), book->GroupFiscales->Items().value(book->GroupFiscales->ItemIndex()).isEmpty()
                                     ? 20
                                     : book->GroupFiscales->ItemIndex());
  // A designed format: its print step runs instead of the library.
  book->FFormatosLibro.push_back("LIBRO1");
  book->DbFormato->addItem("Libro diseñado");
  book->DbFormato->setCurrentIndex(1);
  EXPECT_FALSE(book->GroupCondiciones->isEnabled());
  EXPECT_EQ(book->GroupCondiciones->ItemIndex(), 2);
  const std::size_t calls = Calls().size();
  book->B_Pantalla003Click(book->B_Pantalla003);
  EXPECT_EQ(Calls().size(), calls);
  EXPECT_EQ(book->BookFormatRuns(), 1);
  EXPECT_TRUE(book->PanelBack->isEnabled());
}

TEST_F(PurchaseReportTest, WindowsOfTheOtherKinds) {
  struct {
    int Kind;
    const char* Title;
    bool Conditions, Filter;
  } cases[] = {{0, "General de Compras ", true, true},
               {1, "Productos Comprados ", false, true},
               {5, "Compras x Proveedor ", true, true}};
  for (const auto& c : cases) {
    auto form = Make(c.Kind);
    EXPECT_EQ(form->windowTitle().toStdString(), c.Title);
    EXPECT_EQ(!form->GroupCondiciones->isHidden(), c.Conditions) << c.Kind;
    EXPECT_EQ(!form->B_Filtros007->isHidden(), c.Filter) << c.Kind;
    EXPECT_TRUE(form->CheckOrdenCompra->isHidden()) << c.Kind;
    SavePicture(*form, QStringLiteral("TQuenzSelectReportesComprasForm-%1").arg(c.Kind));
    Run(*form);
    EXPECT_EQ(Calls().back().Arguments[1], static_cast<std::uintptr_t>(c.Kind));
    EXPECT_EQ(LastText(suite::RegDllDataLayout::TituloReporte), c.Title);
  }
}

TEST_F(PurchaseReportTest, ThePrintedReportsHoldWhatADirectScanSelects) {
  if (!ui::testing::HavePdfToText()) GTEST_SKIP() << ui::testing::kNoPdfToText;
  const std::vector<TScanned> scanned = ScanPurchases();
  ASSERT_FALSE(scanned.empty());
  auto expect = [&](const std::string& text, const std::function<bool(const TScanned&)>& Selected) {
    for (const TScanned& s : scanned)
      EXPECT_EQ(text.find(s.Document) != std::string::npos, Selected(s)) << s.Document << "\n" << text;
  };
  const double from = June(1), to = June(30);
  // General purchases: processed purchases and returns of the period.
  {
    auto form = Make(0);
    expect(Printed(*form), [&](const TScanned& s) {
      return s.Status == 1 && (s.Kind == 6 || s.Kind == 7) && s.Date >= from && s.Date <= to;
    });
  }
  // The transactions report: orders and delivery notes too, in three statuses.
  {
    SetParameter("NO_ORDENCOMPRA", 5);
    auto form = Make(3);
    for (QCheckBox* b : {form->CheckPendientes, form->CheckTransito}) b->setChecked(true);
    expect(Printed(*form), [&](const TScanned& s) {
      return (s.Status == 1 || s.Status == 2 || s.Status == 4) && (s.Kind == 5 || s.Kind == 6 || s.Kind == 7 || s.Kind == 8) &&
             s.Date >= from && s.Date <= to;
    });
  }
  // Daily purchases without the permission: the user's own, one day.
  {
    Permission(false);
    shell::SessionUser().UserCode = "7";
    auto form = Make(2);
    expect(Printed(*form), [&](const TScanned& s) {
      return s.User == 7 && (s.Status == 1 || s.Status == 2 || s.Status == 4) && (s.Kind == 6 || s.Kind == 7) &&
             s.Date == June(14);
    });
    Permission(true);
    shell::SessionUser().UserCode = "1";
  }
  // The book: purchases and returns of the period, cash and credit.
  {
    auto form = Make(4);
    expect(Printed(*form), [&](const TScanned& s) {
      return (s.Status == 1 || s.Status == 2 || s.Status == 4) && (s.Kind == 6 || s.Kind == 7) && s.Date >= from &&
             s.Date <= to;
    });
  }
  EXPECT_EQ(ui::testing::PendingModalAnswers(), 0u);
}

}  // namespace
}  // namespace tarvel::reports
