// The weather panel: filling from and writing to the weather configuration,
// provider switches, hour and day steps, progress captions, automatic
// downloads and the colour legend.
#include "mapviews/wx_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

#include "../../support/fake_weather.h"
#include "../../support/test_font.h"
#include "core/setting.h"
#include "mapviews/wx_services.h"
#include "find_child.h"

namespace {

using fake_weather::TFakeWxContainer;
using fake_weather::TFakeWxManager;
using fake_weather::TWxScope;

class WxPanel : public ::testing::Test {
 protected:
  // A panel over the stored configuration, filled as the window fills it.
  std::unique_ptr<TWxPanel> Make() {
    auto panel = std::make_unique<TWxPanel>(settings, nullptr);
    panel->OnRefreshMaps = [this] { ++refreshes; };
    panel->OnPlanCalculate = [this] { ++plans; };
    panel->ViewBox = [](double& n, double& e, double& s, double& w) {
      n = 0.9, e = 0.3, s = 0.8, w = 0.2;
      return true;
    };
    panel->UpdateWeatherControls();
    return panel;
  }
  TSettingValues settings;
  TFakeWxContainer container;
  TFakeWxManager manager;
  TWxScope scope{&container, &manager};
  int refreshes = 0, plans = 0;
};

TEST_F(WxPanel, LoadFixesTheConfigurationAndWritesCodes) {
  struct Case {
    int provider;
    bool pfd, waves;
    int pfdType;
    bool wantPfd, wantWaves;
    const char* checkedClass;
  };
  // Waves with TopMeteo, or neither layer, come up as flight distance; 13..16 read as 18..21.
  for (const Case& c : {Case{0, false, true, 18, true, false, "TMRadioPfd18"},
                        Case{1, false, true, 19, false, true, "TMRadioPfdStd"},
                        Case{1, false, false, 15, true, false, "TMRadioPfdHg"},
                        Case{0, true, false, 16, true, false, "TMRadioPfdPara"}}) {
    settings.WxConfig.Provider = c.provider;
    settings.WxConfig.DrawPfd = c.pfd;
    settings.WxConfig.DrawWaves = c.waves;
    settings.WxConfig.PfdType = c.pfdType;
    auto panel = Make();
    EXPECT_EQ(settings.WxConfig.DrawPfd, c.wantPfd) << c.checkedClass;
    EXPECT_EQ(settings.WxConfig.DrawWaves, c.wantWaves) << c.checkedClass;
    EXPECT_EQ(Child<QRadioButton>(*panel, "TMCheckBoxPfd")->isChecked(), c.wantPfd);
    EXPECT_TRUE(panel->findChild<QRadioButton*>(QLatin1String(c.checkedClass))->isChecked()) << c.checkedClass;
    EXPECT_EQ(Child<QRadioButton>(*panel, "TMCheckBoxWaves")->isEnabled(), c.provider == 1);
  }
}

TEST_F(WxPanel, AnyChangeWritesTheClassCode) {
  settings.WxConfig.PfdType = 15;
  auto panel = Make();
  EXPECT_TRUE(Child<QRadioButton>(*panel, "TMRadioPfdHg")->isChecked());
  // Filling wrote the class back in its 18..21 form and replanned once.
  EXPECT_EQ(settings.WxConfig.PfdType, 20);
  Child<QSlider>(*panel, "TMPFDTrack")->setValue(30);
  EXPECT_EQ(settings.WxConfig.PfdType, 20);
  EXPECT_EQ(settings.WxConfig.PfdTransparency, 30);
}

TEST_F(WxPanel, SkySightHidesHangAndParagliders) {
  settings.WxConfig.PfdType = 21;
  auto panel = Make();
  ASSERT_TRUE(Child<QRadioButton>(*panel, "TMRadioPfdPara")->isChecked());
  EXPECT_EQ(panel->TMRadioWind[2]->text(), QStringLiteral("~ 2000m (FL65)"));
  const int before = plans;
  Child<QRadioButton>(*panel, "RadioSkySight")->click();
  EXPECT_EQ(settings.WxConfig.Provider, 1);
  EXPECT_TRUE(Child<QRadioButton>(*panel, "TMRadioPfdHg")->isHidden());
  EXPECT_TRUE(Child<QRadioButton>(*panel, "TMRadioPfdPara")->isHidden());
  EXPECT_TRUE(Child<QRadioButton>(*panel, "TMRadioPfd18")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(*panel, "TMCheckBoxWaves")->isEnabled());
  EXPECT_EQ(panel->TMRadioWind[2]->text(), QStringLiteral("~ 2000m (FL60))"));
  EXPECT_EQ(panel->TMRadioWind[0]->text(), QStringLiteral("~ 500m / Convergence"));
  EXPECT_GT(plans, before);
  Child<QCheckBox>(*panel, "TMCheckBoxHeight")->click();
  EXPECT_EQ(settings.WxConfig.PfdType, 18);
}

TEST_F(WxPanel, CaptionsCarryTheUnits) {
  settings.WxConfig.HeightInFeet = true;
  auto panel = Make();
  EXPECT_EQ(Child<QCheckBox>(*panel, "TMCheckBoxHeight")->text(), QStringLiteral("Convection height [x100ft]"));
  EXPECT_EQ(Child<QCheckBox>(*panel, "TMCheckBoxWind")->text(), QStringLiteral("Wind flags [kts]"));
  EXPECT_EQ(Child<QRadioButton>(*panel, "TMCheckBoxPfd")->text(), QStringLiteral("Pot. flight distance [km]"));
  settings.WxConfig.HeightInFeet = false;
  panel->TMTrackChange();
  EXPECT_EQ(Child<QCheckBox>(*panel, "TMCheckBoxHeight")->text(), QStringLiteral("Convection height [x100m]"));
  EXPECT_EQ(CaptionWithUnit(QStringLiteral("Waves"), QStringLiteral("[fpm]")), QStringLiteral("Waves [fpm]"));
}

TEST_F(WxPanel, ProgressReplacesItsPercentage) {
  auto panel = Make();
  Child<QLabel>(*panel, "Label5")->setText(QStringLiteral("Wind [kts] (17%)"));
  panel->SetWindProgress(42);
  EXPECT_EQ(Child<QLabel>(*panel, "Label5")->text(), QStringLiteral("Wind [kts] (42%)"));
  EXPECT_EQ(Child<QLabel>(*panel, "Label5")->palette().color(QPalette::WindowText), QColor(Qt::blue));
  for (int done : {100, -1}) {
    panel->SetWindProgress(42);
    panel->SetWindProgress(done);
    EXPECT_EQ(Child<QLabel>(*panel, "Label5")->text(), QStringLiteral("Wind [kts]")) << done;
    EXPECT_EQ(Child<QLabel>(*panel, "Label5")->palette().color(QPalette::WindowText), QColor(Qt::black)) << done;
  }
  panel->SetDistanceProgress(5);
  EXPECT_EQ(Child<QLabel>(*panel, "Label2")->text(), QStringLiteral("Pot. flight distance for (5%)"));
}

TEST_F(WxPanel, HourAndDaySteps) {
  // 06:00 now: the track ends 71 - 6 = 65 hours on; the later maximum holds.
  auto panel = Make();
  EXPECT_EQ(Child<QSlider>(*panel, "TMTrack")->maximum(), 65);
  EXPECT_EQ(Child<QLabel>(*panel, "TMLblTime")->text(), QStringLiteral("hour 0 long"));
  panel->StepHour(1);
  EXPECT_EQ(settings.WxConfig.Hour, 1);
  EXPECT_EQ(settings.WxConfig.PlanHour, 1);
  // Area 0 (no box under the view): offset of hour 6 + 10 = 16 is 1 + (103 % 24) = 8.
  Child<QSlider>(*panel, "TMTrack")->setValue(10);
  panel->JumpDay(true);
  EXPECT_EQ(Child<QSlider>(*panel, "TMTrack")->value(), 18);
  // Area 3 under the view (its group shifts by -9): hour 6 + 18 = 24 gives 1 + (86 % 24) = 15.
  container.Boxes[0][3] = {1.0, 0.4, 0.7, 0.1, true};
  panel->JumpDay(false);
  EXPECT_EQ(Child<QSlider>(*panel, "TMTrack")->value(), 0);  // 18 + 15 - 48 held at the track's start
  Child<QSlider>(*panel, "TMTrack")->setValue(50);
  panel->JumpDay(false);
  // Hour 56 -> 1 + (54 % 24) = 7.
  EXPECT_EQ(Child<QSlider>(*panel, "TMTrack")->value(), 50 + 7 - 48);
  // Beyond the maximum the position stays.
  Child<QSlider>(*panel, "TMTrack")->setValue(60);
  panel->JumpDay(true);
  EXPECT_EQ(Child<QSlider>(*panel, "TMTrack")->value(), 60);
}

TEST_F(WxPanel, MidnightOffsetsByAreaGroup) {
  EXPECT_EQ(container.GetMidnightOffset(0, 2), 6);
  EXPECT_EQ(container.GetMidnightOffset(0, 3), 15);
  EXPECT_EQ(container.GetMidnightOffset(0, 0), 24);
  EXPECT_EQ(container.GetMidnightOffset(23, 0), 1);
}

TEST_F(WxPanel, AutoDownloadStartsTheEnabledAreasUnderTheView) {
  settings.WxConfig.Provider = 1;
  settings.WxConfig.PfdType = 19;
  settings.WxConfig.WindType = 4;
  container.Day = 2;
  container.Boxes[1][2] = {1.0, 0.4, 0.7, 0.1, true};  // under the view, enabled
  container.Boxes[1][5] = {1.0, 0.4, 0.7, 0.1, true};  // under the view, not enabled
  container.Boxes[1][7] = {-0.1, 0.4, -0.3, 0.1, true};  // enabled, elsewhere
  manager.Enabled[2] = manager.Enabled[7] = true;
  auto panel = Make();
  settings.WxAutoDownload = 0;
  panel->AutoDownload(0.9, 0.3, 0.8, 0.2);
  EXPECT_TRUE(manager.Started.empty());
  settings.WxAutoDownload = 1;
  panel->AutoDownload(0.9, 0.3, 0.8, 0.2);
  EXPECT_EQ(manager.Started, (std::vector<std::string>{"wind 1 2 4 2", "pfd 1 2 1 2", "plan 1 2 2"}));
}

// The legend over a 0..300 km scheme: the colour bar (red and blue exchanged
// from the container's colours), the labels from 300 down in steps of 50.
class WxLegend : public WxPanel {
 protected:
  QImage Draw(int height) {
    QImage image(80, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    DrawPfdLegend(p, QRect(4, 0, 76, height), settings.WxConfig, &container);
    return image;
  }
  // Every pixel above the row is white.
  static bool WhiteAbove(const QImage& image, int row) {
    for (int y = 0; y < row; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
  }
  QFont font{TestFontFamily(), 8};
  QFontMetricsF fm{font};
  double h = fm.height();
  double s = fm.horizontalAdvance(QLatin1Char(' '));
};

TEST_F(WxLegend, BarColoursAndLabelTicks) {
  const QImage image = Draw(340);
  // Below the top tick the bar shows the maximum: the container's red comes out blue.
  EXPECT_EQ(image.pixelColor(5, static_cast<int>(std::lround(h)) + 2), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(5, static_cast<int>(std::lround(340 - 2 * h)) - 3), QColor(255, 0, 0));
  // Ticks reach one blank past the bar: the first label is 300, at the bar's top line.
  const int e = std::max(1, static_cast<int>(std::min(4 * s, 76 - fm.horizontalAdvance(QStringLiteral("300 ")) - 2 * s)));
  const int tickX = 4 + e + 1;
  const int top = static_cast<int>(std::lround(h));
  EXPECT_NE(image.pixel(tickX, top), qRgb(255, 255, 255));
  container.SchemeMax = 290;  // first label 250, well below the top
  const QImage lower = Draw(340);
  EXPECT_EQ(lower.pixel(tickX, top), qRgb(255, 255, 255));
}

TEST_F(WxLegend, ShortOrFlatLegendDrawsOnlyTheTitle) {
  // b - t - 3h <= 0: no bar, no division by zero.
  const int shortHeight = static_cast<int>(std::floor(3 * h));
  EXPECT_TRUE(WhiteAbove(Draw(shortHeight), static_cast<int>(shortHeight - h) - 1));
  container.SchemeMax = container.SchemeMin;
  EXPECT_TRUE(WhiteAbove(Draw(300), static_cast<int>(300 - h) - 1));
  container.SchemeMax = 300;
  EXPECT_FALSE(WhiteAbove(Draw(300), static_cast<int>(300 - h) - 1));
}

}  // namespace
