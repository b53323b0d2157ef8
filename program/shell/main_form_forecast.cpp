// The main window's side of the home screen's forecast tiles.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/cthread.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "shell/home_screen.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

TRteContainer* TMainForm::OwnRoutes() {
  GlobalWps();
  return FRtes.get();
}

void TMainForm::AddForecastHomeBoxes(int day) {
  if (ApplicationClosing() || !FHome) return;
  AddForecastTiles(*FHome, FWps.get(), FRtes.get(), ForecastWeather, day,
                   [this](const TForecastTileClick& c) { ForecastTileClicked(c); });
}

void TMainForm::AddServerForecastHomeBoxes(int day, const IWxTaskPlan* plan, int containerIndex) {
  if (!FHome) return;
  AddServerForecastTiles(*FHome, FWps.get(), FRtes.get(), ForecastWeather, day, plan, containerIndex,
                         [this](const TForecastTileClick& c) { ForecastTileClicked(c); });
}

void TMainForm::ForecastTileClicked(const TForecastTileClick& click) {
  FSettings.DrawRouteV3[60] = 1;
  if (ForecastWeather.SetProviderAndHour) ForecastWeather.SetProviderAndHour(click.Provider, click.Start);
  if (ForecastWeather.SetPlanHour) ForecastWeather.SetPlanHour(static_cast<int>(click.Start));
  Commands().WpTask->ShowMainWpWindow();
  if (QMdiSubWindow* sub = CurrentChild(FMdiArea))
    if (auto* window = qobject_cast<TWpTaskWin*>(sub->widget())) window->PostSelectTask(click.TaskId);
  PostMainMessage(this, UM_REFRESHMAPS);
}
