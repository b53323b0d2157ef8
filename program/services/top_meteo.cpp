/*
 * Runs the weather manager: downloads, extraction, storage and computation of forecasts through a
 * backend, on worker jobs. Spawn counts each job under FMutex, and Stop sets the closing flag and
 * waits until the count is zero. Jobs reach the main thread through Sync. Create loads the
 * database and starts the closest-area check and HourlyRefresh. Each new hour, HourlyRefresh
 * chains DoRefresh and DoLoad through continuations; StartLoad fetches regions and spawns
 * LoadThread, which downloads areas day by day. On-demand products wait for a per-kind slot, and
 * every settings-store access also takes FMutex.
 */
#include "services/top_meteo.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <typeinfo>

#include "binding/host_progress.h"
#include "core/cthread.h"
#include "core/http_utils.h"
#include "core/main_messages.h"
#include "core/scrambler.h"
#include "core/setting.h"

namespace {

// The values fill the format's %s marks in order, through FillS.
QString Fmt(const char* format, std::initializer_list<QString> values) {
  return FillS(QString::fromLatin1(format), QStringList(values));
}
QString N(int64_t v) { return QString::number(v); }
QString TrueFalse(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString TimeText(double serial) {
  return SerialToDateTime(serial, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
int MinuteOf(double serial) { return SerialToDateTime(serial, Qt::UTC).time().minute(); }
// Hours since the serial day count's origin: serial 45000.5 gives 1 080 012, so two times share an
// index only within the same clock hour.
int HourIndex(double serial) { return static_cast<int>(std::floor(serial * 24)); }

const QString kSettingsGroup = QStringLiteral("Settings");

// The names of the on-demand kinds in log lines and their messages.
struct TProductNames {
  const char* Func;     // StartDownloadWind
  const char* Noun;     // wind
  const char* Selector; // wind= in ENTER/EXIT, empty for none
  const char* WaitLine;
  const char* Complete;
  int Message;
};
// The row is picked by the kind's integer value; the rows are wind, pfd and plan data, in that
// order.
const TProductNames& NamesOf(TWxProduct kind) {
  static const TProductNames kNames[] = {
      {"StartDownloadWind", "wind", "wind", "StartDownloadWind waited %sms for previous wind thread",
       "Complete wind on demand (%s)", UM_WINDPROGRESS},
      {"StartDownloadPfd", "pfd", "pfd", "StartDownloadPfd waited %sms for previous pfd thread",
       "Complete pfd on demand (%s)", UM_PFDPROGRESS},
      {"StartDownloadPlanData", "plan data", "", "StartDownloadPlanData waited %sms for previous thread",
       "Complete plan data demand (%s)", UM_PLANDATAPROGRESS},
  };
  return kNames[static_cast<int>(kind)];
}

}  // namespace

// One load: provider, record, area flags (continents 0..3), continuation.
struct TWxLoad {
  int Provider = 0;
  TTopMeteoQuery Query;
  // One flag per continent. DefineRegions sets them, or a provider 1 load sets all at once;
  // LoadThread reads them.
  std::vector<bool> Flags = std::vector<bool>(4, false);
  // Run at the end of the load, on the worker thread.
  TTopMeteo::TContinuation Next;
};

// Packs the progress into one word: percent in bits 0–7, area from bit 8, day from bit 16, step
// index from bit 24 and step count from bit 28. Example: done 50 of 200 is 25 %, and area 3, day
// 2, step 1 of 4 gives 25 + 768 + 131072 + 16777216 + 1073741824 = 1090650905, with LParam 4 or
// −4.
TWxProgressParams WeatherProgressParams(int64_t done, int64_t total, int area, int day, int stepIndex, int stepCount,
                                        bool showStatus) noexcept {
  int percent = 0;
  int64_t code = 0;
  if (total > 0) {
    // The & 0xFF keeps the percent within its byte, so it cannot spill into the area bits.
    percent = static_cast<int>(done * 100 / total) & 0xFF;
    code = 4;
  } else {
    percent = static_cast<int>(done & 0xFF);
    // Without a known total, the low byte of done is shown as is, and the negated total becomes
    // the code.
    code = -total;
  }
  TWxProgressParams p;
  p.WParam = intptr_t(percent) + intptr_t(area) * 256 + intptr_t(day) * 65536 + intptr_t(stepIndex) * (intptr_t(1) << 24) +
             intptr_t(stepCount) * (intptr_t(1) << 28);
  // The sign of the code tells whether the status line is to be shown.
  p.LParam = static_cast<intptr_t>(showStatus ? code : -code);
  return p;
}

// Same percent byte and area byte as above, with the selector from bit 16; LParam is −4 when a
// total is known, and the raw total otherwise.
TWxProgressParams ProductProgressParams(int64_t done, int64_t total, int area, int selector) noexcept {
  TWxProgressParams p;
  int percent = 0;
  if (total > 0) {
    percent = static_cast<int>(done * 100 / total) & 0xFF;
    p.LParam = -4;
  } else {
    percent = static_cast<int>(done & 0xFF);
    p.LParam = static_cast<intptr_t>(total);
  }
  p.WParam = intptr_t(percent) + intptr_t(area & 0xFF) * 256 + intptr_t(selector) * 65536;
  return p;
}

TTopMeteo::TTopMeteo(TTopMeteoEnv env) : FEnv(std::move(env)) {}

// Stop waits for every counted job, so no job outlives the manager.
TTopMeteo::~TTopMeteo() { Stop(); }

void TTopMeteo::Log(const QString& line) const {
  if (FEnv.Log) FEnv.Log(line);
}
void TTopMeteo::Post(int message, intptr_t w, intptr_t l) const {
  if (FEnv.Post) FEnv.Post(message, w, l);
}
void TTopMeteo::Sync(const std::function<void()>& call) const {
  if (FEnv.Sync) {
    FEnv.Sync(call);
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  // With no application, or already on the main thread, the call runs here, since waiting for a
  // queued call on one's own thread would never end.
  if (!app || QThread::currentThread() == app->thread()) {
    call();
    return;
  }
  // Queued to the main thread; given up once closing starts, so Stop() on the
  // main thread never waits for a worker that waits for the main thread.
  struct TState {
    std::mutex M;
    std::condition_variable Cv;
    bool Done = false, Abandoned = false;
  };
  auto state = std::make_shared<TState>();
  QMetaObject::invokeMethod(
      app,
      [state, &call] {
        std::lock_guard<std::mutex> lock(state->M);
        if (state->Abandoned) return;
        call();
        state->Done = true;
        state->Cv.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(state->M);
  while (!state->Done) {
    if (Closing()) {
      state->Abandoned = true;
      return;
    }
    // Polled every 50 ms, so closing is noticed even when the main thread never runs the queued
    // call.
    state->Cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}
void TTopMeteo::Sleep(int ms) const {
  if (FEnv.Sleep) FEnv.Sleep(ms);
}

bool TTopMeteo::Closing() const noexcept { return FClosing.load() || ApplicationClosing(); }

bool TTopMeteo::Spawn(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FClosing.load()) return false;
    // Counted under the lock Stop waits on, before the thread exists, so Stop sees the job even if
    // it has not started yet; once closing, nothing more is counted or started.
    ++FThreads;
  }
  TCThread* thread = TCThread::CreateAnonymousThread([this, job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      Log(QStringLiteral("Weather job EXCEPTION msg=") + QString::fromUtf8(e.what()));
    }
    // Notified under the lock: Stop() cannot return (and free us) before this ends.
    std::lock_guard<std::mutex> lock(FMutex);
    --FThreads;
    FThreadsDone.notify_all();
  });
  thread->start();
  return true;
}

// Closing is set first, so Spawn refuses new jobs during the wait, and running jobs see Closing()
// and end their loops.
void TTopMeteo::Stop() {
  FClosing.store(true);
  std::unique_lock<std::mutex> lock(FMutex);
  FThreadsDone.wait(lock, [this] { return FThreads == 0; });
}

// --- Clock and areas

double TTopMeteo::UtcNow() const {
  // In archive mode the clock stays at the archive's first date.
  if (IsArchiveMode()) return FArchiveUtc;
  return FEnv.UtcNow ? FEnv.UtcNow() : NowUtcSerial();
}

double TTopMeteo::LocalNow() const {
  if (IsArchiveMode()) return FArchiveLocal;
  return FEnv.LocalNow ? FEnv.LocalNow() : NowSerial();
}

bool TTopMeteo::IsArchiveMode() const noexcept { return FArchiveUtc != kWxNone || FArchiveLocal != kWxNone; }

bool TTopMeteo::IsAreaEnabled(int area) const {
  // Closing, a missing backend or missing settings give false; ContinentOfArea maps the area to
  // one of the four continent switches.
  if (Closing() || !FEnv.Backend || !FEnv.Settings) return false;
  switch (ContinentOfArea(area)) {
    case 0: return FEnv.Settings->WxEurope;
    case 1: return FEnv.Settings->WxAfrica;
    case 2: return FEnv.Settings->WxAmerica;
    case 3: return FEnv.Settings->WxAustralia;
    default: return false;
  }
}

int TTopMeteo::WxConfigHour() const { return FEnv.Settings ? FEnv.Settings->WxConfig.GetHour() : 0; }

// --- Creation

void TTopMeteo::Create() {
  // Sets the backend's proxy and tile sizes and picks the database, possibly an archived one. It
  // then loads it and, when threads are allowed, starts the closest-area check and the hourly
  // refresh.
  IWxBackend& c = *FEnv.Backend;
  QString address, port, user, password;
  if (GetProxySettings(address, port, user, password)) {
    bool ok = false;
    const int portNumber = port.toInt(&ok);
    // A port that is not a number becomes 0.
    c.SetProxyData(address, ok ? portNumber : 0, user, password);
  }
  if (FEnv.Settings) c.SetItemsPerTile(FEnv.Settings->WxIptWind, FEnv.Settings->WxIptHeight, FEnv.Settings->WxPpt);

  QString db = FEnv.DbPath;
  const QDir folder = QFileInfo(db).absoluteDir();
  const QStringList archived = folder.entryList({QStringLiteral("WX.archived.*.db")}, QDir::Files, QDir::Name);
  if (!archived.isEmpty() && FEnv.ChooseArchive) {
    const QString chosen = FEnv.ChooseArchive(archived);
    // Only a listed name: the answer never leads out of the folder.
    if (archived.contains(chosen)) {
      db = folder.filePath(chosen);
      double first = 0, last = 0;
      if (c.GetMinMaxDate(db, first, last) && first != kWxNone) {
        // The offset between the live local and UTC clocks, rounded to whole hours: 0.0834 day is
        // 2.0016 h, giving 2/24 day. It is taken before FArchiveUtc is set, while both clocks are
        // still live.
        const double offsetDays = LocalNow() - UtcNow();
        FArchiveUtc = first;
        FArchiveLocal = first + std::round(offsetDays * 24) / 24.0;
      }
    }
  }
  Log(QStringLiteral("::: WX :::"));
  Log(Fmt("Proxy: addr=%s port=%s user=%s", {address, port, user}));
  Log(Fmt("WX db path: %s", {db}));
  if (IsArchiveMode()) Log(Fmt("Debug mode: UTC=%s", {TimeText(FArchiveUtc)}));
  // A blank database is created only when none exists at the path.
  if (!QFileInfo::exists(db) && c.CreateBlankDatabase(db)) Log(QStringLiteral("Blank database created"));
  c.SetNow(UtcNow(), LocalNow());
  Log(Fmt("System UTC time: %s", {TimeText(c.Now())}));
  // A database that fails to load is deleted with its journal and replaced by a blank one, which
  // is loaded again.
  if (!c.LoadFromFile(db)) {
    Log(QStringLiteral("Loading took too long"));
    Log(QStringLiteral("Weather database possibly corrupted"));
    QFile::remove(db);
    QFile::remove(db + QStringLiteral("-journal"));
    if (c.CreateBlankDatabase(db) && !c.LoadFromFile(db)) Log(QStringLiteral("Weather database reload failed"));
  }
  TWxCallError error;
  if (FEnv.StartThreads && !c.DownloadRegions(1, error)) Log(Fmt("Error downloading regions (%s)", {N(error.Code)}));
  // Provider 0 is logged for areas 0–2, every other provider for areas 0–13.
  for (int provider = 0; provider < kWxProviders; ++provider)
    for (int area = 0; area <= (provider == 0 ? 2 : 13); ++area)
      Log(QStringLiteral("Load status for area %1: %2,%3,%4,%5")
              .arg(area)
              .arg(c.Status(provider, area, 0))
              .arg(c.Status(provider, area, 1))
              .arg(c.Status(provider, area, 2))
              .arg(c.Status(provider, area, 3)));
  // Without threads, as in tests, nothing is started.
  if (!FEnv.StartThreads) return;
  int closest = 0;
  // A closest area checked within the last day is kept; otherwise a job asks the backend and
  // writes the answer back on the main thread.
  if (!ReadClosestArea(c.Now(), closest))
    Spawn([this] {
      int area = 0;
      if (FEnv.Backend->GetClosestArea(area)) {
        const double now = FEnv.Backend->Now();
        Sync([this, area, now] { WriteClosestArea(area, now); });
      }
    });
  Spawn([this] { HourlyRefresh(); });
}

// --- Regions, closest area, access records

bool TTopMeteo::SaveRegions(const QString& text) {
  // The store is reached by jobs and by the main thread, so every access takes FMutex.
  if (!FEnv.Store) return false;
  std::lock_guard<std::mutex> lock(FMutex);
  FEnv.Store->setValue(kSettingsGroup + QStringLiteral("/Regions"), text);
  // Written to disk at once; the store's status after the sync gives the result.
  FEnv.Store->sync();
  return FEnv.Store->status() == QSettings::NoError;
}

bool TTopMeteo::LoadRegions(QString& text) const {
  if (!FEnv.Store) return false;
  std::lock_guard<std::mutex> lock(FMutex);
  const QString key = kSettingsGroup + QStringLiteral("/Regions");
  // An absent key leaves text unchanged and returns false.
  if (!FEnv.Store->contains(key)) return false;
  text = FEnv.Store->value(key).toString();
  return true;
}

// Replaces the backend's regions with the provider 0 regions that map to areas 0–2, then adds the
// user's areas to flags.
void TTopMeteo::DefineRegions(const TTopMeteoQuery& query, std::vector<bool>& flags, const QString& regionsText) {
  IWxBackend& c = *FEnv.Backend;
  c.ClearRegions();
  const std::vector<TTopMeteoRegion> regions = ParseRegions(regionsText);
  for (const TTopMeteoRegion& r : regions) {
    const int area = AreaOfRegionKey(r.Id);
    if (area >= 0 && area <= 2) c.AddRegion(0, area, r.LatTop, r.LonLeft, r.LatBottom, r.LonRight);
  }
  const std::vector<bool> user = UserAreaFlags(0, query, regionsText);
  // Flags are only set here, never cleared: an area already flagged stays flagged.
  for (size_t area = 0; area < flags.size() && area < user.size(); ++area)
    if (user[area]) flags[area] = true;
}

bool TTopMeteo::ReadClosestArea(double now, int& area) const {
  if (!FEnv.Store) return false;
  std::lock_guard<std::mutex> lock(FMutex);
  const QString a = kSettingsGroup + QStringLiteral("/ClosestArea");
  const QString t = kSettingsGroup + QStringLiteral("/ClosestAreaChecked");
  if (!FEnv.Store->contains(a) || !FEnv.Store->contains(t)) return false;
  area = FEnv.Store->value(a).toInt();
  // area is filled even when the check is stale; true only when it was checked less than one day
  // before now. Example: checked at 45000.2 and now 45001.1 gives 0.9, still fresh.
  return now - FEnv.Store->value(t).toDouble() < 1.0;
}

void TTopMeteo::WriteClosestArea(int area, double time) {
  if (!FEnv.Store) return;
  std::lock_guard<std::mutex> lock(FMutex);
  FEnv.Store->setValue(kSettingsGroup + QStringLiteral("/ClosestArea"), area);
  FEnv.Store->setValue(kSettingsGroup + QStringLiteral("/ClosestAreaChecked"), time);
}

TTopMeteoQuery TTopMeteo::GetQuery(int provider) const {
  TTopMeteoQuery q;
  if (!FEnv.Store || provider < 0 || provider >= kWxProviders) return q;
  std::lock_guard<std::mutex> lock(FMutex);
  QSettings& s = *FEnv.Store;
  s.beginGroup(QStringLiteral("WeatherAccess%1").arg(provider));
  // A provider without a stored Status keeps the default record.
  if (s.contains(QStringLiteral("Status"))) {
    q.Username = s.value(QStringLiteral("Username")).toString();
    q.Status = s.value(QStringLiteral("Status")).toInt();
    q.UserRegions = s.value(QStringLiteral("UserRegions"), q.UserRegions).toString();
    q.LastUpdated = s.value(QStringLiteral("LastUpdated")).toDouble();
    q.Passwords = QString::fromUtf8(
        DecryptStr(s.value(QStringLiteral("Passwords")).toByteArray(), TScramblerKeyUse::StoredPassword));
    // An empty decrypted value is replaced by a pair of double-quote characters.
    if (q.Passwords.isEmpty()) q.Passwords = QStringLiteral("\"\"");
    q.RootUri = s.value(QStringLiteral("RootUri")).toString();
    q.LastError = s.value(QStringLiteral("LastError")).toString();
  }
  s.endGroup();
  return q;
}

// Every field is written, with the passwords scrambled; the store is not synced here.
void TTopMeteo::StoreQuery(int provider, const TTopMeteoQuery& q) {
  if (!FEnv.Store || provider < 0 || provider >= kWxProviders) return;
  std::lock_guard<std::mutex> lock(FMutex);
  QSettings& s = *FEnv.Store;
  s.beginGroup(QStringLiteral("WeatherAccess%1").arg(provider));
  s.setValue(QStringLiteral("Username"), q.Username);
  s.setValue(QStringLiteral("Status"), q.Status);
  s.setValue(QStringLiteral("UserRegions"), q.UserRegions);
  s.setValue(QStringLiteral("LastUpdated"), q.LastUpdated);
  // Archive passwords are secrets: kept scrambled like the other stored passwords.
  s.setValue(QStringLiteral("Passwords"), EncryptStr(q.Passwords.toUtf8(), TScramblerKeyUse::StoredPassword));
  s.setValue(QStringLiteral("RootUri"), q.RootUri);
  s.setValue(QStringLiteral("LastError"), q.LastError);
  s.endGroup();
}

// Only reaches the backend; the stored record is not changed.
void TTopMeteo::ApplyQuery(const TTopMeteoQuery& query, int provider) {
  if (FEnv.Backend) FEnv.Backend->SetQuery(provider, query);
}

// --- Hourly refresh

bool TTopMeteo::HourAdvanced() {
  const double candidate = LocalNow();
  const int last = FLastHourIndex.load();
  // Nothing happens until the local clock has entered a later hour than the last one handled.
  if (last != kWxNone && HourIndex(candidate) <= last) return false;
  IWxBackend& c = *FEnv.Backend;
  double utc = FArchiveUtc;
  if (!IsArchiveMode()) {
    TWxCallError error;
    bool ok = false;
    try {
      ok = c.DownloadServerUTCTime(utc, error);
    } catch (const std::exception& e) {
      Log(QStringLiteral("DownloadServerUTCTime EXCEPTION | class=%1 | msg=%2 | code=%3")
              .arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()))
              .arg(error.Code));
    }
    // A failed time fetch leaves the hour index unset, so the next pass, five minutes later, tries
    // again.
    if (!ok) {
      Log(Fmt("Error while downloading time stamp from server (%s)", {N(error.Code)}));
      return false;
    }
  }
  // After the first pass, the server's and the PC's minutes must lie less than 20 apart. Only
  // minutes are compared: server 10:59 and PC 11:01 differ by |59 − 1| = 58, so the hour is
  // handled on a later pass.
  if (!FFirstPass && std::abs(MinuteOf(utc) - MinuteOf(candidate)) >= 20) {
    Log(Fmt("Server and pc time not in same hour yet (server: %s, pc: %s)", {TimeText(utc), TimeText(candidate)}));
    return false;
  }
  FLastHourIndex.store(HourIndex(candidate));
  c.SetNow(utc, candidate);
  Log(QStringLiteral("Hour changed, refreshing weather"));
  // Hours count from now: one step back keeps the shown clock time. The
  // configuration is the main thread's (the weather panel edits it).
  Sync([this] {
    if (!FEnv.Settings) return;
    TCWxConfig& cfg = FEnv.Settings->WxConfig;
    if (cfg.GetPlanHour() > 0) cfg.SetPlanHour(cfg.GetPlanHour() - 1);
    if (cfg.GetPfdHour() > 0) cfg.SetPfdHour(cfg.GetPfdHour() - 1);
    if (cfg.GetHour() > 0) cfg.SetHour(cfg.GetHour() - 1);
  });
  Log(Fmt("Server UTC time: %s", {TimeText(c.Now())}));
  Post(UM_WEATHERREFRESH);
  Post(UM_REFRESHMAPS);
  const int provider = FEnv.Settings ? FEnv.Settings->WxConfig.GetProvider() : 0;
  const int other = OtherProvider(provider);
  // The first pass loads the configured provider, then the other. Later passes refresh each
  // provider's link before loading it; a refresh that ends with a status other than 0 does not run
  // its continuation, so the chain stops there.
  if (FFirstPass) {
    FFirstPass = false;
    DoLoad(provider, [this, other] { DoLoad(other, {}); });
  } else {
    DoRefresh(
        provider,
        [this, provider, other] {
          DoLoad(provider, [this, other] { DoRefresh(other, [this, other] { DoLoad(other, {}); }, false); });
        },
        false);
  }
  return true;
}

void TTopMeteo::HourlyRefresh() {
  // Without an InternetStatus hook the status is taken as 2, which skips the wait loop that calls
  // the hook.
  int status = FEnv.InternetStatus ? FEnv.InternetStatus() : 2;
  int waited = 0;
  while (status == 0 && !Closing()) {
    Sleep(500);
    waited += 500;
    status = FEnv.InternetStatus();
  }
  if (waited > 0) Log(Fmt("Waited %sms for internet connection status", {N(waited)}));
  Log(Fmt("Internet connection status: %s", {N(status)}));
  const int provider = FEnv.Settings ? FEnv.Settings->WxConfig.GetProvider() : 0;
  // Any status but 2 loads both providers once from what is stored, and the thread then ends.
  if (status != 2) {
    // Reported once: no hourly refresh follows in this run.
    Log(QStringLiteral("No internet connection available"));
    DoLoad(provider, [this, provider] { DoLoad(OtherProvider(provider), {}); });
    return;
  }
  while (!Closing()) {
    HourAdvanced();
    // Five minutes between passes, slept in 2 s steps, so Stop waits at most about 2 s for this
    // thread.
    for (int slept = 0; slept < 300000 && !Closing(); slept += 2000) Sleep(2000);
  }
}

// --- Loads

std::vector<int> TTopMeteo::BuildMinimumProductSet(int provider, int mode) const {
  // Mode 1 keeps only the base fields, plus the single-hour pfd field when the backend names one;
  // other modes add the rest, and provider 1 adds four more.
  std::vector<int> set = {0, 1, 12};
  int single = 0;
  if (FEnv.Settings && FEnv.Backend->SingleHourPfdField(FEnv.Settings->WxConfig.GetPfdType(), single))
    set.push_back(single);
  if (mode == 1) return set;
  for (int f : {13, 14, 15, 16, 2, 4, 6, 8, 10, 3, 5, 7, 9, 11}) set.push_back(f);
  if (provider == 1)
    for (int f : {23, 24, 25, 26}) set.push_back(f);
  return set;
}

void TTopMeteo::DoLoad(int provider, TContinuation next) {
  // Without a backend the continuation still runs, so a chain of loads goes on.
  if (!FEnv.Backend) {
    if (next) next();
    return;
  }
  // Missing settings count as mode 1.
  FEnv.Backend->SetMinimumProductSet(BuildMinimumProductSet(provider, FEnv.Settings ? FEnv.Settings->WxAutoDownload : 1));
  const TTopMeteoQuery query = GetQuery(provider);
  Log(Fmt("Starting load for %s", {WeatherProviderName(provider)}));
  StartLoad(provider, query, std::move(next));
}

// Runs on the calling job's thread: the region downloads happen here, while the status checks and
// downloads run on a new job. While closing, nothing is done and the continuation is dropped.
void TTopMeteo::StartLoad(int provider, const TTopMeteoQuery& query, TContinuation next) {
  if (Closing() || !FEnv.Backend) return;
  QElapsedTimer clock;
  clock.start();
  IWxBackend& c = *FEnv.Backend;
  if (IsArchiveMode()) c.DisableUpdate();
  ApplyQuery(query, provider);
  Log(Fmt("TopMeteo username: %s, status: %s, areas: %s", {query.Username, N(query.Status), query.UserRegions}));
  auto load = std::make_shared<TWxLoad>();
  load->Provider = provider;
  load->Query = query;
  load->Next = std::move(next);
  for (int p = 0; p < kWxProviders; ++p) {
    TWxCallError error;
    if (!c.DownloadRegions(p, error)) {
      Log(Fmt("Error downloading regions (%s)", {N(error.Code)}));
      continue;
    }
    Log(QStringLiteral("Regions downloaded"));
    // Provider 0's regions are stored, read back and turned into area flags. For a provider 1
    // load, the regions of any other provider coming in set all four continents instead.
    if (p == 0) {
      SaveRegions(c.RegionsText());
      QString text;
      LoadRegions(text);
      DefineRegions(GetQuery(0), load->Flags, text);
    } else if (provider == 1) {
      load->Flags.assign(4, true);
    }
  }
  Log(Fmt("StartLoad regions done [%sms]", {N(clock.elapsed())}));
  Spawn([this, load] { LoadThread(load); });
}

void TTopMeteo::LoadThread(std::shared_ptr<TWxLoad> load) {
  if (Closing()) return;
  IWxBackend& c = *FEnv.Backend;
  QElapsedTimer clock;
  clock.start();
  for (int p = 0; p < kWxProviders; ++p) {
    TWxCallError error;
    if (c.DownloadUpdates(p, error))
      Log(Fmt("Update dates downloaded for %s [%sms]", {WeatherProviderName(p), N(clock.elapsed())}));
    else
      Log(Fmt("Error downloading update dates %s (%s)", {WeatherProviderName(p), N(error.Code)}));
  }
  bool needLoad = false, hasData = false;
  c.RefreshStatus();
  const int provider = load->Provider;
  // Only areas 0–2 are checked: a day 1–3 status of 2–5 means a load is needed, and one of 0–3
  // means some data is there.
  for (int area = 0; area <= 2; ++area) {
    if (!load->Flags[area]) continue;
    Log(Fmt("Need region: %s", {N(area)}));
    if (FEnv.RefreshUserData) FEnv.RefreshUserData();
    for (int day = 1; day <= 3; ++day) {
      const int s = c.Status(provider, area, day);
      if (s >= 2 && s <= 5) needLoad = true;
      if (s >= 0 && s <= 3) hasData = true;
    }
    Log(QStringLiteral("Load status: %1,%2,%3,%4")
            .arg(c.Status(provider, area, 0))
            .arg(c.Status(provider, area, 1))
            .arg(c.Status(provider, area, 2))
            .arg(c.Status(provider, area, 3)));
  }
  const int mode = FEnv.Settings ? FEnv.Settings->WxAutoDownload : 1;
  // Used inside the Sync calls below, so it calls the hook directly instead of through the member,
  // which would Sync again.
  auto refreshHome = [this](const QList<int>& days, bool removeFirst) {
    if (!Closing() && FEnv.RefreshHomeForecast) FEnv.RefreshHomeForecast(days, removeFirst);
  };
  // With nothing to load, or with automatic download not in mode 0, no download runs; mode 2 only
  // announces that weather is available.
  if (!needLoad || mode != 0) {
    if (needLoad && mode == 2) Post(UM_WEATHERAVAILABLE);
    if (hasData) RefreshHomeForecast({1, 2, 3}, true);
    // The continuation runs here, not on the main thread: it may start network work.
    if (load->Next) load->Next();
    // The refresh messages follow only when nothing was needed.
    if (!needLoad) {
      Post(UM_WEATHERREFRESH);
      Post(UM_REFRESHMAPS);
    }
    return;
  }
  Log(QStringLiteral("Parallel download: 1"));
  int first = 0;
  if (!ReadClosestArea(c.Now(), first)) first = 0;
  // Day 1 of the closest area comes first, with its progress on the status line, before any other
  // download.
  if (IsAreaEnabled(first) && first >= 0 && first <= 3 && load->Flags[first]) RunDownload(provider, first, 1, true, false);
  const int configured = FEnv.Settings ? FEnv.Settings->WxConfig.GetProvider() : 0;
  // The lambda captures by reference, which works because Sync returns only after the call or
  // after abandoning it. Today's home forecast is redone only when this load is for the configured
  // provider.
  Sync([&] {
    if (Closing() || provider != configured) return;
    Post(UM_WEATHERREFRESH);
    Post(UM_REFRESHMAPS);
    Log(QStringLiteral("Calculating tasks for today"));
    refreshHome({1}, true);
  });
  if (Closing()) return;
  // Each enabled and flagged continent then runs its three days side by side; RunAreaDownloads
  // returns when all three have ended.
  for (int area = 0; area <= 3; ++area) {
    if (!IsAreaEnabled(area) || !load->Flags[area]) continue;
    RunAreaDownloads(provider, area);
  }
  Sync([&] {
    if (Closing()) return;
    Log(QStringLiteral("Calculating tasks for tomorrow and the day after tomorrow"));
    // For the configured provider today was already done, so only days 2 and 3 are added; for the
    // other provider all three are redone.
    if (provider == configured)
      refreshHome({2, 3}, false);
    else
      refreshHome({1, 2, 3}, true);
    Log(QStringLiteral("Load completed"));
    Post(UM_WEATHERREFRESH);
    Post(UM_REFRESHMAPS);
  });
  // The continuation runs only after both main-thread steps, and not once closing has started.
  if (!Closing() && load->Next) load->Next();
}

// Each archive's password is the server's password followed by the archive's name. The first
// failing archive ends the whole call, and items of earlier archives stay in extracted.
bool TTopMeteo::ExtractProducts(const TWxBlobs& archives, const QString& password, TWxBlobs& extracted) {
  Log(Fmt("ExtractProducts: %s products, passLen=%s", {N(int64_t(archives.size())), N(password.size())}));
  if (!FEnv.Extractor || !FEnv.Extractor->Loaded()) {
    Log(QStringLiteral("ExtractProducts: 7zip not loaded!"));
    return false;
  }
  if (archives.empty()) return false;
  int64_t compressed = 0, uncompressed = 0;
  for (size_t i = 0; i < archives.size(); ++i) {
    const auto& [name, bytes] = archives[i];
    compressed += bytes.size();
    Log(Fmt("Extract product[%s]=%s archiveSize=%s", {N(int64_t(i)), name, N(bytes.size())}));
    TWxBlobs items;
    QString error;
    if (!FEnv.Extractor->Extract(bytes, password + name, items, error)) {
      Log(Fmt("Extract product[%s] failed: %s", {N(int64_t(i)), error}));
      return false;
    }
    for (auto& item : items) {
      uncompressed += item.second.size();
      extracted.push_back(std::move(item));
    }
  }
  // Sizes in whole KB by integer division: 1536 bytes are logged as 1.
  Log(Fmt("ExtractProducts done: compressed=%s KB uncompressed=%s KB streams=%s",
          {N(compressed / 1024), N(uncompressed / 1024), N(int64_t(extracted.size()))}));
  return true;
}

// Download, extraction, storage and daily computation of one sub-area and day; the clock restarts
// at each step, so each log line shows one step's time.
bool TTopMeteo::DownloadSubArea(int provider, int area, int day, THostProgress* progress) {
  IWxBackend& c = *FEnv.Backend;
  const QString at = N(area) + QStringLiteral(", ") + N(day);
  QElapsedTimer clock;
  clock.start();
  Log(Fmt("Downloading (%s)", {at}));
  TWxBlobs archives;
  QString password;
  TWxCallError error;
  if (!c.DownloadArea(provider, area, day, archives, password, error, progress)) {
    Log(Fmt("Download (%s) failed code=%s: %s", {at, N(error.Code), error.Text}));
    return false;
  }
  Log(Fmt("Extracting (%s) [download %sms]", {at, N(clock.restart())}));
  TWxBlobs products;
  if (!ExtractProducts(archives, password, products)) {
    Log(Fmt("Extract (%s) failed: %s", {at, QStringLiteral("no products")}));
    return false;
  }
  archives = TWxBlobs();  // not needed while the products are stored
  Log(Fmt("Saving (%s) [extract %sms]", {at, N(clock.restart())}));
  QString text;
  if (!c.SaveArea(products, provider, area, day, text, progress)) {
    Log(Fmt("Save (%s) failed: %s", {at, text}));
    return false;
  }
  Log(Fmt("Calculating (%s) [save %sms]", {at, N(clock.restart())}));
  if (!c.ComputeDailyArea(provider, area, day, text, progress)) {
    Log(Fmt("Compute (%s) failed: %s", {at, text}));
    return false;
  }
  Log(Fmt("Complete (%s) [compute %sms]", {at, N(clock.elapsed())}));
  return true;
}

bool TTopMeteo::RunDownload(int provider, int area, int day, bool showStatus, bool notify) {
  IWxBackend& c = *FEnv.Backend;
  // Timeouts are set per request by the library calls; nothing process-wide changes here.
  Log(Fmt("StartDownload area=%s day=%s provider=%s timeout=%s/%s",
          {N(area), N(day), WeatherProviderName(provider), N(900), N(30)}));
  bool result = true;
  try {
    // The area is worked through its child areas, one after the other.
    const std::vector<int> subAreas = ChildAreas(provider, area);
    const int count = static_cast<int>(subAreas.size());
    // Closing ends the loop early; the sub-areas left over are not marked as failed.
    for (int index = 0; index < count && !Closing(); ++index) {
      const int sub = subAreas[index];
      THostProgressFn progress([&](int64_t done, int64_t total) {
        const TWxProgressParams p = WeatherProgressParams(done, total, sub, day, index, count, showStatus);
        Post(UM_WEATHERPROGRESS, p.WParam, p.LParam);
        return true;
      });
      const int status = c.Status(provider, sub, day);
      bool ok = true;
      // Status 2 or 4 needs the whole download, 3 or 5 only the computation; any other status is
      // left alone and counts as success.
      if (status == 2 || status == 4) {
        ok = DownloadSubArea(provider, sub, day, &progress);
      } else if (status == 3 || status == 5) {
        QElapsedTimer clock;
        clock.start();
        const QString at = N(sub) + QStringLiteral(", ") + N(day);
        Log(Fmt("Calculating (%s)", {at}));
        QString text;
        ok = c.ComputeDailyArea(provider, sub, day, text, &progress);
        Log(Fmt("Calculate (%s) done=%s [%sms]: %s", {at, TrueFalse(ok), N(clock.elapsed()), text}));
      }
      // A failed sub-area stays marked, whatever the others do.
      if (!ok) {
        c.Error(provider, sub, day);
        result = false;
      }
    }
  } catch (const std::exception& e) {
    Log(Fmt("StartDownload EXCEPTION area=%s day=%s class=%s msg=%s",
            {N(area), N(day), QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what())}));
    result = false;
  }
  Log(Fmt("StartDownload area=%s day=%s done=%s", {N(area), N(day), TrueFalse(result)}));
  if (result && notify) {
    RefreshHomeForecast({1, 2, 3}, true);
  } else if (!result) {
    c.Error(provider, area, day);
    if (FEnv.RefreshUserData) FEnv.RefreshUserData();
  }
  return result;
}

// --- Account

int TTopMeteo::LinkAccount(int provider, const QString& email, bool skipLink, const QString& userName,
                           const QString& password, QString& holder, QString& accountId) {
  std::unique_ptr<IWxCloudAccount> cloud = FEnv.NewCloudAccount ? FEnv.NewCloudAccount() : nullptr;
  // −101 is returned for each failure before the wait: no account object, failed login, account
  // info or link.
  if (!cloud) return -101;
  Log(Fmt("Logging in as %s", {email}));
  if (!cloud->Login(email, password)) {
    Log(QStringLiteral("Login failed"));
    return -101;
  }
  Log(QStringLiteral("Getting accout info"));
  QString first, last, id;
  if (!cloud->GetMe(first, last, id)) {
    Log(QStringLiteral("Failed to get account info"));
    return -101;
  }
  const QString key = provider == 0 ? QStringLiteral("topmeteo") : QStringLiteral("skysight");
  TTopMeteoQuery record;
  Log(Fmt("Linking as %s", {userName}));
  if (!skipLink && !cloud->LinkIntegrations(key, userName)) {
    Log(QStringLiteral("Linking failed"));
    return -101;
  }
  Log(Fmt("Linked account is %s", {record.Username}));
  record.Status = -100;
  bool delivered = false;
  // At most ten polls (budget 30000 down to 3000 in steps of 3000), each after a 3 s sleep unless
  // the link was skipped. Polling stops once the record's status is no longer −100, or when
  // closing starts.
  for (int budget = 30000; record.Status == -100 && budget >= 1 && !Closing(); budget -= 3000) {
    Log(QStringLiteral("Waiting for verify"));
    if (!skipLink) Sleep(3000);
    TTopMeteoQuery fresh;
    if (cloud->GetAccessRecord(provider, fresh)) {
      record = fresh;
      delivered = true;
    }
  }
  // Only a record that came back changes the store; without one the result stays −100.
  if (delivered) StoreQuery(provider, record);
  holder = first + QLatin1Char(' ') + last;
  accountId = id;
  Log(Fmt("Link status: %s", {N(record.Status)}));
  return record.Status;
}

void TTopMeteo::RefreshJob(int provider, TContinuation next, bool forced, bool skipLink) {
  // The sign-in lives in the main thread's settings store.
  TWxSignIn signIn;
  // The remembered sign-in is read on the main thread, and an empty email ends the job without
  // running next.
  if (FEnv.RememberedSignIn) Sync([&] { signIn = FEnv.RememberedSignIn(); });
  if (signIn.Email.isEmpty()) return;
  if (!forced && !IsLinked(GetQuery(provider))) return;
  QString holder, id;
  const int status = LinkAccount(provider, signIn.Email, skipLink, QString(), signIn.Password, holder, id);
  if (status == 0 && FEnv.RememberSignIn) Sync([&] { FEnv.RememberSignIn(signIn, holder, id); });
  const TTopMeteoQuery record = GetQuery(provider);
  // A failed link stops here: the record is not applied and next is not run.
  if (status != 0) return;
  ApplyQuery(record, provider);
  if (next) next();
}

void TTopMeteo::DoRefresh(int provider, TContinuation next, bool forced) {
  Spawn([this, provider, next = std::move(next), forced] { RefreshJob(provider, next, forced, false); });
}

// forced doubles as skipLink: a forced integrations refresh skips the link call and the sleeps
// between polls.
void TTopMeteo::DoIntegrationsRefresh(int provider, TContinuation next, bool forced) {
  Spawn([this, provider, next = std::move(next), forced] { RefreshJob(provider, next, forced, forced); });
}

std::vector<bool> TTopMeteo::GetUserAreas(int provider) const {
  QString regions;
  LoadRegions(regions);
  return UserAreaFlags(provider, GetQuery(provider), regions);
}

// False for an area outside the user's areas; otherwise one job per day 1–3, and the area succeeds
// only if all three do.
bool TTopMeteo::RunAreaDownloads(int provider, int area) {
  const std::vector<bool> user = GetUserAreas(provider);
  if (area < 0 || area >= static_cast<int>(user.size()) || !user[area]) return false;
  // The three days run side by side; the caller waits for all of them.
  std::mutex m;
  std::condition_variable done;
  int running = 0;
  bool ok = true;
  for (int day = 1; day <= 3; ++day) {
    {
      std::lock_guard<std::mutex> lock(m);
      ++running;
    }
    // The jobs hold m, running and ok by reference; the wait below keeps them alive until every
    // started job has ended.
    const bool started = Spawn([&, day, area] {
      const bool dayOk = RunDownload(provider, area, day, false, false);
      std::lock_guard<std::mutex> lock(m);
      ok = ok && dayOk;
      --running;
      done.notify_all();
    });
    // A refused job (closing) is uncounted at once and fails the area, so the wait cannot hang on
    // it.
    if (!started) {
      std::lock_guard<std::mutex> lock(m);
      ok = false;
      --running;
    }
  }
  std::unique_lock<std::mutex> lock(m);
  done.wait(lock, [&] { return running == 0; });
  return ok;
}

std::unique_ptr<IWxServerPlans> TTopMeteo::ProcessServerPlans(const QByteArray& reply) const {
  if (!FEnv.Backend || !FEnv.Settings) return nullptr;
  return FEnv.Backend->ProcessServerPlans(reply, FEnv.Settings->WxConfig);
}

// Closing is checked again on the main thread, since it may have started while the call was
// queued.
void TTopMeteo::RefreshHomeForecast(const QList<int>& days, bool removeFirst) const {
  Sync([&] {
    if (!Closing() && FEnv.RefreshHomeForecast) FEnv.RefreshHomeForecast(days, removeFirst);
  });
}

// --- On demand

bool TTopMeteo::NeedsDownload(TWxProduct kind, int provider, int area, int day, int selector) {
  // Only for the user's areas and never in archive mode; a product status of 2 or 4 means a
  // download is due.
  if (!FEnv.Backend) return false;
  QString regions;
  LoadRegions(regions);
  const std::vector<bool> user = UserAreaFlags(provider, GetQuery(provider), regions);
  if (area < 0 || area >= static_cast<int>(user.size()) || !user[area]) return false;
  const int status = FEnv.Backend->ProductStatus(kind, provider, area, day, selector);
  return (status == 2 || status == 4) && !IsArchiveMode();
}

bool TTopMeteo::NeedsWindDownload(int provider, int area, int windType, int day) {
  return NeedsDownload(TWxProduct::Wind, provider, area, day, windType);
}
bool TTopMeteo::NeedsPfdDownload(int provider, int area, int pfdClass, int day) {
  return NeedsDownload(TWxProduct::Pfd, provider, area, day, pfdClass);
}
bool TTopMeteo::NeedsPlanDataDownload(int provider, int area, int day) {
  return NeedsDownload(TWxProduct::PlanData, provider, area, day, 0);
}
void TTopMeteo::StartDownloadWind(int provider, int area, int windType, int day) {
  StartProductDownload(TWxProduct::Wind, provider, area, day, windType);
}
void TTopMeteo::StartDownloadPfd(int provider, int area, int pfdClass, int day) {
  StartProductDownload(TWxProduct::Pfd, provider, area, day, pfdClass);
}
void TTopMeteo::StartDownloadPlanData(int provider, int area, int day) {
  StartProductDownload(TWxProduct::PlanData, provider, area, day, 0);
}

void TTopMeteo::StartProductDownload(TWxProduct kind, int provider, int area, int day, int selector) {
  if (!FEnv.Backend || Closing()) return;
  // The backend's product lock is taken on the caller's thread, before the job exists.
  FEnv.Backend->LockProduct(kind, provider, area, day, selector);
  Spawn([=, this] { ProductJob(kind, provider, area, day, selector); });
}

void TTopMeteo::ProductJob(TWxProduct kind, int provider, int area, int day, int selector) {
  const TProductNames& names = NamesOf(kind);
  const QString func = QString::fromLatin1(names.Func);
  const QString noun = QString::fromLatin1(names.Noun);
  const bool hasSelector = kind != TWxProduct::PlanData;
  const QString at = hasSelector ? QStringLiteral("%1, %2, %3").arg(area).arg(day).arg(selector)
                                 : QStringLiteral("%1, %2").arg(area).arg(day);
  const QString enter = QStringLiteral("area=%1 day=%2").arg(area).arg(day) +
                        (hasSelector ? QStringLiteral(" %1=%2").arg(QString::fromLatin1(names.Selector)).arg(selector)
                                     : QString());
  Log(func + QStringLiteral(" ENTER ") + enter);
  // One slot per kind: on-demand downloads of the same kind run one at a time, and later ones wait
  // in 1 s steps.
  std::atomic<bool>& slot = FSlots[static_cast<int>(kind)];
  // Test and claim in one step: two waiting jobs never both get the slot.
  int waited = 0;
  while (slot.exchange(true)) {
    // Closing while waiting returns without touching the slot, which this job never claimed.
    if (Closing()) return;
    Sleep(1000);
    waited += 1000;
  }
  if (waited > 0) Log(FillS(QString::fromLatin1(names.WaitLine), {N(waited)}));
  IWxBackend& c = *FEnv.Backend;
  bool success = false;
  THostProgressFn progress([&](int64_t done, int64_t total) {
    const TWxProgressParams p = ProductProgressParams(done, total, area, hasSelector ? selector : 0);
    Post(names.Message, p.WParam, p.LParam);
    return true;
  });
  try {
    Log(QStringLiteral("Downloading %1 on demand (%2)").arg(noun, at));
    TWxBlobs archives;
    QString password;
    TWxCallError error;
    if (c.DownloadProduct(kind, provider, area, day, selector, archives, password, error, &progress)) {
      Log(QStringLiteral("Extracting %1 on demand (%2)").arg(noun, at));
      TWxBlobs products;
      QString text;
      if (!ExtractProducts(archives, password, products)) {
        Log(QStringLiteral("Extract %1 on demand (%2) failed: %3").arg(noun, at, QStringLiteral("no products")));
      } else {
        archives = TWxBlobs();  // not needed while the products are stored
        Log(QStringLiteral("Saving %1 on demand (%2)").arg(noun, at));
        if (!c.SaveProduct(kind, products, provider, area, day, selector, text, &progress)) {
          Log(QStringLiteral("Save %1 on demand (%2) failed: %3").arg(noun, at, text));
        } else if (kind != TWxProduct::Wind) {
          Log(QStringLiteral("Computing %1 on demand (%2)").arg(noun, at));
          success = c.ComputeProduct(kind, provider, area, day, selector, text, &progress);
          if (!success) Log(QStringLiteral("Compute %1 on demand (%2) failed: %3").arg(noun, at, text));
        } else {
          success = true;
        }
        if (success) Log(FillS(QString::fromLatin1(names.Complete), {at}));
      }
    } else {
      Log(QStringLiteral("Download %1 on demand (%2) failed code=%3: %4").arg(noun, at).arg(error.Code).arg(error.Text));
    }
  } catch (const std::exception& e) {
    Log(func + QStringLiteral(" EXCEPTION class=%1 msg=%2")
                   .arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what())));
    success = false;
  }
  Log(func + QStringLiteral(" EXIT ") + enter + QStringLiteral(" success=") + TrueFalse(success));
  if (success) {
    Post(UM_WEATHERREFRESH);
    Post(UM_REFRESHMAPS);
    Post(names.Message, 100, -5);
  } else {
    c.ProductError(kind, provider, area, day, selector);
    Post(names.Message, 100, -6);
    if (FEnv.RefreshUserData) FEnv.RefreshUserData();
  }
  // Released last, after the error marking, and reached even after an exception, which the catch
  // above takes.
  slot.store(false);
}

// --- Map and texts

int TTopMeteo::NightCoordAlpha(double lonRad, double latRad) const {
  // 255 without a backend. Otherwise the backend day's sunrise and sunset at the point, and the
  // shown time's second of the day, go to NightLevel. Example: a day fraction of 0.75 with config
  // hour 2 gives 0.8333, so t = 72000.
  if (!FEnv.Backend) return 255;
  const double now = FEnv.Backend->Now();
  const int s = SunriseSec(now, lonRad, latRad);
  const int e = SunsetSec(now, lonRad, latRad);
  const double shown = now + WxConfigHour() / 24.0;
  const int t = static_cast<int>(std::lround((shown - std::floor(shown)) * 86400.0));
  return NightLevel(s, e, latRad, t);
}

bool TTopMeteo::NightTileNeeded(double west, double north, double east, double south) const {
  // A tile needs the layer when any of its four corners is below 255.
  return NightCoordAlpha(west, north) < 255 || NightCoordAlpha(east, north) < 255 ||
         NightCoordAlpha(west, south) < 255 || NightCoordAlpha(east, south) < 255;
}

QString TTopMeteo::ForecastOverlayText() const {
  if (!FEnv.Backend) return {};
  return ForecastOverlayLine(FEnv.Backend->Now(), WxConfigHour(), FEnv.Backend->LastGenerated());
}

QString TTopMeteo::FormatForecastTime(int hours, bool withDay) const {
  if (!FEnv.Backend) return {};
  // Both clocks are moved by the same number of hours: 6 hours adds 0.25 day.
  const double local = FEnv.Backend->LocalNow() + hours / 24.0;
  const double utc = FEnv.Backend->Now() + hours / 24.0;
  const QStringList tail = {FormatHourMinute(local), FormatHour2(utc), ShortDayOfWeekName(utc)};
  if (!withDay) return FillS(QStringLiteral("%s (%s UTC %s)"), tail);
  return FillS(QStringLiteral("%s %s (%s UTC %s)"), QStringList{ForecastDayWord(local, LocalNow())} + tail);
}

QStringList TTopMeteo::GetNoFlyingSuggestions(int n) { return NoFlyingSuggestions(n, FRandom); }

// --- Task forecasts

std::unique_ptr<IWxTaskProcessor> TTopMeteo::ProcessTasks(const QByteArray& fileText, int provider) {
  if (!FEnv.Backend || !FEnv.Settings) return nullptr;
  // A copy of the configuration with the provider replaced, so the user's own configuration keeps
  // its provider.
  TSettingWxConfig config(FEnv.Settings->WxConfig);
  config.SetProvider(provider);
  return FEnv.Backend->ProcessTasks(fileText, config);
}

int TTopMeteo::PlanHour() const { return FEnv.Settings ? FEnv.Settings->WxConfig.GetPlanHour() : 0; }

int TTopMeteo::Provider() const { return FEnv.Settings ? FEnv.Settings->WxConfig.GetProvider() : 0; }
