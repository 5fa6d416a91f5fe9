// A new user's first look at the reports: every report selection window,
// opened on the demo company as the program opens it, with its default
// choices and only the period of the log-in, exports a report that has
// lines, and each total of the report is the sum of its lines (read back
// from the exported spreadsheet, compared exactly as money); the movement
// history window lists and prints the lines of its record.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CrearEmpresaDemo/maker/WholeDemoCompany.h"
#include "app/CrearEmpresaDemo/maker/WholeDemoFolder_testutil.h"
#include "app/records/ui/RecordWindows.h"
#include "app/reports/core/ReportSelection.h"
#include "app/reports/ui/QuenzConsultaHistoricoForm.h"
#include "app/reports/core/MovementHistory.h"
#include "app/reports/ui/QuenzDisplayHistoricoForm.h"
#include "app/reports/ui/QuenzPrintHistoricoForm.h"
#include "app/reports/ui/QuenzSelectReportesBancosForm.h"
#include "app/reports/ui/QuenzSelectReportesCategoriaForm.h"
#include "app/reports/ui/QuenzSelectReportesClientesForm.h"
#include "app/reports/ui/QuenzSelectReportesComprasForm.h"
#include "app/reports/ui/QuenzSelectReportesForm.h"
#include "app/reports/ui/QuenzSelectReportesInvForm.h"
#include "app/reports/ui/QuenzSelectReportesVentasForm.h"
#include "app/reports/ui/ReportWindows.h"
#include "app/reports/ui/SelectReportsFixture_testutil.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/ui/InventoryReportWindows.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Printers.h"
#include "platform/ui/ReportBands.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"
#include "platform/ui/UiTypes.h"

namespace tarvel::demo {
namespace {

TDateTime ReportDay() { return testing::DemoTestDay(); }

// One line of the exported spreadsheet: its amounts by column, whether it
// is a sum line (bold) and its first text.
struct TSheetLine {
  bool Sum = false;
  std::string FirstText;
  std::map<int, std::int64_t> Amounts;  // Currency
};

// "-1234.5" as Currency; false when it is no plain number.
bool ParseAmount(const QString& Text, std::int64_t& Value) {
  const std::string t = Text.trimmed().toStdString();
  std::size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  std::int64_t whole = 0, fraction = 0;
  int digits = 0, decimals = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) whole = whole * 10 + (t[i] - '0');
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9' && decimals < 4; ++i, ++decimals)
      fraction = fraction * 10 + (t[i] - '0');
  if (i != t.size() || digits == 0) return false;
  for (int d = decimals; d < 4; ++d) fraction *= 10;
  Value = (whole * 10000 + fraction) * (negative ? -1 : 1);
  return true;
}

// The lines after the column captions of a SpreadsheetML export.
std::vector<TSheetLine> SheetLines(const QByteArray& Bytes) {
  std::vector<TSheetLine> lines;
  QXmlStreamReader xml(Bytes);
  bool captionsSeen = false, emptyRowSeen = false;
  TSheetLine line;
  int column = -1;
  bool rowHasCells = false;
  bool numberCell = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Row")) {
      line = {};
      column = -1;
      rowHasCells = false;
    } else if (xml.isStartElement() && xml.name() == QLatin1String("Cell")) {
      ++column;
      rowHasCells = true;
      if (xml.attributes().value(QLatin1String("ss:StyleID")) == QLatin1String("b")) line.Sum = true;
    } else if (xml.isStartElement() && xml.name() == QLatin1String("Data")) {
      numberCell = xml.attributes().value(QLatin1String("ss:Type")) == QLatin1String("Number");
      const QString text = xml.readElementText();
      std::int64_t value = 0;
      if (numberCell && ParseAmount(text, value)) line.Amounts[column] = value;
      else if (line.FirstText.empty() && !text.trimmed().isEmpty()) line.FirstText = text.trimmed().toStdString();
    } else if (xml.isEndElement() && xml.name() == QLatin1String("Row")) {
      if (!rowHasCells) {
        emptyRowSeen = true;
      } else if (emptyRowSeen && !captionsSeen) {
        captionsSeen = true;  // the column captions
      } else if (captionsSeen) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// The record and report windows the report windows open by class name, as
// the program's main registers them.
class TDemoReportWindowsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    records::RegisterRecordWindows();
    reports::RegisterReportWindows();
  }
};
[[maybe_unused]] ::testing::Environment* const kDemoReportWindows =
    ::testing::AddGlobalTestEnvironment(new TDemoReportWindowsEnvironment);

class DemoReportWindowsTest : public reports::testing::SelectReportsFixture {
 public:
  void SetUp() override {
    // The whole demo company, made once for the test program; each test
    // works on a copy of it.
    static shell::testing::TPreparedCompany prepared;
    prepared.Folder = testing::WholeDemoFolder();
    GetEngineInstance()->SetActive(false);  // its tables closed for the copy
    SetUpPrepared(prepared, [this] { SelectReportsFixture::SetUp(); }, [] {});
    // The period and the working day as the log-in takes them from the
    // parameters' main row, on a machine that writes dates with "/".
    FFormats = GetFormatSettings();
    GetFormatSettings().DateSeparator = '/';
    GetFormatSettings().ShortDateFormat = "dd/mm/yyyy";
    TTarvelTable p(nullptr);
    shell::OpenDataTable(&p, "SSistema");
    ASSERT_TRUE(p.FindKey({data::TVariant(std::string())}));
    shell::TSessionSettings& s = shell::SessionSettings();
    s.FechaInicioPeriodo = FormatDateTime(s.FormatoFecha, p.FieldByName("FECHA_INICIOPERIODO")->AsDateTime());
    s.FechaFinPeriodo = FormatDateTime(s.FormatoFecha, p.FieldByName("FECHA_FINALPERIODO")->AsDateTime());
    s.FechaTrabajo = FormatDateTime(s.FormatoFecha, ReportDay());
    p.Close();
    shell::SessionUser().UserCode = "1";
    FModules = shell::UserModuleGlobals();
  }
  void TearDown() override {
    shell::UserModuleGlobals() = FModules;
    GetFormatSettings() = FFormats;
    SelectReportsFixture::TearDown();
  }

 public:
  // Exports the window's report as a spreadsheet named Name and returns its
  // lines (none when no file was made; the messages shown go to Messages).
  std::vector<TSheetLine> Export(reports::TQuenzSelectReportesForm& Form, const std::string& Name,
                                 std::string& Messages) {
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal(ui::mrOk);  // the format's warning, when it has one
    ui::testing::AnswerNextModal(ui::mrOk);  // "created"
    ExportFrom(Form, 2, QString::fromStdString(Name));  // "Excel"
    ui::testing::ClearModalAnswers();
    for (const auto& m : ui::testing::ShownMessages()) Messages += m.Text.toStdString() + "\n";
    const std::string path = reports::ExportFileName(shell::FolderSettings().DirectorioReportes + Name, 2);
    QFile file(QString::fromStdString(NativeOf(path)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return SheetLines(file.readAll());
  }

  template <class TWindow>
  static ui::TFormPtr<TWindow> Show(const std::function<void(TWindow&)>& Before) {
    ui::TFormPtr<TWindow> form(ui::TForm::Create<TWindow>(nullptr));
    Before(*form);
    form->show();
    ui::testing::ProcessEvents();
    return form;
  }

 private:
  shell::TUserModuleGlobals FModules;
  TFormatSettings FFormats;
};

// Every report selection window the program opens, with the report it
// opens on: one case each.
TEST_F(DemoReportWindowsTest, EachReportWindowGivesLinesWhoseSumsAreItsTotals) {
  using namespace reports;
  struct TCase {
    const char* Name;
    std::function<std::vector<TSheetLine>(DemoReportWindowsTest&, std::string&)> Run;
  };
  const auto run = [](auto Make) {
    return [Make](DemoReportWindowsTest& T, std::string& Messages) {
      auto form = Make();
      return T.Export(*form, "Demo", Messages);
    };
  };
  const std::vector<TCase> cases = {
      {"categories", run([] {
         return Show<TQuenzSelectReportesCategoriaForm>([](auto& w) { w.SetOpenedFromList(false); });
       })},
      {"inventory operations", run([] {
         return Show<TQuenzSelectReportesInvForm>([](auto& w) {
           w.CreateReporte(shell::kInventoryOperationsReport);
           w.SetOpenedFromList(true);
         });
       })},
      {"general sales", run([] {
         return Show<TQuenzSelectReportesVentasForm>([](auto& w) {
           w.CreateReporte(0);
           w.SetOpenedFromList(true);
         });
       })},
      {"general purchases", run([] {
         return Show<TQuenzSelectReportesComprasForm>([](auto& w) {
           w.CreateReporte(0);
           w.SetOpenedFromList(true);
         });
       })},
      {"clients' receivables", run([] {
         return Show<TQuenzSelectReportesClientesForm>([](auto& w) { w.CreateReporte(2, 1); });
       })},
      {"suppliers' payables", run([] {
         return Show<TQuenzSelectReportesClientesForm>([](auto& w) { w.CreateReporte(2, 0); });
       })},
      {"bank transactions", run([] {
         return Show<TQuenzSelectReportesBancosForm>([](auto& w) { w.CreateReporte(1); });
       })},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string messages;
    const std::vector<TSheetLine> lines = c.Run(*this, messages);
    std::map<int, std::int64_t> sums;
    int rows = 0;
    for (const TSheetLine& l : lines) {
      if (l.Sum) continue;
      ++rows;
      for (const auto& [column, amount] : l.Amounts) sums[column] += amount;
    }
    EXPECT_GT(rows, 0) << "no line; messages: " << messages;
    // Each group's subtotal sums the lines since its group header, the
    // grand total every line.
    std::map<int, std::int64_t> group;
    for (const TSheetLine& l : lines) {
      if (!l.Sum) {
        for (const auto& [column, amount] : l.Amounts) group[column] += amount;
      } else if (l.FirstText == "Total General") {
        EXPECT_FALSE(l.Amounts.empty());
        for (const auto& [column, total] : l.Amounts) EXPECT_EQ(total, sums[column]) << "column " << column;
      } else if (l.FirstText.rfind("Subtotal", 0) == 0) {
        for (const auto& [column, total] : l.Amounts) EXPECT_EQ(total, group[column]) << l.FirstText << ", " << column;
      } else {
        group.clear();  // a group's header
      }
    }
  }
}

// The movement history window, as the items, suppliers and clients
// windows open it for their record with the period as its dates: it lists
// the record's document lines of the period, its count says how many, and
// its printout prints one detail line per listed line and "Total
// Registros" with their number.
TEST_F(DemoReportWindowsTest, TheMovementHistoryListsTheRecordsLinesAndItsPrintoutCountsThem) {
  using namespace reports;
  const struct {
    const char* Name;
    int Kind;
    const char* Code;
  } cases[] = {{"item", 0, "ITEM01"}, {"supplier", 1, "P0001"}, {"client", 2, "CL0001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ui::testing::TTestClock clock;
    ui::TFormPtr<TQuenzConsultaHistoricoForm> dialog(ui::TForm::Create<TQuenzConsultaHistoricoForm>(nullptr));
    dialog->SetMode(c.Kind);
    dialog->SetCode(c.Code);
    dialog->SetCaption(QString::fromStdString(c.Code));
    dialog->show();  // its kind's boxes, as the opener shows it
    ui::testing::ProcessEvents();
    bool shown = false;
    const auto answer = [&](QWidget& w) {
      auto* display = dynamic_cast<TQuenzDisplayHistoricoForm*>(&w);
      if (display == nullptr) return ui::mrOk;  // a message: shown below
      TQuenzDisplayHistoricoForm& h = *display;
      clock.Advance(250);
      shown = true;
      // Every line of the period, page by page.
      for (std::size_t loaded = 0; loaded != h.Nodos.size();) {
        loaded = h.Nodos.size();
        h.ListaProductos->setCurrentRow(h.ListaProductos->count() - 1);
        QTest::keyClick(h.ListaProductos, Qt::Key_PageDown);
      }
      const std::size_t lines = h.Nodos.size();
      EXPECT_GT(lines, 0u);
      EXPECT_TRUE(ui::testing::Find<QLabel>(h, "LabelTotal")->text() == QString::number(lines) ||
                  ui::testing::Find<QLabel>(h, "LabelTotal")->text().endsWith("/" + QString::number(lines)))
          << ui::testing::Find<QLabel>(h, "LabelTotal")->text().toStdString();
      ui::TFormPtr<TQuenzPrintHistoricoForm> print(ui::TForm::Create<TQuenzPrintHistoricoForm>(&h));
      auto printer = ui::TPrinters::MakePrinter("Historico");
      print->PrintOn(h, *printer);
      const ui::TQuickRep& r = *print->Report();
      std::vector<QString> texts;
      for (int page = 1; page <= r.PageCount(); ++page)
        for (const ui::TQRPageItem& item : r.Pages()[page - 1].Items)
          if (item.Kind == ui::TQRPageItem::piText) texts.push_back(r.ItemText(item, page));
      // Every listed document is printed.
      std::set<std::string> documents;
      for (const TNodoOperaciones& n : h.Nodos) documents.insert(n.Documento);
      for (const std::string& d : documents)
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromStdString(d)), texts.end()) << d;
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Total Registros : " + QString::number(lines)), texts.end());
      return ui::mrCancel;
    };
    ui::testing::AnswerNextModal(answer);
    ui::testing::AnswerNextModal(answer);
    ui::testing::ClickControl(*dialog, "B_Iniciar001");
    EXPECT_TRUE(shown);
    ui::testing::ClearModalAnswers();
    for (const auto& m : ui::testing::ShownMessages()) ADD_FAILURE() << "message: " << m.Text.toStdString();
    ui::testing::ClearShownMessages();
  }
}

}  // namespace
}  // namespace tarvel::demo
