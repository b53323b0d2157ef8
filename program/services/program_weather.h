// The program's weather manager over the cloud library's weather container,
// the user's settings and the main window: messages are posted to it, the
// archive choice goes through the prompt, lines go to "wx.log".
#pragma once

#include <QObject>
#include <QSettings>
#include <memory>

#include "services/top_meteo.h"

class TSettingValues;
class TTileContainer;

// online: start the hourly refresh and the start-up downloads (never in
// tests, which reach no real host). The cloud-account hooks of the
// environment stay empty for the caller to fill.
TTopMeteoEnv ProgramWeatherEnv(TSettingValues& settings, QSettings& store, QObject* mainWindow, bool online);

// The account holder's name remembered with the cloud sign-in after a
// successful weather link or refresh; empty when none.
QString RememberedHolderName(QSettings& store);
// The remembered cloud sign-in; and remembering it with the holder's name and account id.
TWxSignIn RememberedWeatherSignIn(QSettings& store);
void RememberWeatherSignIn(QSettings& store, const TWxSignIn& signIn, const QString& holder, const QString& accountId);

// The night layer's questions of the tile container go to the manager
// (tile bounds from the web-mercator tile numbers); null detaches them.
void AttachNightLayer(TTileContainer& tiles, const TTopMeteo* wx);
