// The airspace dialog works on the container's file lists and the style
// record, restores the lists on Cancel and tells the main window on OK.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "core/main_messages.h"
#include "core/setting.h"
#include "mapviews/airspace_dialog.h"
#include "mapviews/airspace_styles_frame.h"
#include "find_child.h"

namespace {

// Records the main-window messages posted to it.
class TMessageSink : public QObject {
 public:
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TMainEvent*>(e)) {
      Messages.push_back({m->Message(), m->LParam()});
      return true;
    }
    return QObject::event(e);
  }
  std::vector<std::pair<int, intptr_t>> Messages;
};

class AirspaceDialogTest : public ::testing::Test {
 protected:
  QString Make(const QString& name, const char* airspaceName, int latDeg) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("AC D\nAN %1\nAL GND\nAH 3000ft\nV X=%2:00:00 N 008:00:00 E\nDC 5\n")
                .arg(QLatin1String(airspaceName))
                .arg(latDeg)
                .toLatin1());
    return f.fileName();
  }
  QTemporaryDir dir;
  QSettings store{dir.filePath(QStringLiteral("store.ini")), QSettings::IniFormat};
  TAirspaceContainer container{&store};
  TSettingValues settings;
  TMessageSink sink;
};

TEST_F(AirspaceDialogTest, AddingLoadsOnceAndCancelRestoresTheListsAndDropsTheAirspace) {
  const QString a = Make(QStringLiteral("a.txt"), "Alpha", 47);
  const QString b = Make(QStringLiteral("b.txt"), "Bravo", 48);
  {
    TAirspaceDialog dialog(container, settings, &sink, false, &store);
    dialog.AddFile(a);
    ASSERT_EQ(container.Count(), 1);
    dialog.OkBtnClick();
  }
  QCoreApplication::sendPostedEvents(&sink);
  ASSERT_EQ(container.Count(), 1);
  ASSERT_EQ(container.CheckedFiles.size(), 1u);
  {
    TAirspaceDialog dialog(container, settings, &sink, false, &store);
    dialog.AddFile(a);  // known: nothing happens
    EXPECT_EQ(container.Count(), 1);
    EXPECT_EQ(container.KnownFiles.size(), 1u);
    dialog.AddFile(b);
    EXPECT_EQ(container.Count(), 2);
    EXPECT_EQ(Child<QListWidget>(dialog, "FileListBox")->count(), 2);
    EXPECT_EQ(Child<QListWidget>(dialog, "FileListBox")->item(1)->checkState(), Qt::Checked);
    dialog.CancelBtnClick();
    EXPECT_EQ(container.KnownFiles.size(), 1u);
    EXPECT_EQ(container.CheckedFiles.size(), 1u);
  }
  // The airspace read meanwhile goes with the dialog.
  ASSERT_EQ(container.Count(), 1);
  EXPECT_EQ(container.Item(0)->Name, QStringLiteral("Alpha"));
}

TEST_F(AirspaceDialogTest, MaintainedFilesAreBlueAndStay) {
  const QString a = Make(QStringLiteral("Austria_2023-05-01.txt"), "Alpha", 47);
  const QString b = Make(QStringLiteral("mine.txt"), "Bravo", 48);
  store.setValue(QStringLiteral("AirspaceMaintained/Item_1"), QStringLiteral("Austria_2023-05-01.txt"));
  TAirspaceDialog dialog(container, settings, &sink, false, &store);
  dialog.AddFile(a);
  dialog.AddFile(b);
  ASSERT_EQ(Child<QListWidget>(dialog, "FileListBox")->count(), 2);
  EXPECT_EQ(Child<QListWidget>(dialog, "FileListBox")->item(0)->foreground().color(), QColor(Qt::blue));
  EXPECT_EQ(Child<QListWidget>(dialog, "FileListBox")->item(1)->foreground().color(), QColor(Qt::black));
  Child<QListWidget>(dialog, "FileListBox")->selectAll();
  dialog.RemoveBtnClick();
  ASSERT_EQ(Child<QListWidget>(dialog, "FileListBox")->count(), 1);
  EXPECT_EQ(Child<QListWidget>(dialog, "FileListBox")->item(0)->text(), a);
  ASSERT_EQ(container.KnownFiles.size(), 1u);
  EXPECT_EQ(container.CheckedFiles.size(), 1u);
  // Unchecking by the pop-up items takes the file out of the checked list.
  dialog.SetChecks(false, false);
  EXPECT_TRUE(container.CheckedFiles.empty());
  dialog.SetChecks(false, true);
  EXPECT_EQ(container.CheckedFiles.size(), 1u);
}

TEST_F(AirspaceDialogTest, AColourAloneSavesTheRecordAndRefreshesEverything) {
  int saves = 0;
  {
    TAirspaceDialog dialog(container, settings, &sink, false, &store);
    dialog.OnSaveSettings = [&saves] { ++saves; };
    Child<TFrameAsStyles>(dialog, "FrameAsOpt")->ShowKind(4);
    Child<TFrameAsStyles>(dialog, "FrameAsOpt")->SetColor(0x00FF00);
    dialog.OkBtnClick();
  }
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(settings.AsOptionsExt2[16 + 12 * 3 + 5], 0xFF);
  EXPECT_EQ(container.Styles.Record(), settings.AsOptionsExt2);
  QCoreApplication::sendPostedEvents(&sink);
  std::vector<std::pair<int, intptr_t>> expected{
      {UM_REFRESHMAPS, 0}, {UM_REFRESHGRAPHS, 0}, {UM_REFRESHFLIGHTS, rfAirspace}};
  EXPECT_EQ(sink.Messages, expected);
  // Nothing changed: nothing posted.
  sink.Messages.clear();
  {
    TAirspaceDialog dialog(container, settings, &sink, false, &store);
    dialog.OkBtnClick();
  }
  QCoreApplication::sendPostedEvents(&sink);
  EXPECT_TRUE(sink.Messages.empty());
}

TEST_F(AirspaceDialogTest, ACompetitionHidesTheFileAndUpdateControls) {
  TAirspaceDialog open(container, settings, &sink, false, &store);
  open.show();
  EXPECT_TRUE(Child<QPushButton>(open, "AddBtn")->isVisible());
  EXPECT_TRUE(Child<QComboBox>(open, "AsDownloadCombo")->isVisible());
  TAirspaceDialog contest(container, settings, &sink, true, &store);
  contest.show();
  for (QWidget* w : std::initializer_list<QWidget*>{Child<QPushButton>(contest, "AddBtn"), Child<QPushButton>(contest, "RemoveBtn"), Child<QComboBox>(contest, "AsDownloadCombo"),
                                                    Child<QPushButton>(contest, "AsDownloadButton")})
    EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(Child<TFrameAsStyles>(contest, "FrameAsOpt")->isVisible());
}

}  // namespace
