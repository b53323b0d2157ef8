#include "core/url_container.h"
#include "core/call_queue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/save_file.h"
#include "binding/streams.h"
#include "binding/web_request.h"
#include "binding/web_state.h"
#include "core/cthread.h"
#include "core/json_utils.h"
#include "core/log_writer.h"
#include "core/protected_zip.h"

namespace {

// Hosts are deployment values; paths and query keys are fixed.
#define MAKER_WEB "www.pelmora.example"
#define MAKER_DOWNLOAD "download.pelmora.example"
#define MAKER_DATA "data.pelmora.example"
#define MAKER_SUPPORT "support.pelmora.example"
#define MAKER_INTERNAL "services.pelmora.example"
#define CLOUD_ACCOUNT "account.pelmora.example"
#define ZIPPED_STORAGE "storage.pelmora.example"
#define SCORING_WEB "www.ridgepost.example"
#define SCORING_API "api.ridgepost.example"
#define SCORING_CLOUD_API "cloud.ridgepost.example"
#define SCORING_CLOUD_LOGIN "login.ridgepost.example"
#define SCORING_STATS "stats.ridgepost.example"
#define SCORING_TEST_WEB "test.ridgepost.example"
#define SCORING_TEST_API "test-api.ridgepost.example"
#define PILOT_DIRECTORY "pilots.gliding-directory.example"
#define RANKING_LIST "rankinglist.gliding-federation.example"
#define ONLINE_CONTEST "www.online-contest.example"
#define WEATHER_SERVER "wx.pelmora.example"
#define MAP_SERVER "maps.pelmora.example"
// The pilot directory's fixed access value.
#define PILOT_ACCESS "Rwpq58bnZte"

struct TUrlDefault {
  const char* Key;
  const char* Value;
};

// The built-in table, in the order Save writes it. Links that carry
// credentials are https, whatever the maker's service once used.
constexpr TUrlDefault Defaults[] = {
    {"HOME", "http://" MAKER_WEB},
    {"INFO_EMAIL", "info@pelmora.example"},
    {"CURRENT_VERSIONS", "http://" MAKER_WEB "/current_versions.tmpl"},
    {"VOLANTIS_UPDATE", "http://" MAKER_DOWNLOAD "/volantis/%s/pcusetup.exe"},
    {"VOLANTIS_LATEST_RELEASED_UPDATE", "http://" MAKER_DOWNLOAD "/volantis/pcusetup.exe"},
    {"VOLANTIS_CHANGELOG", "http://" MAKER_WEB "/products/volantis/volantis-change-log/?version=%s"},
    {"CLOUD_DEFAULT_SERVER", "https://" SCORING_CLOUD_API},
    {"CLOUD_JS_FRONTEND", "http://" MAKER_INTERNAL ":8080/flights"},
    {"CLOUD_RESET_CREDENTIALS_REDIRECT", "https://" CLOUD_ACCOUNT "/reset"},
    {"URL_CLOUD_REGISTER", "https://" CLOUD_ACCOUNT "/register"},
    {"BUGREPORT_META", "https://" MAKER_DOWNLOAD "/bugreport/info.dat"},
    {"AIRSPACE", "http://" MAKER_DATA "/airspace/"},
    {"TILES", "http://" MAKER_DATA "/tiles/tilelist.txt"},
    {"SRTM_LIST", "http://" MAKER_DATA "/hgtcorr/srtmList.txt"},
    {"CITCACHE", "http://" MAKER_DATA "/citcaches/"},
    {"ZIPPED_CITCACHE", "https://" ZIPPED_STORAGE "/zipped/"},
    {"CIM", "http://" MAKER_DATA "/world/world.zip"},
    {"PILOT_FULLNAME_QUERY", "https://" PILOT_DIRECTORY "/Pilot/GetPilots?auth=" PILOT_ACCESS "&partialFullName=%s"},
    {"PILOT_ID_QUERY", "https://" PILOT_DIRECTORY "/Pilot/GetPilots?auth=" PILOT_ACCESS "&pilotid=%s"},
    {"IGC_RANKING_LIST", "https://" RANKING_LIST},
    {"RIDGEPOST_API", "https://" SCORING_API},
    {"RIDGEPOST_LOGIN_REDIRECT", "https://" SCORING_WEB "/login/ridgepost"},
    {"RIDGEPOST_NEW_COMPETITION_REDIRECT", "https://" SCORING_WEB "/admin/contests/new"},
    {"RIDGEPOST_PERMISSIONS_INFO", "https://" SCORING_WEB "/admin/contests/%d/permissions"},
    {"RIDGEPOST_EDIT_CLASS", "https://" SCORING_WEB "/admin/contests/%d/class/edit"},
    {"RIDGEPOST_OUTDATED_REDIRECT", "https://" MAKER_WEB "/products/volantis/"},
    {"TEST_RIDGEPOST_API", "https://" SCORING_TEST_API},
    {"TEST_RIDGEPOST_LOGIN_REDIRECT", "https://" SCORING_TEST_WEB "/login/ridgepost"},
    {"TEST_RIDGEPOST_NEW_COMPETITION_REDIRECT", "https://" SCORING_TEST_WEB "/admin/contests/new"},
    {"TEST_RIDGEPOST_PERMISSIONS_INFO", "https://" SCORING_TEST_WEB "/admin/contests/%d/permissions"},
    {"TESTRIDGEPOST_EDIT_CLASS", "https://" SCORING_TEST_WEB "/admin/contests/%d/class/edit"},
    {"ANON", "http://" SCORING_STATS},
    {"WAYPOINT_MANAGEMENT_REDIRECT", "http://" MAKER_WEB "/2015/07/volantis-v7-2-with-improved-waypoints-management/"},
    {"WEATHER_SERVICES_FAQ_REDIRECT", "http://" MAKER_SUPPORT},
    {"OPTSERVER", "http://" MAKER_INTERNAL ":1026"},
    {"OLC_BASE", "http://" ONLINE_CONTEST "/olc-2.0/"},
    {"OLC_DOC", "directannouncement.html"},
    {"OLC_CLAIM", "https://" ONLINE_CONTEST
                  "/olc-2.0/olcpda/index.html?nextPage=smartClaim&loginName=%s&uploadClientDate=%s&flightType=%s"},
    {"DOSBOX_REDIRECT", "http://www.dosbox.com"},
    {"HOMESCREEN_LOGIN", "https://" SCORING_CLOUD_LOGIN "/login"},
    {"WHATSNEW_REDIRECT", "http://" MAKER_WEB},
    {"PELMORA_LOGO_KML", "http://" MAKER_WEB "/images/pelmora120_alpha.png"},
    {"PASSWORD_RESET_REDIRECT", "https://" CLOUD_ACCOUNT "/reset"},
    {"GDPR_TROUBLESHOOTING", "https://" MAKER_WEB "/pelmora-privacy-policy/"},
    {"WEATHERSERVER_BASEULR", "https://" WEATHER_SERVER},
    {"MAPSERVER_SYNCSTATUS", "https://" MAP_SERVER "/assets/status.json"},
};

// Sign-in, registration and reset pages, hosts that receive tokens or signed
// calls, links with an access value or login name, and the problem-report
// mail settings.
constexpr const char* CredentialKeys[] = {
    "CLOUD_DEFAULT_SERVER",     "CLOUD_RESET_CREDENTIALS_REDIRECT", "URL_CLOUD_REGISTER",
    "PASSWORD_RESET_REDIRECT",  "HOMESCREEN_LOGIN",                 "RIDGEPOST_API",
    "RIDGEPOST_LOGIN_REDIRECT", "TEST_RIDGEPOST_API",               "TEST_RIDGEPOST_LOGIN_REDIRECT",
    "PILOT_FULLNAME_QUERY",     "PILOT_ID_QUERY",                   "OLC_CLAIM",
    "BUGREPORT_META",           "WEATHERSERVER_BASEULR",
};

constexpr char DefaultRemotePath[] = "https://" MAKER_WEB "/volantis.url.container";
constexpr char DefaultPassword[] = "harbour.slate";
constexpr char EntryName[] = "url.json";
// A URL table is a few kilobytes; anything near this is not one.
constexpr qint64 MaxTableBytes = qint64(4) << 20;

bool IsHttps(const QString& link) { return link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

void RegisterWithLibrary(const QString& key, const QString& value) {
  QString k = key, v = value;
  TCWebState::AddURL(k, v);
}

}  // namespace

TUrlContainer::TUrlContainer()
    : FPassword(DefaultPassword), FSelf(std::make_shared<TUrlContainer*>(this)) {
  for (const TUrlDefault& d : Defaults) {
    const QString key = QString::fromLatin1(d.Key);
    FKeys << key;
    Put(key, QString::fromLatin1(d.Value));
  }
}

TUrlContainer::~TUrlContainer() = default;

QString TUrlContainer::GetValue(const QString& urlKey) const {
  std::shared_lock lock(FLock);
  return FURLDic.value(urlKey);
}

QStringList TUrlContainer::Keys() const {
  std::shared_lock lock(FLock);
  return FKeys;
}

void TUrlContainer::Put(const QString& key, const QString& value) {
  {
    std::unique_lock lock(FLock);
    FURLDic.insert(key, value);
  }
  RegisterWithLibrary(key, value);
}

bool TUrlContainer::Accept(const QString& key, const QString& value) {
  if (IsCredentialKey(key) && !IsHttps(value)) return false;
  Put(key, value);
  return true;
}

bool TUrlContainer::LoadFromBytes(const QByteArray& container) {
  QByteArray content;
  QByteArray password;
  {
    std::shared_lock lock(FLock);
    password = FPassword;
  }
  if (!ReadSingleZipEntry(container, password, content, MaxTableBytes) || content.isEmpty()) return false;
  if (content.startsWith("\xEF\xBB\xBF")) content.remove(0, 3);
  const std::unique_ptr<TJSONObject> root = JsonParseObject(content);
  const TJSONArray* urls = nullptr;
  if (!root || !JsonGetArray(root.get(), QStringLiteral("urls"), urls) || !urls) return false;
  bool all = urls->Count() > 0;
  for (int i = 0; i < urls->Count(); ++i) {
    const TJSONObject* item = nullptr;
    QString key, value;
    if (!JsonItemObject(urls, i, item) || !JsonGetString(item, QStringLiteral("key"), key) ||
        !JsonGetString(item, QStringLiteral("value"), value))
      return false;
    if (!Accept(key, value)) all = false;
  }
  return all;
}

QByteArray TUrlContainer::SaveToBytes() const {
  TJSONObject root;
  QByteArray password;
  {
    std::shared_lock lock(FLock);
    TJSONArray& urls = JsonAddArray(root, QStringLiteral("urls"));
    for (const QString& key : FKeys) {
      TJSONObject& item = JsonArrayAddObject(urls);
      JsonAddString(item, QStringLiteral("key"), key);
      JsonAddString(item, QStringLiteral("value"), FURLDic.value(key));
    }
    password = FPassword;
  }
  return WriteSingleZipEntry(QString::fromLatin1(EntryName), root.ToJSON(), password);
}

bool TUrlContainer::Load(const QString& fileName) {
  QFile file(fileName);
  if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  if (file.size() > MaxTableBytes) return false;
  return LoadFromBytes(file.readAll());
}

bool TUrlContainer::Save(const QString& fileName) const {
  const QByteArray bytes = SaveToBytes();
  if (bytes.isEmpty()) return false;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return CommitWhole(file) && QFileInfo(fileName).size() > 0;
}

void TUrlContainer::Fetch(const QString& baseUrl, std::function<void()> onSuccess) {
  const QString url = baseUrl.isEmpty() ? DefaultRemoteUrl() : baseUrl;
  // The table decides where credentials go: it is taken over https only.
  if (!IsHttps(url) || !QCoreApplication::instance()) return;
  std::weak_ptr<TUrlContainer*> self = FSelf;
  TCThread::CreateAnonymousThread([url, self, onSuccess = std::move(onSuccess)] {
    TCWebRequest request;  // the library's defaults: no proxy is applied
    TCStreamMemory body;
    int32_t code = -1;
    QString contentType;
    if (request.Get(url, QString(), &body, nullptr, code, contentType) != TCWebRequest::kOk || code < 200 ||
        code > 299)
      return;
    int32_t size = 0;
    const void* bytes = body.GetContentPtr(size);
    if (!bytes || size <= 0 || size > MaxTableBytes) return;
    const QByteArray received(static_cast<const char*>(bytes), size);
    // The table changes on the main thread only.
    TCallQueue* main = MainThreadCalls();
    if (!main) return;
    main->PostAndWait([self, received, &onSuccess] {
          const std::shared_ptr<TUrlContainer*> alive = self.lock();
          if (!alive || ApplicationClosing()) return;
          if (!(*alive)->LoadFromBytes(received) || !onSuccess) return;
          try {
            onSuccess();
          } catch (...) {
            // Nothing may leave an event handler of the main loop.
            WriteLog(QStringLiteral("error.log"), QStringLiteral("TUrlContainer.Fetch EXCEPTION in the success handler"));
          }
        });
  })->start();
}

void TUrlContainer::SetContainerPassword(const QByteArray& password) {
  std::unique_lock lock(FLock);
  FPassword = password.isEmpty() ? QByteArray(DefaultPassword) : password;
}

QByteArray TUrlContainer::DefaultContainerPassword() { return QByteArray(DefaultPassword); }

QString TUrlContainer::DefaultRemoteUrl() { return QString::fromLatin1(DefaultRemotePath); }

bool TUrlContainer::IsCredentialKey(const QString& key) {
  for (const char* k : CredentialKeys)
    if (key == QLatin1String(k)) return true;
  return false;
}
