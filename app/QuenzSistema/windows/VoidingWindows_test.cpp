// The voiding window and the voided-document inquiry as the program makes
// them (through its registry), on the demo company with its operations:
// the demo invoice "00012" found by number, refused without "SI", a
// reason or out of training mode, then voided; the inquiry then shows its
// copy as it was. Locally and through a database server.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPoint>
#include <QRadioButton>
#include <map>

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/maintenance/core/DocumentVoiding.h"
#include "app/maintenance/core/DocumentVoiding_testutil.h"
#include "app/records/core/DemoOperations.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleTrans.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"
#include "app/shell/ui/WindowContracts.h"
#include "engine/components/TarvelTable.h"
#include "engine/server/SessionKind_testutil.h"
#include "platform/data/Variant.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

using data::TVariant;

class VoidingWindowsTest : public maintenance::testing::VoidingFixture,
                           public ::testing::WithParamInterface<tarvel::testing::TSessionKind> {
 protected:
  void SetUp() override {
    VoidingFixture::SetUp();
    if (GetParam() == tarvel::testing::TSessionKind::Remote) {
      ASSERT_NO_FATAL_FAILURE(ConnectRemote());
    }
    ui::testing::EnsureApplication();
    shell::InstallShellMessageDialogs();
    ui::testing::ClearModalAnswers();
    ui::testing::ClearShownMessages();
    RegisterProgramWindows();
    MakeDataModules();
    shell::SessionSettings().LongitudDocumento = 5;  // the demo's sales numbers
  }
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    ui::testing::ProcessEvents();
    VoidingFixture::TearDown();
  }
  // Types the invoice's number as a user would and leaves the field.
  static void Choose(QWidget& W, const QString& Number) {
    if (auto* series = W.findChild<QComboBox*>(QStringLiteral("EditSerie")); series && !series->isHidden())
      series->setCurrentIndex(series->findText(QStringLiteral("A")));
    auto* number = ui::testing::Find<QLineEdit>(W, QStringLiteral("EditDocumento"));
    number->setFocus();
    number->clear();
    QTest::keyClicks(number, Number);
    emit number->editingFinished();
  }
  // Clicks Aceptar, answering the confirmation box with Answer (and the
  // message that follows with OK when Message).
  static void Accept(QWidget& W, const QString& Answer, bool Message = false) {
    ui::testing::AnswerNextModal([Answer](QWidget& box) {
      auto* input = qobject_cast<QInputDialog*>(&box);
      EXPECT_NE(input, nullptr);
      if (input == nullptr) return static_cast<int>(QDialog::Rejected);
      EXPECT_EQ(input->windowTitle(), QStringLiteral("Confirme su selección"));
      EXPECT_EQ(input->labelText(), QStringLiteral("Escriba SI para confirmar la anulación del documento."));
      EXPECT_EQ(input->textValue(), QStringLiteral("NO"));
      input->setTextValue(Answer);
      return static_cast<int>(QDialog::Accepted);
    });
    if (Message) ui::testing::AnswerNextModal(ui::mrOk);
    ui::testing::Find<QPushButton>(W, QStringLiteral("B_Aceptar001"))->click();
  }
  std::string Contact(int Operation) {
    return ValueOf("SOperacionInv.DAT", "", {TVariant(Operation)}, "FTI_PERSONACONTACTO");
  }
};

TEST_P(VoidingWindowsTest, TheDemoInvoiceIsVoidedOnlyWithSIAReasonAndOutOfTrainingMode) {
  const int invoice = records::DemoDocumentNumber("00012");
  ASSERT_GT(invoice, 0);
  const std::string before = DumpVoidTables();
  ui::TFormPtr<ui::TForm> form(shell::MakeWindow(shell::kVoidingClass, nullptr));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->property("tag").toInt(), 129);
  ui::testing::AnswerNextModal([&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Anular Documentos"));
    auto* accept = ui::testing::Find<QPushButton>(w, QStringLiteral("B_Aceptar001"));
    EXPECT_FALSE(accept->isEnabled());
    // The kinds in two columns: the sales kinds in the first, the purchase
    // kinds in the second.
    std::map<QString, QPoint> kinds;
    for (QRadioButton* b : ui::testing::Find<QGroupBox>(w, QStringLiteral("RadioTipo"))->findChildren<QRadioButton*>())
      kinds[b->text()] = b->pos();
    EXPECT_EQ(kinds[QStringLiteral("Ventas")].x(), kinds[QStringLiteral("Devolución de Ventas")].x());
    EXPECT_EQ(kinds[QStringLiteral("Compras")].x(), kinds[QStringLiteral("Devolución de Compras")].x());
    EXPECT_LT(kinds[QStringLiteral("Ventas")].x(), kinds[QStringLiteral("Compras")].x());
    EXPECT_EQ(kinds[QStringLiteral("Ventas")].y(), kinds[QStringLiteral("Compras")].y());
    // an unknown number
    ui::testing::AnswerNextModal(ui::mrOk);
    Choose(w, QStringLiteral("99"));
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, "Documento no encontrado.");
    EXPECT_FALSE(accept->isEnabled());
    // the invoice, zero-filled
    Choose(w, QStringLiteral("12"));
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, QStringLiteral("EditDocumento"))->text(), QStringLiteral("00012"));
    EXPECT_TRUE(accept->isEnabled());
    EXPECT_EQ(ui::testing::Find<QLineEdit>(w, QStringLiteral("EditCliente"))->text().left(6), QStringLiteral("C0001-"));
    ui::testing::SaveWindowPicture(w, "AnularDocumentos");
    // "NO" and "Sí" do nothing; no reason is refused
    Accept(w, QStringLiteral("NO"));
    Accept(w, QStringLiteral("Sí"));
    Accept(w, QStringLiteral("si"), true);
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, "Incluya el motivo de la anulación.");
    ui::testing::Find<QPlainTextEdit>(w, QStringLiteral("MemoDetalle"))->setPlainText(QStringLiteral("Cliente anuló"));
    // in training mode nothing happens
    shell::SessionSettings().ModoEntrenamiento = true;
    Accept(w, QStringLiteral("SI"));
    shell::SessionSettings().ModoEntrenamiento = false;
    EXPECT_EQ(DumpVoidTables(), before);
    // voided
    Accept(w, QStringLiteral("si"), true);
    EXPECT_EQ(ui::testing::ShownMessages().back().Text, "Proceso concluido con éxito.");
    EXPECT_FALSE(ui::testing::Find<QProgressBar>(w, QStringLiteral("MeterStatus"))->isVisibleTo(&w));
    EXPECT_FALSE(accept->isEnabled());
    EXPECT_TRUE(ui::testing::Find<QLineEdit>(w, QStringLiteral("EditDocumento"))->text().isEmpty());
    return ui::mrCancel;
  });
  form->ShowModal();
  EXPECT_EQ(Contact(invoice), maintenance::kVoidedContact);

  // the inquiry shows the copy as it was
  auto inquiry = shell::MakeWindowAs<shell::IVoidedInquiry>(shell::kVoidedInquiryClass, nullptr);
  ASSERT_TRUE(inquiry);
  inquiry.Window->SetKind(1);
  inquiry.Form->SetCaption(QStringLiteral("Consultar anulaciones de Ventas"));
  ui::testing::AnswerNextModal([&](QWidget& w) {
    EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria,
              shell::FolderSettings().DirectorioDatos + shell::FolderSettings().DirectorioAnulaciones);
    auto* number = ui::testing::Find<QLineEdit>(w, QStringLiteral("EditDocumento"));
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("12"));
    emit number->editingFinished();
    EXPECT_EQ(number->text(), QStringLiteral("00012"));
    EXPECT_TRUE(ui::testing::Find<QLabel>(w, QStringLiteral("Label1"))->text().startsWith(QStringLiteral("Fecha   : ")));
    EXPECT_TRUE(ui::testing::Find<QLabel>(w, QStringLiteral("Label8"))->text().startsWith(QStringLiteral("Monto Bruto : ")));
    auto* items = ui::testing::Find<QListWidget>(w, QStringLiteral("ItemList"));
    EXPECT_EQ(items->count(), 2);
    EXPECT_TRUE(items->isEnabled());
    auto* payments = ui::testing::Find<QListWidget>(w, QStringLiteral("ListaPagos"));
    EXPECT_EQ(payments->count(), 2);
    EXPECT_EQ(ui::testing::Find<QPlainTextEdit>(w, QStringLiteral("MemoDetalle"))->toPlainText(),
              QStringLiteral("Cliente anuló"));
    ui::testing::ProcessEvents();
    ui::testing::SaveWindowPicture(w, "ConsultarAnulacionesItems");
    ui::testing::Find<QTabWidget>(w, QStringLiteral("PageControl1"))->setCurrentIndex(1);
    auto* total = ui::testing::Find<QLabel>(w, QStringLiteral("LabelTotal"));
    EXPECT_TRUE(total->isVisibleTo(&w));
    EXPECT_EQ(total->text(), QStringLiteral("Total Cancelado : 350,00"));
    ui::testing::ProcessEvents();
    ui::testing::SaveWindowPicture(w, "ConsultarAnulacionesPagos");
    // the same number again reloads nothing; another radio item clears
    emit number->editingFinished();
    EXPECT_EQ(items->count(), 2);
    return ui::mrCancel;
  });
  inquiry.Form->ShowModal();
  inquiry.Form.reset();
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, shell::FolderSettings().DirectorioDatos);

  // a window that goes without closing (a failure unwinding past it)
  // gives the folder back too
  auto failing = shell::MakeWindowAs<shell::IVoidedInquiry>(shell::kVoidedInquiryClass, nullptr);
  ASSERT_TRUE(failing);
  failing.Window->SetKind(1);
  failing.Form->Show();
  ui::testing::ProcessEvents();
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria,
            shell::FolderSettings().DirectorioDatos + shell::FolderSettings().DirectorioAnulaciones);
  failing.Form.reset();
  EXPECT_EQ(shell::FolderSettings().DirectorioTablasHistoria, shell::FolderSettings().DirectorioDatos);
}

// The inquiry's "..." lists the voided documents from the archive's own
// tables (which hold no sales or purchase line tables of their own); a
// sales number typed while the session's width is longer than the one the
// document was numbered with still finds it.
TEST_P(VoidingWindowsTest, TheInquirysPickerReadsTheArchiveAndFindsAZeroFilledNumber) {
  const int invoice = records::DemoDocumentNumber("00012");
  ASSERT_GT(invoice, 0);
  ASSERT_EQ(Void(maintenance::kVoidSale, invoice).Outcome, maintenance::TVoidOutcome::Done);
  shell::SessionSettings().LongitudDocumento = 8;  // the program's width
  auto inquiry = shell::MakeWindowAs<shell::IVoidedInquiry>(shell::kVoidedInquiryClass, nullptr);
  ASSERT_TRUE(inquiry);
  inquiry.Window->SetKind(1);
  bool listed = false;
  ui::testing::AnswerNextModal([&](QWidget& w) {
    auto* number = ui::testing::Find<QLineEdit>(w, QStringLiteral("EditDocumento"));
    auto* date = ui::testing::Find<QLabel>(w, QStringLiteral("Label1"));
    // typed: looked up as "00000012", found as the archive's "00012"
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("12"));
    emit number->editingFinished();
    EXPECT_EQ(number->text(), QStringLiteral("00000012"));
    EXPECT_TRUE(date->text().startsWith(QStringLiteral("Fecha   : "))) << date->text().toStdString();
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, QStringLiteral("ItemList"))->count(), 2);
    // picked: the archive's documents are listed
    number->clear();
    ui::testing::ClearShownMessages();
    ui::testing::AnswerNextModal([&](QWidget& picker) {
      auto* list = ui::testing::Find<QListWidget>(picker, QStringLiteral("ListItems"));
      listed = list->count() >= 1;
      if (!listed) return ui::mrCancel;
      list->setCurrentRow(0);
      emit list->itemDoubleClicked(list->item(0));
      return ui::mrOk;
    });
    ui::testing::Find<QPushButton>(w, QStringLiteral("DetalleOperaciones006"))->click();
    for (const auto& m : ui::testing::ShownMessages()) ADD_FAILURE() << m.Text.toStdString();
    EXPECT_EQ(number->text(), QStringLiteral("00012"));
    EXPECT_TRUE(date->text().startsWith(QStringLiteral("Fecha   : "))) << date->text().toStdString();
    EXPECT_EQ(ui::testing::Find<QListWidget>(w, QStringLiteral("ItemList"))->count(), 2);
    return ui::mrCancel;
  });
  inquiry.Form->ShowModal();
  inquiry.Form.reset();
  EXPECT_TRUE(listed);
  EXPECT_FALSE(shell::DataModuleTrans()->FTI_OPERACIONINV->Active()) << "the archive binding goes with the pick";
}

INSTANTIATE_TEST_SUITE_P(Kinds, VoidingWindowsTest, tarvel::testing::kBothSessionKinds,
                         tarvel::testing::SessionKindName);

}  // namespace
}  // namespace tarvel::program
