/*
 * Builds the weather manager's environment for the running program and keeps the cloud sign-in,
 * with the account holder's name and id, in the settings store. The hooks reach the library's
 * weather container and extractor, the system clocks, the downloader's verdict, the main window's
 * message queue, the log and the archive prompt. The night-layer helpers turn web-mercator tile
 * numbers into radian bounds for the manager's night questions.
 */
#include "services/program_weather.h"

#include <QPointer>
#include <QThread>
#include <cmath>

#include "binding/weather.h"
#include "core/app_paths.h"
#include "core/cloud_sign_in.h"
#include "core/data_package_worker.h"
#include "core/log_writer.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "mapdata/tile_container.h"

namespace {
// Beside the remembered sign-in.
const QString kHolderGroup = QStringLiteral("Cloud");
}  // namespace

QString RememberedHolderName(QSettings& store) {
  // Read from "Cloud/HolderName"; an absent key gives an empty text.
  return store.value(kHolderGroup + QStringLiteral("/HolderName")).toString();
}

TWxSignIn RememberedWeatherSignIn(QSettings& store) {
  const TCloudSignIn signIn = ReadCloudSignIn(store);
  return TWxSignIn{signIn.Email, signIn.Password};
}

void RememberWeatherSignIn(QSettings& store, const TWxSignIn& signIn, const QString& holder, const QString& accountId) {
  store.beginGroup(kHolderGroup);
  store.setValue(QStringLiteral("HolderName"), holder);
  store.setValue(QStringLiteral("AccountId"), accountId);
  // The group is closed before the sign-in is written, so WriteCloudSignIn starts from the store's
  // top level.
  store.endGroup();
  WriteCloudSignIn(store, TCloudSignIn{signIn.Email, signIn.Password});
}

TTopMeteoEnv ProgramWeatherEnv(TSettingValues& settings, QSettings& store, QObject* mainWindow, bool online) {
  TTopMeteoEnv env;
  env.Backend = MakeWxContainerBackend(std::make_unique<TCWxContainer>());
  env.Extractor = MakeLibraryExtractor();
  env.UtcNow = [] { return NowUtcSerial(); };
  env.LocalNow = [] { return NowSerial(); };
  env.Sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  // The data-package downloader's verdict on its first package: 0 until it
  // tried one, 2 when it got through, 1 otherwise.
  env.InternetStatus = [] { return int(AutomaticDownloadState()); };
  // The guarded pointer drops a message posted after the main window is gone, so no freed object
  // is reached.
  env.Post = [window = QPointer<QObject>(mainWindow)](int message, intptr_t w, intptr_t l) {
    if (QObject* target = window.data()) PostMainMessage(target, static_cast<TMainMessage>(message), w, l);
  };
  env.Log = [](const QString& line) { WriteLog(QStringLiteral("wx.log"), line); };
  env.Settings = &settings;
  env.Store = &store;
  env.DbPath = GetWxDbPath();
  env.ChooseArchive = [](const QStringList& names) {
    return PromptInputCombo(QObject::tr("Archived weather"), QObject::tr("Choose an archived weather database"), names);
  };
  env.NewCloudAccount = [] { return NewLibraryCloudAccount(); };
  // The cloud panel's remembered sign-in (main thread: the manager asks by a synchronised call).
  env.RememberedSignIn = [&store] { return RememberedWeatherSignIn(store); };
  env.RememberSignIn = [&store](const TWxSignIn& signIn, const QString& holder, const QString& accountId) {
    RememberWeatherSignIn(store, signIn, holder, accountId);
  };
  env.StartThreads = online;
  return env;
}

namespace {

// Tile edges in radians: at zoom 1, x = 1 gives 1/2 · 2π − π = 0, the prime meridian; y = 0 gives
// atan(sinh π), the northern edge near 85.05°.
double TileLonRad(int64_t x, int64_t z) { return double(x) / double(int64_t(1) << z) * 2 * M_PI - M_PI; }
double TileLatRad(int64_t y, int64_t z) {
  return std::atan(std::sinh(M_PI * (1 - 2 * double(y) / double(int64_t(1) << z))));
}

}  // namespace

void AttachNightLayer(TTileContainer& tiles, const TTopMeteo* wx) {
  if (!wx) {
    tiles.OnNightTileNeeded = nullptr;
    tiles.OnNightCoordAlpha = nullptr;
    return;
  }
  // A tile is asked by its corners: x, y is the north-west one and x + 1, y + 1 the south-east
  // one.
  tiles.OnNightTileNeeded = [wx](int64_t x, int64_t y, int64_t z, QImage&) {
    return wx->NightTileNeeded(TileLonRad(x, z), TileLatRad(y, z), TileLonRad(x + 1, z), TileLatRad(y + 1, z));
  };
  tiles.OnNightCoordAlpha = [wx](double lon, double lat) { return wx->NightCoordAlpha(lon, lat); };
}
