#include "app/shell/ui/Directorios.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::shell {
namespace {

class DirectoriosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearShownMessages();
    // One folder per test: the tests may run at once in separate processes.
    FBase = QDir::current().filePath(QStringLiteral("testtmp-directorios-") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir(FBase).removeRecursively();
    QDir().mkpath(FBase + "/a");
    QDir().mkpath(FBase + "/b");
    QFile f(FBase + "/x.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void TearDown() override {
    ui::testing::ClearModalAnswers();
    QDir(FBase).removeRecursively();
  }
  ui::TFormPtr<TDirectorios> Dialog() {
    ui::TFormPtr<TDirectorios> d(ui::TForm::Create<TDirectorios>(nullptr));
    d->SetDrives({FBase, "/no/such/drive"});
    return d;
  }
  // A native folder as a path text ("\\" for "/").
  static QString Text(QString native) { return native.replace('/', '\\'); }
  static QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QString FBase;
};

TEST_F(DirectoriosTest, BrowsesAndReturnsTheChosenFolder) {
  QDir().mkpath(FBase + "/a/c");
  auto d = Dialog();
  EXPECT_EQ(d->Caption(), "Directorios");
  EXPECT_EQ(d->Data->text(), Text(FBase + "/"));
  EXPECT_EQ(d->FolderListFolders(), (QStringList{FBase + "/", FBase + "/a/", FBase + "/b/"}));
  EXPECT_EQ(Items(d->DirectoryListBox1), (QStringList{FBase + "/", "  a", "  b"}));
  EXPECT_EQ(Items(d->FileListBox1), (QStringList{"x.dat"}));
  d->DriveChange(1);
  EXPECT_EQ(d->Folder(), FBase + "/") << "an unreadable drive goes back to the folder list's drive";
  EXPECT_EQ(d->DriveComboBox1->currentIndex(), 0);
  ui::testing::AnswerNextModal([&](QWidget&) {
    QListWidget* list = d->DirectoryListBox1;
    list->setFocus();
    // Enter enters the folder under the cursor.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(d->Folder(), FBase + "/a/");
    EXPECT_EQ(d->Data->text(), Text(FBase + "/a/"));
    EXPECT_EQ(d->ActiveControl(), list) << "Enter stays in the list";
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Space);
    // The list shows the ancestors, the folder and its sub-folders.
    EXPECT_EQ(d->FolderListFolders(), (QStringList{FBase + "/", FBase + "/a/", FBase + "/a/c/"}));
    EXPECT_EQ(Items(list), (QStringList{FBase + "/", "  a", "    c"}));
    EXPECT_EQ(list->currentRow(), 2) << "the folder shown is the current item";
    // Space on an ancestor goes back up to it.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(d->Folder(), FBase + "/");
    // A double click enters as well.
    QListWidgetItem* b = list->item(2);
    const QPoint at = list->visualItemRect(b).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(d->Folder(), FBase + "/b/");
    ui::testing::SaveWindowPicture(*d, "Directorios");
    QTest::mouseClick(d->Aceptar001, Qt::LeftButton);
    return ui::mrNone;
  });
  EXPECT_EQ(d->ShowModal(), ui::mrOk);
  EXPECT_EQ(d->Result(), Text(FBase + "/b/")) << "a path text ending in the delimiter";
  EXPECT_TRUE(d->Result().endsWith('\\'));
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << "an existing folder asks nothing";
}

TEST_F(DirectoriosTest, MissingFolderIsOfferedAndCreated) {
  struct Case {
    const char* folder;
    int answer;
    bool created;
    bool failed;
  } cases[] = {
      {"/nueva/sub/", ui::mrYes, true, false},
      {"/otra/", ui::mrNo, false, false},
      {"/x.dat/sub/", ui::mrYes, false, true},
      {"\\texto\\sub\\", ui::mrYes, true, false},  // a path text, as the dialog shows them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ui::testing::ClearShownMessages();
    auto d = Dialog();
    std::string callerText = "C:\\Empre001\\";
    d->FCallerText = &callerText;
    d->Data->setText(FBase + c.folder);
    ui::testing::AnswerNextModal([&](QWidget&) {
      ui::testing::AnswerNextModal(c.answer);           // the creation question
      if (c.failed) ui::testing::AnswerNextModal(ui::mrOk);  // the error
      QTest::mouseClick(d->Aceptar001, Qt::LeftButton);
      return ui::mrNone;
    });
    EXPECT_EQ(d->ShowModal(), ui::mrOk) << "the dialog ends with OK in every case";
    const auto& shown = ui::testing::ShownMessages();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "El directorio de datos no existe. Desea crearlo ?  ");
    EXPECT_EQ(QDir(FBase + QString(c.folder).replace('\\', '/')).exists(), c.created);
    if (c.failed) {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[1].Text, "El directorio propuesto no pudo ser creado");
      EXPECT_EQ(callerText, "");
    } else {
      EXPECT_EQ(callerText, "C:\\Empre001\\");
    }
  }
}

TEST_F(DirectoriosTest, FileNameAndDirectoryOnlyModes) {
  auto d = Dialog();
  d->FFileName = "Sempresas.DAT";
  d->DirectoryDoubleClick("..");
  d->DirectoryDoubleClick(QFileInfo(FBase).fileName());
  d->SetFolder(FBase);
  EXPECT_EQ(d->Data->text(), Text(FBase + "/") + "Sempresas.DAT");
  d->FileListBox1->setCurrentRow(0);
  d->AceptarClick();
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << "with a file name no folder is created";
  EXPECT_EQ(d->SelectedFileName(), "x.dat");
  d->FileDoubleClick("otro.dat");
  EXPECT_EQ(d->SelectedFileName(), "x.dat") << "double clicks take files only while the filter is enabled";

  auto only = Dialog();
  only->SetDirectoryOnly(true);
  only->show();
  EXPECT_FALSE(only->FileListBox1->isVisible());
  EXPECT_EQ(only->DirectoryListBox1->width(), only->Data->width());
}

}  // namespace
}  // namespace tarvel::shell
