// The default-zone page: radii that keep their order, direction styles, the
// sample task, named schemes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include "core/prompt.h"
#include "core/setting.h"
#include "options/obs_zone_page.h"
#include "planning/obs_zone_scheme.h"
#include "planning/settings_scheme_store.h"

namespace {

// Settings and schemes share one INI file in the temporary folder, so Load reads back exactly what
// the page saved; FDir must be declared before FStore, and FStore before the two objects built on
// it.
class ObsZonePageTest : public ::testing::Test {
 protected:
  ObsZonePageTest()
      : FStore(FDir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat), FSettings(FStore), FSchemes(FStore) {
    // The scripted prompt answers every question during the test, and the previous prompt comes
    // back in the destructor.
    FOldPrompt = SetCurrentPrompt(&FPrompt);
  }
  ~ObsZonePageTest() override { SetCurrentPrompt(FOldPrompt); }

  QTemporaryDir FDir;
  QSettings FStore;
  TSetting FSettings;
  TSettingsSchemeStore FSchemes;
  TScriptedPrompt FPrompt;
  IPrompt* FOldPrompt = nullptr;
};

// With r1 at 1000 m, "2 km" (2000 m) is not below r1, so it is refused, the edit shows "0km" again
// and Changed does not fire; "0.5" is read as km, giving 500 m, which is accepted with one
// Changed.
TEST_F(ObsZonePageTest, RadiusTwoMustStayBelowRadiusOne) {
  TObsZonePage page(FSettings, FSchemes);
  int changes = 0;
  QObject::connect(&page, &TObsZonePage::Changed, [&] { ++changes; });
  page.PageShow();
  FSettings.DefScheme.r1[zrPoint] = 1000;
  FSettings.DefScheme.r2[zrPoint] = 0;
  // Reloads the edits from the scheme values changed directly above.
  page.TypeComboChange();
  page.R2Edit->setText(QStringLiteral("2 km"));
  page.R2EditExit();
  EXPECT_EQ(FSettings.DefScheme.r2[zrPoint], 0);
  EXPECT_EQ(page.R2Edit->text(), QStringLiteral("0km"));
  EXPECT_EQ(changes, 0);
  page.R2Edit->setText(QStringLiteral("0.5"));
  page.R2EditExit();
  EXPECT_EQ(FSettings.DefScheme.r2[zrPoint], 500);
  EXPECT_EQ(changes, 1);
}

TEST_F(ObsZonePageTest, StartToNextPointClearsAngle12AndDisablesIt) {
  // ozFixed with a12 at 1.0 keeps the angle edit enabled; choosing "To Next Point" stores ozNext,
  // zeroes a12 and disables the edit.
  FSettings.DefScheme.style[zrStart] = ozFixed;
  FSettings.DefScheme.a12[zrStart] = 1.0;
  TObsZonePage page(FSettings, FSchemes);
  page.TypeCombo->setCurrentIndex(zrStart);
  EXPECT_TRUE(page.A12Edit->isEnabled());
  ASSERT_EQ(page.DirectionCombo->itemText(1), QStringLiteral("To Next Point"));
  page.DirectionCombo->setCurrentIndex(1);
  page.DirectionComboChange();
  EXPECT_EQ(FSettings.DefScheme.style[zrStart], ozNext);
  EXPECT_EQ(FSettings.DefScheme.a12[zrStart], 0.0);
  EXPECT_FALSE(page.A12Edit->isEnabled());
}

// With every radius at zero, Layout still returns a 10000 m leg.
TEST_F(ObsZonePageTest, SampleTaskLegNeverShorterThanTenKilometresAndAClickPicksTheKind) {
  for (int k = 0; k < 3; ++k) {
    FSettings.DefScheme.r1[k] = 0;
    FSettings.DefScheme.r2[k] = 0;
  }
  TObsZonePage page(FSettings, FSchemes);
  EXPECT_EQ(page.Layout(300, 200), 10000.0);

  FSettings.DefScheme = DefaultObsZoneScheme();  // 3 km cylinders and sectors
  page.PageShow();
  page.Layout(page.TaskPic->width(), page.TaskPic->height());
  const TTaskPoint* finish = page.SampleTask().Point(3);
  // Layout sets Kx, Nx, Ky and Ny; these turn the finish point's lon/lat into pixels, and a click
  // there selects zrFinish.
  page.TaskPicMouseDown(int(finish->Lon * page.Kx + page.Nx), int(finish->Lat * page.Ky + page.Ny));
  EXPECT_EQ(page.TypeCombo->currentIndex(), int(zrFinish));
  page.TaskPicMouseDown(-1000, -1000);  // outside every zone: nothing
  EXPECT_EQ(page.TypeCombo->currentIndex(), int(zrFinish));
}

TEST_F(ObsZonePageTest, SavingUnderAnExistingNameAsksAndNoKeepsTheList) {
  TObsZonePage page(FSettings, FSchemes);
  ASSERT_GT(page.SchemeCombo->count(), 0);
  const QString existing = page.SchemeCombo->itemText(0);
  const int count = page.SchemeCombo->count();
  // AskName is stubbed to return a name already in the list, which forces the replace question.
  page.AskName = [&](const QStringList&, QString& name) {
    name = existing;
    return true;
  };
  FSettings.DefScheme.r1[zrPoint] = 4321;
  // mrNo keeps both the stored scheme and the list; the mrYes below overwrites it with r1 4321,
  // selects it, and leaves the count unchanged, so the name is replaced rather than added.
  FPrompt.Push(mrNo);
  page.SaveBtnClick();
  ASSERT_EQ(FPrompt.Questions.size(), 1u);
  EXPECT_EQ(FPrompt.Questions[0], existing + QStringLiteral(" already exists.\rDo you want to replace it?"));
  EXPECT_EQ(page.SchemeCombo->findText(existing), 0);
  EXPECT_EQ(page.SchemeCombo->count(), count);
  TObsZoneSchemes stored;
  stored.Load(FSchemes);
  EXPECT_NE(stored.GetScheme(stored.IndexOfName(existing))->r1[zrPoint], 4321);

  FPrompt.Push(mrYes);
  page.SaveBtnClick();
  EXPECT_EQ(page.SchemeCombo->currentText(), existing);
  stored.Load(FSchemes);
  EXPECT_EQ(stored.GetScheme(stored.IndexOfName(existing))->r1[zrPoint], 4321);
  EXPECT_EQ(page.SchemeCombo->count(), count);
}

TEST_F(ObsZonePageTest, DeleteWithoutASelectionTellsTheUser) {
  // An r1 of 4321 matches no named scheme, so the combo starts with no selection and Delete only
  // shows the message.
  FSettings.DefScheme.r1[zrPoint] = 4321;  // no named scheme matches
  TObsZonePage page(FSettings, FSchemes);
  const int count = page.SchemeCombo->count();
  ASSERT_EQ(page.SchemeCombo->currentIndex(), -1);
  page.DeleteBtnClick();
  ASSERT_EQ(FPrompt.Messages.size(), 1u);
  EXPECT_EQ(FPrompt.Messages[0], QStringLiteral("Select the scheme you want to delete."));
  EXPECT_EQ(page.SchemeCombo->count(), count);
  page.SchemeCombo->setCurrentIndex(0);
  page.DeleteBtnClick();
  EXPECT_EQ(page.SchemeCombo->count(), count - 1);
}

// Picks the first named scheme whose turn points are not reduced; ticking the box afterwards
// detaches the combo (-1), yet the tick stays and is written to DefScheme.
TEST_F(ObsZonePageTest, ATickAfterChoosingANamedSchemeSurvives) {
  TObsZonePage page(FSettings, FSchemes);
  page.PageShow();
  // A named scheme that does not reduce the turn points' legs.
  for (int i = 0; i < page.SchemeCombo->count(); ++i) {
    page.SchemeCombo->setCurrentIndex(i);
    page.SchemeComboChange();
    if (!page.ReduceDistCheck->isChecked()) break;
  }
  ASSERT_FALSE(page.ReduceDistCheck->isChecked());
  page.ReduceDistCheck->setChecked(true);
  EXPECT_EQ(page.SchemeCombo->currentIndex(), -1);
  EXPECT_TRUE(page.ReduceDistCheck->isChecked());
  EXPECT_EQ(FSettings.DefScheme.ReduceDist[zrPoint], 1);
}

}  // namespace
