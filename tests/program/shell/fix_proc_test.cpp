// One-time repairs: each runs once per user, marks its bit, and the terms of
// use are asked about a second after start-up until they are accepted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>

#include "../core/data_root.h"
#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "manual_timers.h"
#include "shell/fix_proc.h"
#include "shell/main_form.h"
#include "shell/shell_forms.h"

namespace {

class FixBits : public ::testing::Test {
 protected:
  FixBits() { SetProgramDirOverride(root.Sibling("program")); }
  TTestDataRoot root;
  QTemporaryDir dir;
  QSettings store{dir.filePath("store.ini"), QSettings::IniFormat};
};

TEST_F(FixBits, AFreshInstallationRunsEveryRepairOnce) {
  const QStringList stale = {GetValiDir() + "/igc-lxn.dll", GetConDllDir() + "/lxv.dll", GetAirportsFilePath(),
                             GetWxDbPath()};
  for (const QString& path : stale) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteFileBytes(path, "old");
  }
  TSettingValues s;
  s.WpVisStyles = 0x3FFFE;
  s.WxAutoDownload = 3;
  s.OlcMinDis = 0.5f;
  s.OlcTriFac = 2;
  s.OlcFaiFac = 2;
  s.OlcFreeFac = 2;
  s.VecMap.AltColors[0] = 0x123456;
  int saves = 0, overviews = 0;
  TFixHooks hooks;
  hooks.SaveSettings = [&] { ++saves; };
  hooks.RequestWorldOverview = [&] { ++overviews; };
  EXPECT_TRUE(FixProc(s, store, hooks));
  EXPECT_EQ(s.FixBits, 0x2DEF9);
  for (const QString& path : stale) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
  EXPECT_EQ(s.WpVisStyles, 0x3FFFFu);
  EXPECT_EQ(s.WxAutoDownload, 1);
  EXPECT_EQ(s.OlcMinDis, 0.2f);
  EXPECT_EQ(s.OlcTriFac, 1.2f);
  EXPECT_EQ(s.OlcFaiFac, 1.4f);
  EXPECT_EQ(s.OlcFreeFac, 1.0f);
  EXPECT_EQ(s.EngineCalc, 2);
  EXPECT_FALSE(s.VolantisCloudVisible);
  EXPECT_EQ(s.VecMap.AltColors, DefaultAltColors());
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(overviews, 1);

  // Marked repairs never run again.
  s.WxAutoDownload = 3;
  s.EngineCalc = 0;
  EXPECT_TRUE(FixProc(s, store, hooks));
  EXPECT_EQ(s.WxAutoDownload, 3);
  EXPECT_EQ(s.EngineCalc, 0);
  EXPECT_EQ(saves, 1);
}

TEST_F(FixBits, AutomaticWeatherDownloadOffStaysOffAndAcceptedTermsAreNotAskedAgain) {
  TSettingValues s;
  s.WxAutoDownload = 0;
  s.EulaChecked = true;
  EXPECT_FALSE(FixProc(s, store));
  EXPECT_EQ(s.WxAutoDownload, 0);
  EXPECT_EQ(s.FixBits & kFixEula, 0);
}

QByteArray Colors(const TSettingValues& s) {
  QByteArray bytes(static_cast<int>(sizeof s.VecMap.AltColors), '\0');
  std::memcpy(bytes.data(), s.VecMap.AltColors.data(), sizeof s.VecMap.AltColors);
  return bytes;
}

TEST_F(FixBits, TheMountainSchemeIsMatchedByHowItsNameWasStored) {
  struct TCase {
    const char* translated;  // nullptr: the value is missing
    const char* stored;
    bool overwritten;
  } cases[] = {
      {"true", "MOUNTAIN LANDSCAPE", true},
      {"true", "Berglandschaft", false},
      {"false", "Mountain landscape", false},
      {"false", "berglandschaft", true},
      {nullptr, "Mountain landscape", false},
      {"maybe", "Mountain landscape", false},
  };
  TFixHooks hooks;
  hooks.TranslateAll = [](const QString& text) {
    QStringList all(20);
    all[0] = text;
    all[3] = "Berglandschaft";
    return all;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.translated ? c.translated : "missing") + " " + c.stored);
    store.clear();
    if (c.translated) store.setValue("AltColorSchemes/Version/Translated", c.translated);
    store.setValue(QString("AltColorSchemes/") + c.stored, QByteArray("mine"));
    TSettingValues s;
    s.VecMap.AltColors[1] = 7;
    FixAltColors(s, store, hooks);
    EXPECT_EQ(s.VecMap.AltColors, DefaultAltColors());
    const QByteArray now = store.value(QString("AltColorSchemes/") + c.stored).toByteArray();
    EXPECT_EQ(now == Colors(s), c.overwritten);
    EXPECT_EQ(now == "mine", !c.overwritten);
  }
}

TEST_F(FixBits, TheTermsComeASecondAfterStartUpAndAcceptanceIsStored) {
  TManualTimers timers;
  store.setValue("Settings/WellBehavedApp", true);
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    TSetting setting(store);
    setting.FixBits = 0x2DEF9;
    int asked = 0;
    std::vector<int> exits;
    TShellEnvironment env;
    env.FullLifeCycle = true;
    env.Store = &store;
    env.Setting = &setting;
    env.Timers = timers.Factory();
    env.ExitProcess = [&](int code) { exits.push_back(code); };
    env.AskTerms = [&] {
      ++asked;
      return accept;
    };
    {
      TMainForm form(setting, std::move(env));
      EXPECT_TRUE(form.TermsPending());
      timers.Advance(999);
      EXPECT_EQ(asked, 0);
      timers.Advance(1);
      EXPECT_EQ(asked, 1);
      if (accept) {
        EXPECT_TRUE(exits.empty());
        // Stored at once, whatever happens to the rest of the run.
        TSetting stored(store);
        EXPECT_EQ(stored.FixBits & kFixEula, kFixEula);
        EXPECT_TRUE(stored.EulaChecked);
      } else {
        EXPECT_EQ(exits, std::vector<int>{0});
        EXPECT_EQ(setting.FixBits & kFixEula, 0);
        EXPECT_FALSE(setting.EulaChecked);
      }
    }
    SetApplicationClosing(false);
    store.clear();
    store.setValue("Settings/WellBehavedApp", true);
  }
}

TEST(TermsForm, ContinueOnlyWithAcceptAndDeclineAsksBeforeLeaving) {
  TEulaForm form;
  EXPECT_EQ(form.windowTitle(), "License Agreement");
  EXPECT_FALSE(form.ButtonCont()->isEnabled());
  form.RadioAccept()->setChecked(true);
  EXPECT_TRUE(form.ButtonCont()->isEnabled());
  form.RadioDecline()->setChecked(true);
  EXPECT_FALSE(form.ButtonCont()->isEnabled());

  TScriptedPrompt prompt({mrNo, mrYes});
  TPromptScope scope(&prompt);
  form.show();
  form.ButtonCancel()->click();
  EXPECT_TRUE(form.isVisible());
  form.ButtonCancel()->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  ASSERT_EQ(prompt.Questions.size(), 2u);
  EXPECT_TRUE(prompt.Questions[0].endsWith("Exit Volantis?"));
}

TEST(TitleForm, StatusShowsTheTextWithDotsAndItsPercent) {
  TTitleForm splash;
  EXPECT_FALSE(splash.IsAboutBox());
  // The splash is its picture: borderless, the picture's size.
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(splash.size(), QSize(478, 286));
  splash.ShowStatus(40, "Loading");
  EXPECT_EQ(splash.StatusText(), "Loading...");
  EXPECT_EQ(splash.StatusPercent(), 40);
  splash.ShowStatus(70, "");
  EXPECT_EQ(splash.StatusText(), "");
  EXPECT_EQ(splash.StatusPercent(), 0);
  QWidget owner;
  TTitleForm about(&owner);
  EXPECT_TRUE(about.IsAboutBox());
  EXPECT_FALSE(about.windowFlags() & Qt::FramelessWindowHint) << "the about box keeps its frame";
}

}  // namespace
