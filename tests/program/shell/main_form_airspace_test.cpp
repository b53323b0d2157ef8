// Airspace files opened in the main window: loaded into its container,
// recorded for the next start, shown on a map; the open filter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>

#include "core/file_types.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/map_form.h"
#include "planning/airspace_container.h"
#include "mapviews/airspace_dialog.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/status_progress.h"
#include "modal_answer.h"

namespace {

// The airspace dialog of opened files, answered with OK.
void AcceptAirspace(QWidget* modal) {
  // ASSERT_NE returns from this helper if the modal is not the airspace dialog; otherwise OK is
  // pressed.
  auto* dialog = qobject_cast<TAirspaceDialog*>(modal);
  ASSERT_NE(dialog, nullptr);
  dialog->OkBtnClick();
}

class MainFormAirspace : public ::testing::Test {
 protected:
  // Clears the stored airspace groups so a form built in this test does not reload files
  // remembered by an earlier one.
  void SetUp() override {
    QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
    for (const char* group : {"Airspace", "AirspaceChecked", "AirspaceMaintained"}) store.remove(QLatin1String(group));
  }
  QString Make(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(MainFormAirspace, AnOpenedFileLoadsShowsAndReloadsAtTheNextStart) {
  // Two circle airspaces, one centred at 47:00 N and one at 47:30 N, both at 8 degrees east or
  // more.
  const QString path = Make(QStringLiteral("alps.txt"), QByteArrayLiteral(
      "AC CTR\nAN Test CTR\nAL GND\nAH 3000ft\nV X=47:00:00 N 008:00:00 E\nDC 5\n"
      "AC R\nAN Test R\nAL GND\nAH FL100\nV X=47:30:00 N 008:30:00 E\nDC 3\n"));
  {
    TMainForm form(settings);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(form.Commands().Airspace->Container()->Count(), 0);
    {
      // The modal answer lives only in this block, answering the dialog that OpenFiles shows.
      TModalAnswer ok(AcceptAirspace);
      form.OpenFiles(JoinOpenList({path}), true);
    }
    EXPECT_EQ(form.Commands().Airspace->Container()->Count(), 2);
    // While the form lives, its container is the active airspace container; once the form is
    // destroyed the active one is null again.
    EXPECT_EQ(ActiveAirspaceContainer(), form.Commands().Airspace->Container());
    // A map to look at it, centred on it.
    ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
    auto* map = qobject_cast<TMapForm*>(form.mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(map, nullptr);
    // The map is centred between the two circle centres: (47.0 + 47.5) / 2 = 47.25 degrees, about
    // 0.8247 radians, compared within 0.01.
    EXPECT_NEAR(map->FCenter.la, 47.25 * 3.14159265358979 / 180, 0.01);
    // Opening it again adds nothing.
    {
      TModalAnswer ok(AcceptAirspace);
      form.OpenFiles(JoinOpenList({path}), true);
    }
    // Reopening the same path keeps the count at 2 and prompts nothing.
    EXPECT_EQ(form.Commands().Airspace->Container()->Count(), 2);
    EXPECT_TRUE(prompt.Messages.empty());
  }
  EXPECT_EQ(ActiveAirspaceContainer(), nullptr);
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  // The destroyed form left the path under both the checked and the loaded keys, so a new form
  // reloads both airspaces at construction.
  EXPECT_EQ(store.value(QStringLiteral("AirspaceChecked/CAS_1")).toString(), path);
  EXPECT_EQ(store.value(QStringLiteral("Airspace/Car_1")).toString(), path);
  TMainForm again(settings);
  EXPECT_EQ(again.Commands().Airspace->Container()->Count(), 2);
}

// A text file with no airspace adds nothing, raises one prompt and records no path for the next
// start.
TEST_F(MainFormAirspace, AFileWithoutAirspaceIsReported) {
  const QString path = Make(QStringLiteral("notes.txt"), QByteArrayLiteral("just some notes\n"));
  TMainForm form(settings);
  form.OpenFiles(JoinOpenList({path}), true);
  EXPECT_EQ(form.Commands().Airspace->Container()->Count(), 0);
  EXPECT_EQ(prompt.Messages.size(), 1u);
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  EXPECT_FALSE(store.contains(QStringLiteral("AirspaceChecked/CAS_1")));
}

// A file with unreadable lines still loads what it can and says so in one
// status-bar line (the log names every line).
TEST_F(MainFormAirspace, UnreadableLinesAreToldInTheStatusBar) {
  // Three good points make one airspace; two following DP lines cannot be read.
  const QString path = Make(QStringLiteral("broken.txt"), QByteArrayLiteral(
      "AC CTR\nAN Test CTR\nAL GND\nAH 3000ft\nDP 47:00:00 N 008:00:00 E\nDP 47:10:00 N 008:00:00 E\n"
      "DP 47:10:00 N 008:10:00 E\nDP nonsense\nDP 99:00:00 Q 008:00:00 E\n"));
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  {
    TModalAnswer ok(AcceptAirspace);
    form.OpenFiles(JoinOpenList({path}), true);
  }
  EXPECT_EQ(form.Commands().Airspace->Container()->Count(), 1);
  // Status panel 5 carries the error: the file and line number of the first bad line, and a count
  // of the others kept in the log.
  const QString told = form.StatusPanels().Text(5);
  EXPECT_TRUE(told.startsWith(QStringLiteral("Error reading "))) << told.toStdString();
  EXPECT_TRUE(told.contains(QStringLiteral("broken.txt at line 7"))) << told.toStdString();
  EXPECT_TRUE(told.endsWith(QStringLiteral("(1 more in airspace.log)"))) << told.toStdString();
}

TEST(OpenFilter, EveryPatternOfTheTableOpensAndTheConvertersDecide) {
  // The filter without binary formats omits the "*.cai" row; with both switched on, the binary
  // rows appear.
  const QString plain = FileOpenFilter({});
  const QString both = FileOpenFilter({true, true});
  EXPECT_TRUE(plain.startsWith(QStringLiteral("All known formats (")));
  EXPECT_TRUE(plain.endsWith(QStringLiteral(";;All files (*)")));
  EXPECT_FALSE(plain.contains(QStringLiteral("*.cai")));
  EXPECT_TRUE(both.contains(QStringLiteral("CAI Cambridge Aero Binary File (*.cai)")));
  EXPECT_TRUE(both.contains(QStringLiteral("ZAN Zander Binary File (*.zan)")));
  EXPECT_TRUE(plain.contains(QStringLiteral("AIR,SUA UK Air Pilot Airspace Data (*.air *.sua)")));
  // Every pattern of the table names a kind the opener takes.
  QTemporaryDir dir;
  // Each pattern of the table becomes a file name, "*.igc" becoming "x.igc", which at least one
  // recogniser must accept unless it is one of the listed extensions.
  for (int i = 0; i < kFileFilterRowCount; ++i) {
    for (const QString& pattern : QString::fromLatin1(kFileFilterRows[i].Patterns).split(u';')) {
      const QString name = dir.filePath(QStringLiteral("x") + pattern.mid(1));
      const bool known = GetFlightFileType(name, 0, {true, true}) != 0 || GetWpFileType(name) != 0 ||
                         IsAirspaceFile(name) || IsRasterMapFile(name) || IsCitFile(name) || IsMulFile(name) ||
                         IsContestContainerFile(name) || pattern == u"*.tlb" || pattern == u"*.gpx" ||
                         pattern == u"*.lo4" || pattern == u"*.log" || pattern == u"*.att" || pattern == u"*.da4";
      EXPECT_TRUE(known) << pattern.toStdString();
      // The first filter entry, up to the first ';', must list every pattern of the table.
      EXPECT_TRUE(both.section(u';', 0, 0).contains(pattern)) << pattern.toStdString();
    }
  }
}

}  // namespace
