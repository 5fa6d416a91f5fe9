/*
 * Runs the system information window modally and walks through its tabs from inside a queued
 * answer, comparing the list with patterns. Figures that belong to the machine are matched by
 * shape, while the drive reader is replaced so that its lines can be checked to the digit.
 * Counting the calls of that reader shows when the window uses its cache and when it reads again.
 * A second test checks the hook that creates the window.
 */
#include "app/shell/ui/QuenzInfoSystemForm.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <cstdlib>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/ShellDialogs.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

class QuenzInfoSystemFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    // The format settings are global, so a copy is kept for TearDown. The installed formats give
    // the '.' for thousands and the ',' for decimals that the patterns expect.
    FFormats = GetFormatSettings();
    InstallUserFormats();
    ::setenv("TARVEL_PRUEBA_INFO", "a=b=c", 1);
  }
  void TearDown() override {
    ::unsetenv("TARVEL_PRUEBA_INFO");
    GetFormatSettings() = FFormats;
    // An answer queued by a test that ended early must not be given to a dialog of the next one.
    ui::testing::ClearModalAnswers();
  }
  // Every line of the list matches one of the patterns, in order.
  static void ExpectLines(const QStringList& lines, const std::vector<const char*>& patterns) {
    // A different count ends the helper here, because the loop below indexes the lines by the
    // number of patterns. The calling test goes on.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(patterns.size())) << lines.join("\n").toStdString();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      // Anchored, so the whole line has to match and text before or after the pattern counts as a
      // failure.
      const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromUtf8(patterns[i])));
      EXPECT_TRUE(re.match(lines[static_cast<qsizetype>(i)]).hasMatch())
          << lines[static_cast<qsizetype>(i)].toStdString() << " !~ " << patterns[i];
    }
  }
  TFormatSettings FFormats;
};

// "%8.0N": at least 8 characters, digits grouped with '.'.
#define KB " *\\d{1,3}(\\.\\d{3})*"

TEST_F(QuenzInfoSystemFormTest, EachTabShowsItsLines) {
  ui::TFormPtr<TQuenzInfoSystemForm> form(ui::TForm::Create<TQuenzInfoSystemForm>(nullptr));
  int driveReads = 0;
  // A cluster is 8 * 512 = 4096 bytes. The 1000 clusters make 4,096,000 bytes or 3,91 MBytes; the
  // 250 free ones make 0,98 MBytes (25%), which leaves 2,93 MBytes (75%) in use.
  std::vector<TDriveFacts> drives(1);
  drives[0].Root = "/";
  drives[0].SpaceKnown = true;
  drives[0].SectorsPerCluster = 8;
  drives[0].BytesPerSector = 512;
  drives[0].TotalClusters = 1000;
  drives[0].FreeClusters = 250;
  // Captures the vector by reference, so a later change to it reaches the window only if the
  // window reads again.
  form->ReadDrives = [&] {
    ++driveReads;
    return drives;
  };
  // Queued before ShowModal, which blocks until the window closes; the checks therefore run from
  // within it.
  ui::testing::AnswerNextModal([&](QWidget&) {
    EXPECT_EQ(form->Caption(), "Información de sistema");
    EXPECT_EQ(ui::testing::Find<QTabBar>(*form, "TabSystem")->currentIndex(), 0);
    EXPECT_EQ(form->HeaderControl1->model()->headerData(0, Qt::Horizontal).toString(), "Recurso");
    EXPECT_EQ(form->HeaderControl1->sectionSize(1), 500);
    // The figures change from one machine and moment to the next, so only their shape is fixed.
    // The wording has to match the produced lines letter for letter.
    ExpectLines(form->Lines(), {"Memoria en uso/\\d+%", "Memoria fisica total/" KB " Kbytes\\.",
                                "Memoria fisica disponible/" KB " Kbytes\\.", "Total páginas de memoria/" KB " Kbytes",
                                "Total páginas disponibles de memoria/" KB " Kytes\\.",
                                "Total memoria virtual/" KB " Kytes\\.",
                                "Total memoria virtual disponible/" KB " Kbytes\\.",
                                "Total memoria utilizada por la Aplicación/" KB " Kbytes\\.",
                                "Total memoria disponible/" KB " Kbytes\\."});
    ui::testing::SaveWindowPicture(*form, "TQuenzInfoSystemForm");
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(1);
    ExpectLines(form->Lines(), {"Versión sistema operativo/\\d+\\.\\d+", "Revisión No\\./\\d+", "Plataforma/Linux"});
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(2);
    // The first slash ends the label, so "//" stands for the value "/" and "//usr/lib" for
    // "/usr/lib".
    ExpectLines(form->Lines(),
                {"Directorio de Windows//", "Direcorio de sistema de Windows//usr/lib", "Directorio Actual/.+",
                 "Directorio de datos/.*Empre001\\\\Data\\\\", "Directorio sistema de la aplicación/.*",
                 "Directorio de configuración de archivos/.*", "Directorio local de la aplicación/.*",
                 "Directorio temporal de la aplicación/.*", "Directorio contabilidad k7/.*"});
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(3);
    ExpectLines(form->Lines(),
                {"Arquitectura del procesador/Intel", "Tamaño de página/" KB " Kbytes\\.",
                 "Dirección Mínima de la aplicación/\\$[0-9A-F]{16}", "Dirección Máxima de la aplicación/\\$[0-9A-F]{16}",
                 "Cantidad de procesadores/\\d+", "Asignación Glanular/" KB " KBytes", "Nivel del procesador/.+"});
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(4);
    EXPECT_EQ(driveReads, 1);
    // A first visit has just read the drives, so there is nothing to refresh and the button stays
    // hidden.
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Reload")->isHidden());
    const QStringList disk = form->Lines();
    ExpectLines(disk, {"\\\\ Unidad de disco fija/", "    Sectores por cluster/8", "    Bytes por sectores/512 Bytes\\.",
                       "    Clustes libres/250", "    Total de clusters/1\\.000",
                       "    Espacio ocupado unidad/2,93 MBytes    75%",
                       "    Total espacio disponible/0,98 MBytes    25%", "    Capacidad de la Unidad  /3,91 MBytes\\."});
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(5);
    // The variable's own value contains '=' signs, which shows that only the first one in the
    // environment entry separates name and value.
    EXPECT_TRUE(form->Lines().contains("TARVEL_PRUEBA_INFO/a=b=c"));
    // The second "Disco": the cache at once, and "&Actualizar".
    drives[0].FreeClusters = 500;
    // The free clusters have changed by now, yet the list must equal the earlier one and the count
    // stay at 1. That is the proof that the lines come from the cache.
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(4);
    EXPECT_EQ(driveReads, 1);
    EXPECT_EQ(form->Lines(), disk);
    EXPECT_FALSE(ui::testing::Find<QPushButton>(*form, "B_Reload")->isHidden());
    EXPECT_EQ(ui::testing::Find<QPushButton>(*form, "B_Reload")->x() - (ui::testing::Find<QPushButton>(*form, "B_Aceptar")->x() + ui::testing::Find<QPushButton>(*form, "B_Aceptar")->width()), 12);
    ui::testing::SaveWindowPicture(*form, "TQuenzInfoSystemForm-disco");
    // The reload reads a second time and now picks up the 500 set above.
    ui::testing::ClickControl(*form, "B_Reload");
    EXPECT_EQ(driveReads, 2);
    EXPECT_TRUE(form->Lines().contains("    Clustes libres/500"));
    ui::testing::Find<QTabBar>(*form, "TabSystem")->setCurrentIndex(0);
    EXPECT_TRUE(ui::testing::Find<QPushButton>(*form, "B_Reload")->isHidden());
    ui::testing::ClickControl(*form, "B_Aceptar");
    EXPECT_FALSE(form->HasDiskCache());
    // The answer gives no result of its own, so the mrOk expected from ShowModal has to come from
    // the click on B_Aceptar.
    return ui::mrNone;
  });
  EXPECT_EQ(form->ShowModal(), ui::mrOk);
}

TEST_F(QuenzInfoSystemFormTest, RegisteredAsTheSystemInformationWindow) {
  // The hook is process-wide and is put back at the end, so other tests find it as it was.
  const auto saved = ShellDialogs().SystemInformation;
  InstallSystemInformation();
  // Calling an empty std::function would throw, so the test stops here if nothing was registered.
  ASSERT_TRUE(ShellDialogs().SystemInformation);
  ui::TFormPtr<ui::TForm> form(ShellDialogs().SystemInformation(nullptr));
  EXPECT_NE(qobject_cast<TQuenzInfoSystemForm*>(form.get()), nullptr);
  ShellDialogs().SystemInformation = saved;
}

}  // namespace
}  // namespace tarvel::shell
