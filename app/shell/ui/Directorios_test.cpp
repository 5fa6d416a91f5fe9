/*
 * Drives real TDirectorios dialogs over a scratch folder tree and checks what the lists, Data and
 * the result hold after keys, clicks and "&Aceptar". A test that needs the modal result queues a
 * function with AnswerNextModal before calling ShowModal; it works on the open dialog and ends by
 * clicking Aceptar001. Its mrNone leaves the result to the button, hence the mrOk expected from
 * ShowModal. Expected paths come in two forms: native with "/" for Folder and FolderListFolders,
 * and with "\" for Data and Result.
 */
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

// FBase serves both as the scratch folder and as the first drive, so the folder list starts at
// FBase + "/" and row numbers do not depend on where the tests run.
class DirectoriosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::EnsureApplication();
    ui::testing::ClearShownMessages();
    // One folder per test: the tests may run at once in separate processes.
    FBase = QDir::current().filePath(QStringLiteral("testtmp-directorios-") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before TearDown may have left; a stray folder would change the
    // lists compared below.
    QDir(FBase).removeRecursively();
    QDir().mkpath(FBase + "/a");
    QDir().mkpath(FBase + "/b");
    // The empty file is the file list's entry and also an obstacle: no folder can be created below
    // "x.dat", which gives the failing case of the creation test.
    QFile f(FBase + "/x.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Runs after a failed ASSERT too, so neither queued answers nor the folder reach the next test.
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
  // Keeps the leading blanks of the labels: two per level below the drive, so "c" inside "a" reads
  // "    c".
  static QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // Absolute and without an ending delimiter, so it stays valid when a test changes the current
  // folder, and tests add the "/" themselves.
  QString FBase;
};

TEST_F(DirectoriosTest, BrowsesAndReturnsTheChosenFolder) {
  QDir().mkpath(FBase + "/a/c");
  auto d = Dialog();
  EXPECT_EQ(d->Caption(), "Directorios");
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Data")->text(), Text(FBase + "/"));
  EXPECT_EQ(d->FolderListFolders(), (QStringList{FBase + "/", FBase + "/a/", FBase + "/b/"}));
  EXPECT_EQ(Items(ui::testing::Find<QListWidget>(*d, "DirectoryListBox1")), (QStringList{FBase + "/", "  a", "  b"}));
  EXPECT_EQ(Items(ui::testing::Find<QListWidget>(*d, "FileListBox1")), (QStringList{"x.dat"}));
  ui::testing::ChooseItem(*d, "DriveComboBox1", ui::testing::Find<QComboBox>(*d, "DriveComboBox1")->itemText(1));
  EXPECT_EQ(d->Folder(), FBase + "/") << "an unreadable drive goes back to the folder list's drive";
  EXPECT_EQ(ui::testing::Find<QComboBox>(*d, "DriveComboBox1")->currentIndex(), 0);
  ui::testing::AnswerNextModal([&](QWidget&) {
    QListWidget* list = ui::testing::Find<QListWidget>(*d, "DirectoryListBox1");
    list->setFocus();
    // Enter enters the folder under the cursor.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(d->Folder(), FBase + "/a/");
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Data")->text(), Text(FBase + "/a/"));
    EXPECT_EQ(d->ActiveControl(), list) << "Enter stays in the list";
    // Entering "a" refilled the list: row 0 is the drive, row 1 is "a" and row 2 is now "c", no
    // longer "b".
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
    ui::testing::ClickControl(*d, "Aceptar001");
    return ui::mrNone;
  });
  EXPECT_EQ(d->ShowModal(), ui::mrOk);
  EXPECT_EQ(d->Result(), Text(FBase + "/b/")) << "a path text ending in the delimiter";
  EXPECT_TRUE(d->Result().endsWith('\\'));
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << "an existing folder asks nothing";
}

TEST_F(DirectoriosTest, RelativeAbsoluteAndMountPointFoldersListEveryLetter) {
  QDir().mkpath(FBase + "/Empre001/Historia");
  // The relative cases resolve against the current folder, which belongs to the whole process.
  // SetUp builds FBase from it, so the old one is put back at the end.
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(FBase));
  const QString whole = FBase + "/Empre001/Historia/";
  struct Case {
    const char* How;
    QStringList Drives;
    QString Folder;
    QString Data;  // and the result
    // With FBase as a drive the count is known: FBase, Empre001 and Historia make 3, FBase alone
    // 1. With "/" it depends on how deep the working folder lies, so -1 skips the check.
    int Listed;    // the folder list's items down to the folder
  } cases[] = {
      {"relative", {"/"}, "Empre001/Historia/", "Empre001\\Historia\\", -1},
      {"relative without the last delimiter", {"/"}, "Empre001/Historia", "Empre001\\Historia\\", -1},
      {"absolute", {"/"}, whole, Text(whole), -1},
      {"on a mount point", {"/", FBase}, whole, Text(whole), 3},
      {"a mount point itself", {"/", FBase}, FBase, Text(FBase + "/"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.How);
    ui::TFormPtr<TDirectorios> d(ui::TForm::Create<TDirectorios>(nullptr));
    d->SetDrives(c.Drives);
    d->SetFolder(c.Folder);
    const QStringList folders = d->FolderListFolders();
    const int current = ui::testing::Find<QListWidget>(*d, "DirectoryListBox1")->currentRow();
    // Guards the indexing below: currentRow is -1 when no item is current.
    ASSERT_GE(current, 0);
    EXPECT_EQ(folders[current], c.Listed == 1 ? FBase + "/" : whole);
    if (c.Listed > 0) {
      EXPECT_EQ(current + 1, c.Listed);
    }
    for (int i = 0; i <= current; ++i) {
      EXPECT_TRUE(QDir(folders[i]).exists()) << folders[i].toStdString();
      // Each item names its folder whole (the drive's item names the drive).
      const QString name = ui::testing::Find<QListWidget>(*d, "DirectoryListBox1")->item(i)->text().trimmed();
      // cleanPath drops the ending "/", without which fileName would be empty: ".../Empre001/"
      // gives "Empre001". The drive's item may show its path with or without that delimiter.
      EXPECT_TRUE(i == 0 ? name == QDir::cleanPath(folders[i]) || name == folders[i]
                         : name == QFileInfo(QDir::cleanPath(folders[i])).fileName())
          << name.toStdString();
    }
    EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Data")->text(), c.Data);
    ui::testing::AnswerNextModal([&](QWidget&) {
      ui::testing::ClickControl(*d, "Aceptar001");
      return ui::mrNone;
    });
    EXPECT_EQ(d->ShowModal(), ui::mrOk);
    EXPECT_EQ(d->Result(), c.Data);
    EXPECT_FALSE(d->Declined());
  }
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << "existing folders ask nothing";
  QDir::setCurrent(saved);
}

TEST_F(DirectoriosTest, MissingFolderIsOfferedAndCreated) {
  // Each row holds the text typed after FBase, the answer to the question, and whether the folder
  // then exists or its creation failed. "/nueva/sub/" lacks two levels, yet one question covers
  // both.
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
    // Starts with text so that emptying it can be seen; only the failed creation may do that, not
    // a "No".
    std::string callerText = "C:\\Empre001\\";
    d->FCallerText = &callerText;
    ui::testing::Find<QLineEdit>(*d, "Data")->setText(FBase + c.folder);
    ui::testing::AnswerNextModal([&](QWidget&) {
      // Queued while the dialog is already running, because the question and the error are modal
      // windows of their own, opened by the click, and take the answers in this order.
      ui::testing::AnswerNextModal(c.answer);           // the creation question
      if (c.failed) ui::testing::AnswerNextModal(ui::mrOk);  // the error
      ui::testing::ClickControl(*d, "Aceptar001");
      return ui::mrNone;
    });
    EXPECT_EQ(d->ShowModal(), ui::mrOk) << "the dialog ends with OK in every case";
    EXPECT_EQ(d->Declined(), c.answer == ui::mrNo) << "a folder not created on request is no result to keep";
    const auto& shown = ui::testing::ShownMessages();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "El directorio de datos no existe. Desea crearlo ?  ");
    // The typed "\" must become "/" before the check, since QDir on a Unix system takes a
    // backslash as part of a name.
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
  QFile other(FBase + "/otro.dat");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  auto d = Dialog();
  d->FFileName = "Sempresas.DAT";
  // Into "a" and back by double clicks on the folder list.
  QListWidget* folders = ui::testing::Find<QListWidget>(*d, "DirectoryListBox1");
  ui::testing::DoubleClick(folders->viewport(), folders->visualItemRect(folders->item(1)).center());
  EXPECT_EQ(d->Folder(), FBase + "/a/");
  ui::testing::DoubleClick(folders->viewport(), folders->visualItemRect(folders->item(0)).center());
  EXPECT_EQ(d->Folder(), FBase + "/");
  d->SetFolder(FBase);
  EXPECT_EQ(ui::testing::Find<QLineEdit>(*d, "Data")->text(), Text(FBase + "/") + "Sempresas.DAT");
  QListWidget* files = ui::testing::Find<QListWidget>(*d, "FileListBox1");
  ASSERT_EQ(Items(files), (QStringList{"otro.dat", "x.dat"}));
  files->setCurrentRow(1);
  // The click works without ShowModal. Row 1 of the sorted list is "x.dat", the name
  // SelectedFileName must then return.
  ui::testing::ClickControl(*d, "Aceptar001");
  EXPECT_TRUE(ui::testing::ShownMessages().empty()) << "with a file name no folder is created";
  EXPECT_EQ(d->SelectedFileName(), "x.dat");
  // Item 0 is "otro.dat", so an accepted double click would show as a changed name.
  ui::testing::DoubleClick(files->viewport(), files->visualItemRect(files->item(0)).center());
  EXPECT_EQ(d->SelectedFileName(), "x.dat") << "double clicks take files only while the filter is enabled";

  auto only = Dialog();
  only->SetDirectoryOnly(true);
  // A child of a hidden window is never visible, so without show the check on the file list would
  // prove nothing.
  only->show();
  EXPECT_FALSE(ui::testing::Find<QListWidget>(*only, "FileListBox1")->isVisible());
  EXPECT_EQ(ui::testing::Find<QListWidget>(*only, "DirectoryListBox1")->width(), ui::testing::Find<QLineEdit>(*only, "Data")->width());
}

}  // namespace
}  // namespace tarvel::shell
