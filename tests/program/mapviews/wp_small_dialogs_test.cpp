// The home dialog, the import wizard and the assign-task dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/list_frames.h"
#include "mapviews/wp_small_dialogs.h"
#include "planning/planning_settings.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "find_child.h"

namespace {

// The wizard's bounds are in radians, so emptied bound fields are expected to give plus or minus
// pi and pi/2.
constexpr double kPi = 3.14159265358979323846;

TEST(WpHomeDialog, AnUnmatchedNameClearsTheHome) {
  const QString before = PlanningSettings().WpHomeName;
  TWpContainer wps;
  TDuplicateMode mode = dmAddAll;
  for (const char* n : {"Bravo", "Alpha"}) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QLatin1String(n);
    wp->Lat = 0.8;
    wps.AddWp(std::move(wp), mode);
  }
  wps.SetHome(wps.FindByName(QStringLiteral("Alpha")));
  TSettingValues settings;
  settings.ZoomFactor = 10000;
  {
    // The dialog opens on the container's current home, Alpha.
    TWpHomeDialog dialog(wps, settings, {});
    EXPECT_EQ(dialog.Chosen(), wps.Home());
    EXPECT_EQ(Child<QComboBox>(dialog, "WpHomeBox")->currentText(), QStringLiteral("Alpha"));
    // The preview shows the extent's height in metres.
    const TMapTransformNumbers n = dialog.PreviewNumbers(QSize(300, 200));
    // Ky is negative because screen y grows downwards. The preview is 200 pixels tall, so -Ky *
    // 10000 / radius = 200 means that height spans 10000 / radius radians, which is ZoomFactor
    // metres on the ground.
    EXPECT_NEAR(-n.Ky * 10000 / 6370775.0198391363, 200, 1e-6);
    dialog.ZoomInBtnClick();
    // One zoom-in step multiplies the factor by 0.8: 10000 becomes 8000.
    EXPECT_DOUBLE_EQ(settings.ZoomFactor, 8000);
    Child<QComboBox>(dialog, "WpHomeBox")->setEditText(QStringLiteral("Bravo"));
    // The typed name is applied only on OK; the block scope destroys the dialog before the home is
    // checked.
    dialog.OkBtnClick();
  }
  EXPECT_EQ(wps.Home(), wps.FindByName(QStringLiteral("Bravo")));
  {
    TWpHomeDialog dialog(wps, settings, {});
    Child<QComboBox>(dialog, "WpHomeBox")->setEditText(QStringLiteral("Nowhere"));
    // A name that matches no waypoint does not keep the old home.
    dialog.OkBtnClick();
  }
  EXPECT_EQ(wps.Home(), nullptr);
  EXPECT_TRUE(PlanningSettings().WpHomeName.isEmpty());
  // The home name lives in shared planning settings, so it is put back for later tests.
  PlanningSettings().WpHomeName = before;
}

TEST(WpWizard, PresetsCountriesStylesAndBounds) {
  TSettingValues settings;
  EXPECT_EQ(TWpWizard::LanguageNumbers(QLocale(QLocale::German, QLocale::Austria)), std::make_pair(7, 3));
  {
    TWpWizard wizard(settings, false, QLocale(QLocale::German, QLocale::Austria));
    // The country string starts with ",," and has a comma after each code. With nothing picked it
    // is just ",,", as shown below.
    EXPECT_EQ(wizard.GetCountries(), QStringLiteral(",,AT,CH,CZ,DE,HU,IT,LI,SI,SK,"));
    // The style mask for this locale has bits 2 to 5 set.
    EXPECT_EQ(wizard.GetStyles(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5));
    Child<QCheckBox>(wizard, "CheckDontShow")->setChecked(true);
  }
  // Ticking the box and destroying the wizard turns the wizard setting off.
  EXPECT_FALSE(settings.WpWizEnable);
  // With the second argument true the don't-show box is hidden and no country starts ticked.
  TWpWizard wizard(settings, true, QLocale(QLocale::German, QLocale::Austria));
  EXPECT_FALSE(Child<QCheckBox>(wizard, "CheckDontShow")->isVisibleTo(&wizard));
  EXPECT_EQ(wizard.GetCountries(), QStringLiteral(",,"));
  for (int i = 0; i < Child<QListWidget>(wizard, "CheckCountry")->count(); ++i) {
    // Each list item's text begins with its two-letter code.
    const QString code = Child<QListWidget>(wizard, "CheckCountry")->item(i)->text().left(2);
    if (code == u"AT" || code == u"DE") Child<QListWidget>(wizard, "CheckCountry")->item(i)->setCheckState(Qt::Checked);
  }
  EXPECT_EQ(wizard.GetCountries(), QStringLiteral(",,AT,DE,"));
  for (QLineEdit* e : {Child<QLineEdit>(wizard, "LeftEdit"), Child<QLineEdit>(wizard, "RightEdit"), Child<QLineEdit>(wizard, "TopEdit"), Child<QLineEdit>(wizard, "BottomEdit")}) e->clear();
  double w = 0, e = 0, n = 0, s = 0;
  wizard.GetBounds(w, e, n, s);
  EXPECT_DOUBLE_EQ(w, -kPi);
  EXPECT_DOUBLE_EQ(e, kPi);
  EXPECT_DOUBLE_EQ(n, kPi / 2);
  EXPECT_DOUBLE_EQ(s, -kPi / 2);
  // Hungarian names YU, which no entry has.
  EXPECT_TRUE(TWpWizard::CountryPreset(14, 1).contains(QStringLiteral("YU")));
  EXPECT_TRUE(TWpWizard::CountryPreset(9, 1).isEmpty());
}

TEST(CopyTskDialog, AssignEndsWithYesOrYesToAllEvenWithoutTasks) {
  TSettingValues settings;
  TWpContainer wps;
  TRteContainer rtes(&wps);
  for (const bool all : {false, true}) {
    // The checkbox starts from the stored setting and writes back to it when toggled.
    settings.AssignTaskAll = !all;
    TCopyTskDialog dialog(&rtes, settings);
    EXPECT_EQ(Child<QCheckBox>(dialog, "CheckCopyToAll")->isChecked(), !all);
    Child<QCheckBox>(dialog, "CheckCopyToAll")->setChecked(all);
    EXPECT_EQ(settings.AssignTaskAll, all);
    EXPECT_EQ(Child<TFrameRteList>(dialog, "FrmRteList")->lv->SelectedCount(), 0);
    // No routes are selected, yet Assign still closes the dialog with Yes, or with Yes to All when
    // the box is ticked.
    dialog.AssignBtnClick();
    EXPECT_EQ(dialog.result(), all ? mrYesToAll : mrYes);
  }
}

}  // namespace
