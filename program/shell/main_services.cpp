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
// One row of the language table: the code stored for the language and the name shown for it.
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
  // Matches the code ignoring case, so "DE" and "de" give the same name.
  for (const TLanguage& l : kLanguages)
    if (code.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0) return QString::fromUtf8(l.Name);
  // An unknown or empty code gives the translated default entry.
  return tr("<Default>");
}

// Reverse of LanguageName: finds the row whose shown name matches, ignoring case, and returns its
// code, or an empty string.
QString TMainForm::LanguageCode(const QString& name) {
  for (const TLanguage& l : kLanguages)
    if (name.compare(QString::fromUtf8(l.Name), Qt::CaseInsensitive) == 0) return QString::fromLatin1(l.Code);
  return {};
}

// Gives the code's 1-based menu position, e.g. "de" is the third row and gives 3; 0 means no row
// matched.
int TMainForm::LanguageIndex(const QString& code) {
  for (size_t i = 0; i < kLanguages.size(); ++i)
    if (code.compare(QLatin1String(kLanguages[i].Code), Qt::CaseInsensitive) == 0) return static_cast<int>(i) + 1;
  return 0;
}

QString TMainForm::LanguageCodeByIndex(int index) {
  // Positions outside 1..20, including the 0 LanguageIndex gives for no match, return an empty
  // code.
  if (index < 1 || index > static_cast<int>(kLanguages.size())) return {};
  return QString::fromLatin1(kLanguages[static_cast<size_t>(index - 1)].Code);
}

// --- NMEA output

// --- Reload timer

// --- Map mouse mode

// --- New waypoint and task file

// --- The Waypoints menu

// --- Weather manager

void TMainForm::WeatherManagerCommand(int provider) {
  // An alert still waiting for the user is closed before the manager opens.
  if (PendingWeatherAlert) PendingWeatherAlert->CloseAlert();
  // A negative provider takes the configured one: 1 only when the setting is 1, otherwise 0.
  if (provider < 0) provider = FSettings.WxConfig.Provider == 1 ? 1 : 0;
  // Nothing opens when no dialog callback is installed.
  if (Dialogs.WeatherManager) Dialogs.WeatherManager(provider);
}
