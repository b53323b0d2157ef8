// The weather manager as the user reaches it: the start-up step "Weather"
// makes it over the data folder's weather database and binds it to the
// weather services; its notice of new data shows once; shutdown stops and
// unbinds it. No real host is reached (no downloads in tests).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "../core/data_root.h"
#include "core/app_paths.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "manual_timers.h"
#include "modal_answer.h"
#include "mapviews/wx_services.h"
#include "planning/wx_forecast.h"
#include "services/top_meteo.h"
#include "shell/command_modules.h"
#include "shell/desktop_alert.h"
#include "shell/home_screen.h"
#include "services/top_meteo_frame.h"
#include "widgets/service_sign_in.h"
#include <QLineEdit>
#include "shell/main_form.h"
#include "shell/weather_commands.h"

namespace {

// A main window over a fresh data folder and settings store, its start-up run in full.
struct TMainFormRun {
  TTestDataRoot Root;
  QTemporaryDir Dir;
  QSettings Store{Dir.filePath("store.ini"), QSettings::IniFormat};
  TManualTimers Timers;
  TScriptedPrompt Prompt;
  TPromptScope Scope{&Prompt};
  TSettingValues Settings;
  std::unique_ptr<TMainForm> Form;

  TMainFormRun() {
    SetProgramDirOverride(Root.Sibling("program"));
    Store.setValue("Settings/WellBehavedApp", true);
    TShellEnvironment env;
    env.FullLifeCycle = true;
    env.Store = &Store;
    env.Timers = Timers.Factory();
    env.ExitProcess = [](int) {};
    env.AskTerms = [] { return true; };
    Settings.FixBits = 0x2DEF9 | 0x100;
    Form = std::make_unique<TMainForm>(Settings, std::move(env));
  }
};

TEST(WeatherModule, StartupMakesTheManagerAndShutdownUnbindsIt) {
  {
    TMainFormRun run;
    TMainForm& form = *run.Form;
    TTopMeteo* wx = form.Commands().Weather->WeatherManager();
    ASSERT_NE(wx, nullptr);
    EXPECT_EQ(WxServices().Manager, wx);
    EXPECT_EQ(WxServices().Forecaster, static_cast<IWxForecaster*>(wx));
    EXPECT_TRUE(QFileInfo::exists(GetWxDbPath()));

    // "New weather data is available" once, however often a load says so.
    for (int k = 0; k < 2; ++k) {
      QCoreApplication::postEvent(&form, new TMainEvent(UM_WEATHERAVAILABLE, 0, 0));
      QCoreApplication::sendPostedEvents(&form);
    }
    ASSERT_TRUE(form.Commands().Weather->PendingWeatherAlert);
    EXPECT_EQ(form.findChildren<TDesktopAlert*>().size(), 1);
    QCoreApplication::postEvent(&form, new TMainEvent(UM_WEATHERREFRESH, 0, 0));
    QCoreApplication::sendPostedEvents(&form);
  }
  EXPECT_EQ(WxServices().Manager, nullptr);
  EXPECT_EQ(WxServices().Forecaster, nullptr);
}

// The window opens for its provider from Tools, the home tiles and a click
// on the notice of new data (the configured provider), which then goes.
TEST(WeatherModule, ToolsTilesAndTheNoticeOpenTheWeatherManager) {
  TMainFormRun run;
  TMainForm& form = *run.Form;
  ASSERT_NE(form.Commands().Weather->WeatherManager(), nullptr);
  ASSERT_TRUE(form.Action("ToolsTopMeteo")->isEnabled());

  const auto openedBy = [&](const std::function<void()>& trigger) {
    QString title;
    TModalAnswer answer([&](QWidget* modal) {
      title = modal->windowTitle();
      static_cast<QDialog*>(modal)->reject();
    });
    trigger();
    return title;
  };
  const auto tile = [&](const QString& name) {
    for (THomeScreenItem* item : form.HomeScreen()->Items())
      if (item->Title == name) return item;
    return static_cast<THomeScreenItem*>(nullptr);
  };
  EXPECT_EQ(openedBy([&] { form.Action("ToolsTopMeteo")->trigger(); }), "Top Meteo");
  EXPECT_EQ(openedBy([&] { form.Action("ToolsSkySight")->trigger(); }), "SkySight");
  ASSERT_TRUE(tile("SkySight") && tile("Top Meteo"));
  EXPECT_EQ(openedBy([&] { tile("SkySight")->Click(); }), "SkySight");
  EXPECT_EQ(openedBy([&] { tile("Top Meteo")->Click(); }), "Top Meteo");

  QCoreApplication::postEvent(&form, new TMainEvent(UM_WEATHERAVAILABLE, 0, 0));
  QCoreApplication::sendPostedEvents(&form);
  QPointer<TDesktopAlert> alert = form.Commands().Weather->PendingWeatherAlert;
  ASSERT_TRUE(alert);
  EXPECT_EQ(openedBy([&] { alert->Click(); }), "Top Meteo");
  EXPECT_FALSE(form.Commands().Weather->PendingWeatherAlert && form.Commands().Weather->PendingWeatherAlert->isVisible());
}

// Without a remembered cloud sign-in the link asks through the service
// sign-in window in its cloud-account form.
TEST(WeatherModule, LinkWithoutACloudSignInAsksTheServiceSignInWindow) {
  TMainFormRun run;
  int asked = 0;
  bool cloudForm = false;
  ServiceSignInHook() = [&](QWidget*, bool cloudAccount, TServiceSignIn&) {
    ++asked;
    cloudForm = cloudAccount;
    return false;
  };
  TModalAnswer answer([&](QWidget* modal) {
    if (auto* frame = modal->findChild<TFrameTopMeteo*>()) {
      frame->LinkEdit()->setText(QStringLiteral("ann"));
      frame->ButtonLinkClick();
    }
    static_cast<QDialog*>(modal)->reject();
  });
  run.Form->Action("ToolsTopMeteo")->trigger();
  ServiceSignInHook() = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(cloudForm);
}

}  // namespace
