// The airspace update dialog over a fake download thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/prompt.h"
#include "mapviews/as_dl_dlg.h"
#include "find_child.h"

namespace {

// Records what it was given; the test posts its messages.
class TFakeDownload : public IAirspaceDownload {
 public:
  // Keeps pointers to the fixture's fields, so the test can read what was started and terminated
  // after the dialog takes ownership of the fake.
  explicit TFakeDownload(std::vector<TAsOffer>* started, bool* terminated) : FStarted(started), FTerminated(terminated) {}
  // Stores only the offered list and posts no events, so each test sends the progress and done
  // events itself.
  void Start(TAirspaceContainer*, const std::vector<TAirspaceFile>&, const std::vector<TAsOffer>& offered,
             const QString&, QObject*) override {
    *FStarted = offered;
  }
  void Terminate() override { *FTerminated = true; }

 private:
  std::vector<TAsOffer>* FStarted;
  bool* FTerminated;
};

class AsDlDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every dialog built in a test gets the fake through this factory; TearDown resets it so that
    // later tests get no fake.
    SetAirspaceDownloadFactory([this] { return std::make_unique<TFakeDownload>(&started, &terminated); });
  }
  void TearDown() override { SetAirspaceDownloadFactory({}); }
  // Creates an empty file in the temporary directory and returns its path, so the dialog finds
  // that copy installed.
  QString Installed(const QString& name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return f.fileName();
  }
  QTemporaryDir dir;
  std::vector<TAsOffer> started;
  bool terminated = false;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(AsDlDlgTest, RowsShowAreaDatesAndTheInstalledCopyOfThatAreaOnly) {
  TAsDlDlg dialog(nullptr);
  // Germany_2021 is never created, so the first existing Germany copy is the 2022 one. AustriaEast
  // is a different area, so Austria shows Unknown.
  const std::vector<TAirspaceFile> known{{Installed(QStringLiteral("AustriaEast_2022-01-01.qzb")), 1},
                                         {dir.filePath(QStringLiteral("Germany_2021-03-04.qzb")), 2},
                                         {Installed(QStringLiteral("Germany_2022-02-03.qzb")), 3}};
  // The last three names fail the offered-name check: one has a parent path, one a subdirectory
  // and one no date.
  dialog.SetFiles({QStringLiteral("Austria_2023-05-01.qzb"), QStringLiteral("Germany_2023-06-01.qzb"),
                   QStringLiteral("../evil_2023-01-01.qzb"), QStringLiteral("sub/x_2023-01-01.qzb"),
                   QStringLiteral("Notes.txt")},
                  known);
  QTreeWidget* list = Child<QTreeWidget>(dialog, "AsListView");
  ASSERT_EQ(list->topLevelItemCount(), 5);
  const QLocale locale;
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Austria"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), locale.toString(QDate(2023, 5, 1), QLocale::ShortFormat));
  EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Unknown"));
  // The first existing known copy of the area.
  EXPECT_EQ(list->topLevelItem(1)->text(2), locale.toString(QDate(2022, 2, 3), QLocale::ShortFormat));
  // Rejected names still get a row, but with no area and no way to check it.
  for (int row = 2; row < 5; ++row) {
    EXPECT_TRUE(list->topLevelItem(row)->text(0).isEmpty()) << row;
    EXPECT_FALSE(dialog.RowChecked(row)) << row;
    dialog.ToggleRow(row);
    EXPECT_FALSE(dialog.RowChecked(row)) << row;
  }
  // Both valid rows start checked and the three rejected ones do not, so the select-all box is
  // partly checked.
  EXPECT_EQ(Child<QCheckBox>(dialog, "SelectAllCheckBox")->checkState(), Qt::PartiallyChecked);
  dialog.ToggleRow(1);
  dialog.ButtonYesClick();
  // Every row, rejected ones too, is handed to the download with its own Download flag.
  ASSERT_EQ(started.size(), 5u);
  EXPECT_TRUE(started[0].Download);
  for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(started[i].Download) << i;
  EXPECT_FALSE(Child<QPushButton>(dialog, "ButtonYes")->isEnabled());
  EXPECT_EQ(Child<QPushButton>(dialog, "ButtonNo")->text(), QStringLiteral("Cancel"));
}

TEST_F(AsDlDlgTest, ProgressEndAndCancel) {
  {
    TAsDlDlg dialog(nullptr);
    dialog.SetFiles({QStringLiteral("Austria_2023-05-01.qzb")}, {});
    dialog.ButtonYesClick();
    TAsDlEvent progress(AsDlProgressEvent, 0, 42);
    QApplication::sendEvent(&dialog, &progress);
    EXPECT_EQ(dialog.RowPercent(0), 42);
    EXPECT_EQ(dialog.RowCaption(0), QStringLiteral("Austria (42%)"));
    // A done event whose first value is nonzero reports errors; 0 reports success, as the next
    // block shows.
    TAsDlEvent done(AsDlDoneEvent, 1, 0);
    QApplication::sendEvent(&dialog, &done);
    EXPECT_EQ(dialog.result(), mrYes);  // errors still end with Yes
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0], QStringLiteral("Volantis encountered errors during airspace download."));
  }
  {
    TAsDlDlg dialog(nullptr);
    dialog.SetFiles({QStringLiteral("Austria_2023-05-01.qzb")}, {});
    dialog.ButtonYesClick();
    TAsDlEvent done(AsDlDoneEvent, 0, 0);
    QApplication::sendEvent(&dialog, &done);
    EXPECT_EQ(prompt.Messages.back(), QStringLiteral("Selected airspace data successfully downloaded."));
  }
  TAsDlDlg dialog(nullptr);
  dialog.SetFiles({QStringLiteral("Austria_2023-05-01.qzb")}, {});
  int completed = 0;
  dialog.OnComplete = [&completed](QObject*) { ++completed; };
  dialog.ButtonYesClick();
  // The pushed result answers the cancel question: No keeps the download running.
  prompt.Push(mrNo);
  dialog.ButtonNoClick();
  EXPECT_FALSE(terminated);
  EXPECT_TRUE(dialog.Downloading());
  prompt.Push(mrYes);
  // Yes terminates the download, closes the dialog with mrNo and calls OnComplete once.
  dialog.ButtonNoClick();
  EXPECT_TRUE(terminated);
  EXPECT_EQ(dialog.result(), mrNo);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(prompt.Questions.back(), QStringLiteral("Are you sure you want to cancel updating airspace data?"));
}

TEST_F(AsDlDlgTest, SixFilesLeaveRoomForTheScrollBar) {
  TAsDlDlg five(nullptr), six(nullptr);
  QStringList names;
  for (int i = 0; i < 6; ++i) names << QStringLiteral("Area%1_2023-05-01.qzb").arg(i);
  for (TAsDlDlg* d : {&five, &six}) {
    // Both dialogs are shown at one size so the list has a real viewport before its columns are
    // sized.
    d->resize(600, 400);
    d->show();
  }
  QApplication::processEvents();
  five.SetFiles(names.mid(0, 5), {});
  six.SetFiles(names, {});
  // With six rows, column 0 gives up 17 pixels to make room for the vertical scroll bar.
  EXPECT_EQ(Child<QTreeWidget>(five, "AsListView")->columnWidth(0) - Child<QTreeWidget>(six, "AsListView")->columnWidth(0), 17);
  // Backslashes, ".." and a date without two-digit month and day are rejected.
  EXPECT_FALSE(IsOfferedAirspaceName(QStringLiteral("a\\b_2023-01-01.qzb")));
  EXPECT_FALSE(IsOfferedAirspaceName(QStringLiteral("a.._2023-01-01.qzb")));
  EXPECT_FALSE(IsOfferedAirspaceName(QStringLiteral("Austria_2023-5-1.qzb")));
  EXPECT_TRUE(IsOfferedAirspaceName(QStringLiteral("Austria_2023-05-01.qzb")));
}

}  // namespace
