// The open dialog's preview: nothing read with no button down, one fix per
// minute kept, logs with bare line feeds, the first of several files, and
// the desktop choice.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include "../core/data_root.h"
#include "../flights/igc_test_support.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/open_flight_dialog.h"

namespace {

QString Log(const QString& dir, const QString& name, const char* eol, int seconds = 3600) {
  QStringList lines{"AXXX001", "HFDTE310719", "HFPLTPILOTINCHARGE:Anna Berg", "HFGTYGLIDERTYPE:LS4"};
  for (int s = 0; s < seconds; ++s)
    lines << flight_test::BRecord(36000 + s, 46.5 + s * 1e-5, 15.0, 500 + s / 10, 500 + s / 10);
  const QString path = dir + u'/' + name;
  WriteFileBytes(path, lines.join(QString::fromLatin1(eol)).toLatin1());
  return path;
}

// Image pixels that are not white.
int Inked(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
  return n;
}

class OpenDialogTest : public testing::Test {
 protected:
  TTestDataRoot Root;
  QString Dir = Root.Sibling("logs");
  TSettingValues settings;
};

}  // namespace

TEST_F(OpenDialogTest, PreviewReadsOnlyWithAButtonDownAndThinsTheFixes) {
  const QString path = Log(Dir, "a.igc", "\r\n");
  TFilePreview off(0);
  int reads = 0;
  off.SetReader([&](TIgcStringList&, const QString&) { ++reads; });
  off.FileName = path;
  off.LoadPreview();
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(off.Loaded());
  // "[No Preview]" is drawn, not left blank.
  EXPECT_GT(Inked(off.Render(QSize(200, 100))), 0);

  TFilePreview info(1);
  info.FileName = path;
  info.LoadPreview();
  ASSERT_TRUE(info.Loaded());
  EXPECT_EQ(info.Flight().Count(), 60);  // one B record per minute of a 1-s log
  EXPECT_EQ(info.Flight().Header().Pilot, "Anna Berg");
  for (int mode = 1; mode <= 3; ++mode) {
    info.SetMode(mode);
    EXPECT_GT(Inked(info.Render(QSize(300, 200))), 50) << mode;
  }

  // Bare line feeds are previewed too; a file that is no log is not.
  TFilePreview lf(2);
  lf.FileName = Log(Dir, "lf.igc", "\n", 600);
  lf.LoadPreview();
  EXPECT_TRUE(lf.Loaded());
  EXPECT_EQ(lf.Flight().Count(), 10);
  WriteFileBytes(Dir + "/junk.igc", "no log at all");
  lf.FileName = Dir + "/junk.igc";
  lf.LoadPreview();
  EXPECT_FALSE(lf.Loaded());

  // Switching the button off clears the preview without reading.
  info.Button(3)->click();
  EXPECT_EQ(info.Mode(), 0);
  EXPECT_FALSE(info.Loaded());
}

TEST_F(OpenDialogTest, SeveralFilesPreviewTheFirstAndNoneLeavesTheDesktopEmpty) {
  QSettings store(Root.Sibling("s") + "/store.ini", QSettings::IniFormat);
  store.setValue("Desktops/Evening/Win_0", 1);
  settings.FileOpenPreview = 1;
  TOpenFlightDialog dialog(settings, store);
  const QString a = Log(Dir, "a.igc", "\r\n", 300), b = Log(Dir, "b.igc", "\r\n", 900);
  dialog.SelectionChanged({b, a});
  dialog.SelectionChanged({a, b});  // only the latest is previewed
  dialog.PreviewPending();
  EXPECT_EQ(dialog.Preview()->FileName, a);
  EXPECT_EQ(dialog.Preview()->Flight().Count(), 5);

  for (const bool choice : {true, false}) {
    dialog.DesktopChoice = choice;
    dialog.DesktopList()->clear();
    dialog.DesktopList()->addItems({"<none>", "Evening"});
    dialog.DesktopList()->setCurrentIndex(0);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(dialog.DesktopName, QString());
    dialog.DesktopList()->setCurrentIndex(1);
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(dialog.DesktopName, choice ? "Evening" : QString());
    EXPECT_EQ(settings.FlOpenDesktop, 1);
    dialog.DesktopName.clear();
  }
}

// The route preview fits the declared task too: a turn point beyond the
// track (an outlanding short of it) stays inside the picture.
TEST_F(OpenDialogTest, TheRoutePreviewShowsTheWholeTask) {
  QStringList lines{"AXXX001", "HFDTE310719", "C310719100000310719000102",
                    "C0000000N00000000E",          // take-off left empty
                    "C4630000N01500000EHOME",      // the start, where the track begins
                    "C4800000N01530000EFARAWAY",   // far north of the track
                    "C4630000N01500000EHOME", "C0000000N00000000E"};
  for (int s = 0; s < 3600; ++s) lines << flight_test::BRecord(36000 + s, 46.5 + s * 1e-5, 15.0, 500, 500);
  const QString path = Dir + "/task.igc";
  WriteFileBytes(path, lines.join("\r\n").toLatin1());
  TFilePreview route(2);
  route.FileName = path;
  route.LoadPreview();
  ASSERT_TRUE(route.Loaded());
  const QImage image = route.Render(QSize(300, 300));
  const auto blue = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.blue() > 150 && c.red() < 100 && c.green() < 100;
  };
  int inside = 0, border = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (!blue(x, y)) continue;
      const bool edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
      (edge ? border : inside)++;
    }
  EXPECT_GT(inside, 50) << "the task's legs are drawn";
  EXPECT_EQ(border, 0) << "no leg runs out of the picture";
}
