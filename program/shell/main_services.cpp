// The main window's services: the replay's NMEA output, the reload timer of
// growing flight files, the map windows' mouse mode, the language table and
// the new waypoint-and-task file.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSaveFile>
#include <QSettings>
#include <QToolBar>
#include <array>

#include "core/cthread.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "mapviews/map_form.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "devices/nmea_channel.h"
#include "core/app_paths.h"
#include "mapviews/wp_task_win.h"
#include "shell/desktop_alert.h"

namespace {
struct TLanguage {
  const char* Code;
  const char* Name;
};
// By menu index 1..20.
constexpr std::array<TLanguage, 20> kLanguages = {{
    {"en", "English"},     {"sl_SI", "Sloven\u0161\u010dina"}, {"de", "Deutsch"},   {"it", "Italiano"},
    {"fr", "Fran\u00e7ais"}, {"es", "Espanol"},              {"nl", "Nederlands"}, {"cz", "Cestina"},
    {"pl", "Polski"},      {"hu", "Magyar"},                 {"po", "Portugues"},  {"gr", "Ellinika"},
    {"dk", "Dansk"},       {"se", "Svenska"},                {"fi", "Suomi"},      {"no", "Norsk"},
    {"hr", "Hrvatski"},    {"bg", "Bulgarian"},              {"ro", "Romana"},     {"ru", "Russkiy"},
}};
}  // namespace

// --- Languages

QString TMainForm::LanguageName(const QString& code) {
  for (const TLanguage& l : kLanguages)
    if (code.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0) return QString::fromUtf8(l.Name);
  return tr("<Default>");
}

QString TMainForm::LanguageCode(const QString& name) {
  for (const TLanguage& l : kLanguages)
    if (name.compare(QString::fromUtf8(l.Name), Qt::CaseInsensitive) == 0) return QString::fromLatin1(l.Code);
  return {};
}

int TMainForm::LanguageIndex(const QString& code) {
  for (size_t i = 0; i < kLanguages.size(); ++i)
    if (code.compare(QLatin1String(kLanguages[i].Code), Qt::CaseInsensitive) == 0) return static_cast<int>(i) + 1;
  return 0;
}

QString TMainForm::LanguageCodeByIndex(int index) {
  if (index < 1 || index > static_cast<int>(kLanguages.size())) return {};
  return QString::fromLatin1(kLanguages[static_cast<size_t>(index - 1)].Code);
}

// --- NMEA output

// --- Reload timer

// --- Map mouse mode

void TMainForm::MapModeCommand(int tag) {
  // Menu items carry the mode; the toolbar's two actions step back or on.
  if (tag >= 0)
    FSettings.MapMouseMode = static_cast<uint8_t>(tag % 3);
  else if (tag == -1)
    FSettings.MapMouseMode = static_cast<uint8_t>((FSettings.MapMouseMode + 2) % 3);
  else
    FSettings.MapMouseMode = static_cast<uint8_t>((FSettings.MapMouseMode + 1) % 3);
  for (QMdiSubWindow* w : FMdiArea->subWindowList())
    if (auto* map = qobject_cast<TMapForm*>(w->widget())) map->ApplyMouseMode();
  UpdateMapModeActions();
}

void TMainForm::UpdateMapModeActions() {
  for (int mode = 0; mode < 3; ++mode)
    if (QAction* a = Action(QStringLiteral("MapMode%1").arg(mode))) a->setChecked(FSettings.MapMouseMode == mode);
}

void TMainForm::AddServiceCommands(QMenu* file, QMenu* view) {
  QMenu* mode = view->addMenu(tr("&Mouse Mode"));
  mode->setObjectName(QStringLiteral("MouseModeMenu"));
  auto* group = new QActionGroup(this);
  const char* captions[] = {"&Zoom", "&Pan", "&Measure"};
  for (int m = 0; m < 3; ++m) {
    QAction* a = NewAction(mode, QStringLiteral("MapMode%1").arg(m), tr(captions[m]));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, m] { MapModeCommand(m); });
  }
  QAction* next = NewAction(nullptr, QStringLiteral("ActionStdMapMode"), tr("Mouse Mode"), QKeySequence(Qt::Key_F4));
  connect(next, &QAction::triggered, this, [this] { MapModeCommand(-2); });
  QAction* back = NewAction(nullptr, QStringLiteral("ActionStdMapModeBack"), tr("Previous Mouse Mode"),
                            QKeySequence(Qt::SHIFT | Qt::Key_F4));
  connect(back, &QAction::triggered, this, [this] { MapModeCommand(-1); });
  FToolbars[tbStandard]->addAction(next);
  UpdateMapModeActions();

  QMenu* newMenu = new QMenu(tr("&New"), file);
  newMenu->setObjectName(QStringLiteral("NewMenu"));
  file->insertMenu(file->actions().value(0), newMenu);
  Commands().WpTask->AddNewFileCommand(newMenu);
}

// --- New waypoint and task file

// --- The Waypoints menu

// --- Weather manager

void TMainForm::WeatherManagerCommand(int provider) {
  if (PendingWeatherAlert) PendingWeatherAlert->CloseAlert();
  if (provider < 0) provider = FSettings.WxConfig.Provider == 1 ? 1 : 0;
  if (Dialogs.WeatherManager) Dialogs.WeatherManager(provider);
}
