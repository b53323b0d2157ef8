/*
 * Runs the cloud client's requests off the main thread and hands their results back to it, and
 * wraps the client's records as items for the panel. Each request is a job on its own thread,
 * sharing one TJobState that holds the client, the upload slots and the running count. Results
 * come back through SyncToMain, which blocks the job until the main thread has run the callback.
 * Migrating share configurations copies service credentials into empty settings, then writes a
 * local file without passwords; an existing file makes later migrations finish at once. Facets
 * also get their display texts and per-group sort orders here.
 */
#include "services/cloud_itf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

#include "binding/cloud_client.h"
#include "binding/cloud_secrets.h"
#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/streams.h"
#include "core/app_paths.h"
#include "core/countries.h"
#include "core/cstream_utils.h"
#include "core/cthread.h"
#include "core/file_types.h"
#include "core/http_utils.h"
#include "core/save_file.h"
#include "core/setting.h"

namespace {

// The process-wide client that SetCloudItf sets; null until then.
TCloudItf* GCloudItf = nullptr;

// A number of the whole text, or false.
bool ToInt64(const QString& text, int64_t& value) {
  // ok is false for any text that is not a whole number, such as "10 km"; value is then 0.
  bool ok = false;
  value = text.toLongLong(&ok);
  return ok;
}

// The name is always copied; the meta fields only when a meta record exists, else they keep
// TFlightData's defaults.
TFlightData ReadFlight(const TCJFlight& flight) {
  TFlightData data;
  data.Name = flight.GetName();
  if (std::unique_ptr<TCJMetaFlight> meta = flight.GetMetaFlight()) {
    data.Pilot = meta->GetPilot();
    data.Glider = meta->GetGlider();
    data.CompetitionNumber = meta->GetCompetitionNumber();
    data.TakeoffLocationName = meta->GetTakeoffLocationName();
    data.FlightDate = meta->GetFlightDate();
    data.Duration = meta->GetDuration();
  }
  return data;
}

// The signed-in e-mail's local share-configuration file, its folder made.
QString ShareConfigFile(const QString& email) {
  // The folder is made here so that the QSaveFile in GetShareConfigs can open the file.
  const QString path = GetShareConfigPath(email);
  QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}

// The configuration document without any password: the "pass" elements of
// each configuration's text go, and so do the read passwords.
QByteArray DocumentWithoutPasswords(TCCloud& client, TCJsonConfigArray& configs) {
  // Matches a paired <pass ...>...</pass> across line breaks and a self-closing <pass/>; the lazy
  // .*? stops at the first </pass>, so the text between two pass elements is kept.
  static const QRegularExpression pass(QStringLiteral("<pass(\\s[^>]*)?>.*?</pass>|<pass(\\s[^>]*)?/>"),
                                       QRegularExpression::DotMatchesEverythingOption);
  for (int32_t i = 0; i < configs.GetSize(); ++i) {
    std::unique_ptr<TCJShareConfig> config = configs.GetShareConfig(i);
    if (!config) continue;
    // Strips the caller's array in place, so ReadConfigs must read the passwords before this runs.
    config->SetConfig(config->GetConfig().remove(pass));
    config->SetPassword(QString());
  }
  TCStreamMemory written;
  // A failed save gives an empty array, which GetShareConfigs treats as nothing to write.
  if (!client.SaveShareConfig(&configs, &written)) return {};
  int32_t size = 0;
  const void* data = written.GetContentPtr(size);
  return QByteArray(static_cast<const char*>(data), size);
}

// Null entries are skipped; the braced values follow TShareConfigItf's field order.
std::vector<TShareConfigItf> ReadConfigs(const TCJsonConfigArray& configs) {
  std::vector<TShareConfigItf> out;
  for (int32_t i = 0; i < configs.GetSize(); ++i) {
    std::unique_ptr<TCJShareConfig> c = configs.GetShareConfig(i);
    if (!c) continue;
    out.push_back({c->GetPlugin(), c->GetVersion(), c->GetVersionApi(), c->GetConfig(), c->GetUsername(),
                   c->GetPassword(), c->GetName()});
  }
  return out;
}

}  // namespace

TCloudItf* CloudItf() noexcept { return GCloudItf; }
void SetCloudItf(TCloudItf* cloud) noexcept { GCloudItf = cloud; }

// Runs fn at once on the main thread or when there is no application object. From any other thread
// it blocks until the main thread has run fn, which is why jobs may capture their locals by
// reference in fn.
void SyncToMain(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  // The window is going: nobody is left to take the result.
  if (ApplicationClosing()) return;
  QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

// ---- items ----

TAccountItf::TAccountItf(std::unique_ptr<TCJAccount> record) : FRecord(std::move(record)) {
  // The e-mail is read once; a null record leaves it empty.
  if (FRecord) FEmail = FRecord->GetEmail();
}
TAccountItf::~TAccountItf() = default;

TFlightItf::TFlightItf(TFlightData data, std::shared_ptr<TCJFlight> record)
    : FData(std::move(data)), FRecord(std::move(record)) {}

TFacetItf::TFacetItf(QString name, QString from, QString to, int32_t type, int64_t count)
    : FName(std::move(name)), FFrom(std::move(from)), FTo(std::move(to)), FType(type), FCount(count) {}

TFacetItf::TFacetItf(const QString& text) : FName(text), FFrom(text) {}

QString TFacetItf::GetCaption() const { return CapitalizeWords(FName); }

// Chooses the text by the facet's name. Examples: distance "10000" to "20000" gives "10 - 20 km";
// duration "3600" to "7200" gives "1 - 2 h"; year "-12" gives "Last 12 months"; a count of 5
// appends " (5)".
QString TFacetItf::GetDisplayText() const {
  if (FName == u"search") return FFrom;
  QString text;
  int64_t from = 0, to = 0;
  const bool fromNumber = ToInt64(FFrom, from);
  const bool bothNumbers = fromNumber && ToInt64(FTo, to);
  if (FName == u"country") {
    // An unknown code leaves the text empty, so From is used below.
    CountryTable().TryGetName(FFrom, text);
  } else if (FName == u"year") {
    if (fromNumber)
      text = from == -12   ? QCoreApplication::translate("Cloud", "Last 12 months")
             : from == -24 ? QCoreApplication::translate("Cloud", "Last 24 months")
                           : FFrom;
  } else if (FName == u"month") {
    if (fromNumber && from >= 1 && from <= 12) text = QLocale().monthName(static_cast<int>(from), QLocale::LongFormat);
  } else if (FName == u"location") {
    text = TCloudItf::LocationText(FFrom, false);
  } else if (FName == u"distance") {
    // Integer division truncates: 1500 m shows as 1.
    text = bothNumbers ? QStringLiteral("%1 - %2 km").arg(from / 1000).arg(to / 1000)
                       : QStringLiteral("%1 - %2 km").arg(FFrom, FTo);
  } else if (FName == u"duration") {
    text = bothNumbers ? QStringLiteral("%1 - %2 h").arg(from / 3600).arg(to / 3600)
                       : QStringLiteral("%1 - %2 h").arg(FFrom, FTo);
  }
  // Any facet without its own text, or with an empty one, falls back to From; an empty From or
  // "ZZ" in any case becomes "Other".
  if (text.isEmpty()) text = FFrom;
  if (text.isEmpty() || text.compare(u"ZZ", Qt::CaseInsensitive) == 0)
    text = QCoreApplication::translate("Cloud", "Other");
  if (FCount != 0) text += QStringLiteral(" (%1)").arg(FCount);
  return text;
}

TFacetGroupItf::TFacetGroupItf(const QString& name, const TFacetItf& selected)
    : Name(name), Caption(CapitalizeWords(name)), Selected(std::make_shared<TFacetItf>(selected)) {
  // The count is zeroed so the selected facet's display text carries no " (n)".
  Selected->SetCount(0);
}

bool TShareConfigsItf::GetCredentials(int target, QString& user, QString& password) const {
  // Target 1 to 4 picks the plugin name; the first configuration with that plugin wins, and user
  // and password stay untouched on false.
  static const char* const kPlugins[] = {"xcontest", "xcglobe", "onlinecontest", "dhvxc"};
  if (target < 1 || target > 4) return false;
  for (const TShareConfigItf& c : FConfigs) {
    if (c.Plugin != QLatin1String(kPlugins[target - 1])) continue;
    user = c.Username;
    password = c.Password;
    return true;
  }
  return false;
}

// ---- the client ----

TCloudItf::TCloudItf() : FState(std::make_shared<TJobState>()) {
  std::unique_ptr<TICloudSecrets> secrets = TICloudSecrets::CreateNew();
  FState->Cloud = std::make_unique<TCCloud>(true, QString(), secrets.get());
  QString host, port, user, password;
  // The proxy from the settings is applied only when GetProxySettings reports one.
  if (GetProxySettings(host, port, user, password)) SetProxy(host, port, user, password);
  // The hook GetShareConfigs calls for the server's configurations; this default drops the code
  // and error text.
  FState->ConfigSource = [](TCCloud& client, const TAccountItf& account) {
    int32_t code = 0;
    QString errors;
    return client.GetShareConfigs(account.Record(), code, errors);
  };
}

TCloudItf::~TCloudItf() = default;

void TCloudItf::SetProxy(const QString& host, const QString& port, const QString& user, const QString& password) {
  bool ok = false;
  // A port that is not a number is sent as 0.
  int32_t number = port.toInt(&ok);
  FState->Cloud->SetProxyData(QString(), host, ok ? number : 0, user, password);
}

// Each job gets its own thread; Running counts the jobs in flight.
void TCloudItf::Run(std::function<void(TJobState&)> job) {
  // The job keeps the client: a job still running when the program ends
  // finishes on a client that is still there.
  std::shared_ptr<TJobState> state = FState;
  // Counted before the thread starts, so a job is counted from before it runs until it has
  // returned.
  state->Running.fetch_add(1);
  TCThread::CreateAnonymousThread([state, job = std::move(job)] {
    job(*state);
    state->Running.fetch_sub(1);
  })->start();
}

void TCloudItf::Login(const QString& email, const QString& password, TAccountProc onSuccess, TErrorProc onError) {
  Run([email, password, onSuccess = std::move(onSuccess), onError = std::move(onError)](TJobState& s) {
    int64_t serial = 0;
    int32_t code = 0;
    QString errors;
    if (!s.Cloud->Login(email, password, serial, code, errors)) {
      // Kind 2 for 401, kind 1 for 406, else 0; a code of 500 gives kind 0.
      const TErrorItf error{static_cast<uint8_t>(code == 401 ? 2 : code == 406 ? 1 : 0), code, errors};
      SyncToMain([&] { onError(error); });
      return;
    }
    auto record = std::make_unique<TCJAccount>();
    if (!s.Cloud->GetMe(record.get(), code, errors)) {
      // The sign-in was accepted: the password is not what failed.
      const TErrorItf error{static_cast<uint8_t>(code == 406 ? 1 : 0), code, errors};
      SyncToMain([&] { onError(error); });
      return;
    }
    // The account owns the record from here on.
    TAccountRef account = std::make_shared<const TAccountItf>(std::move(record));
    SyncToMain([&] { onSuccess(account); });
  });
}

void TCloudItf::GetFlights(TAccountRef account, const QString& searchText, const TFacetMap& selected, int page,
                           TFlightsProc onResult) {
  Run([account = std::move(account), searchText, selected, page, onResult = std::move(onResult)](TJobState& s) {
    // A null account or a failed query (below) calls onResult not at all.
    if (!account) return;
    TCJsonFacetArray facets;
    for (const auto& [name, facet] : selected) {
      TCJsonFacet item(facet.GetName(), facet.GetType());
      item.SetFrom(facet.GetFrom());
      // To is sent only when the facet has one.
      if (!facet.GetTo().isEmpty()) item.Set_To(facet.GetTo());
      item.SetCount(facet.GetCount());
      facets.AddFacet(&item);
    }
    int32_t code = 0;
    QString errors;
    std::unique_ptr<TCJsonSearchResult> result =
        s.Cloud->GetFlights(account->Record(), static_cast<uint32_t>(std::max(page, 1)), searchText, &facets, code,
                           errors);
    if (!result) return;
    std::vector<TFlightRef> flights;
    TFlightCountItf count;
    count.Page = page;
    if (std::unique_ptr<TCJsonArray> items = result->GetItems()) {
      for (int32_t i = 0; i < items->GetSize(); ++i) {
        std::unique_ptr<TCJFlight> flight = items->GetAsset(i);
        if (!flight) continue;
        TFlightData data = ReadFlight(*flight);
        // The record moves into a shared pointer owned with the flight item.
        flights.push_back(std::make_shared<const TFlightItf>(std::move(data), std::shared_ptr<TCJFlight>(flight.release())));
      }
      count.Pages = items->GetPages();
      count.Total = items->GetTotalCount();
    }
    TFacetGroupMap groups;
    if (std::unique_ptr<TCJsonFacetArray> all = result->GetFacets()) {
      for (int32_t i = 0; i < all->GetSize(); ++i) {
        std::unique_ptr<TCJsonFacet> f = all->GetFacet(i);
        // Facets without a name or with a count of 0 are left out.
        if (!f || f->GetName().isEmpty() || f->GetCount() == 0) continue;
        TFacetItf facet(f->GetName(), f->GetFrom(), f->Get_To(), f->Get_Type(), f->GetCount());
        auto it = groups.find(facet.GetName());
        // A group is made at the first facet of its name; its facets keep the server's order.
        if (it == groups.end())
          it = groups.emplace(facet.GetName(), TFacetGroupItf(facet.GetName(), facet.GetCaption())).first;
        it->second.Facets.push_back(std::move(facet));
      }
    }
    // onResult takes the vectors by reference and may change them; they live until it returns
    // because SyncToMain blocks.
    SyncToMain([&] { onResult(flights, groups, count); });
  });
}

void TCloudItf::DownloadFlights(std::vector<TFlightRef> flights, TStreamsProc onDone) {
  Run([flights = std::move(flights), onDone = std::move(onDone)](TJobState& s) {
    std::vector<TFlightStreamItf> streams;
    for (const TFlightRef& flight : flights) {
      // Flights without a record and failed downloads are left out, so onDone gets only the
      // streams that arrived, in the flights' order.
      if (!flight || !flight->Record()) continue;
      TCStreamMemory stream;
      int32_t code = 0;
      QString errors;
      if (!s.Cloud->DownloadFlight(flight->Record(), &stream, code, errors)) continue;
      std::unique_ptr<QBuffer> copy = CStreamToMemStream(&stream);
      if (!copy) continue;
      streams.push_back({flight->GetName(), copy->data()});
    }
    SyncToMain([&] { onDone(streams); });
  });
}

void TCloudItf::UploadFlights(const QStringList& paths, TProgressProc onProgress, TPathErrorProc onError,
                              TPathProc onDone) {
  // One job per path; UploadSlots limits how many upload at once, the others wait in acquire.
  for (const QString& path : paths) {
    Run([path, onProgress, onError, onDone](TJobState& s) {
      s.UploadSlots.acquire();
      TErrorItf error;
      bool failed = true;
      QFile file(path);
      // An unopenable file reports only the message, with code and kind 0.
      if (!file.open(QIODevice::ReadOnly)) {
        error.Message = file.errorString();
      } else {
        QBuffer bytes;
        bytes.setData(file.readAll());
        bytes.open(QIODevice::ReadOnly);
        std::unique_ptr<TCStreamMemory> upload = StreamToCStream(&bytes);
        // A read error takes precedence; otherwise a null conversion is reported as "File too
        // large".
        if (!upload || file.error() != QFileDevice::NoError) {
          error.Message = file.error() != QFileDevice::NoError ? file.errorString()
                                                                  : QCoreApplication::translate("Cloud", "File too large");
        } else {
          TCStreamMemory reply;
          TCJFlight flight;
          // Each step is posted to the main thread; a total of 0 posts nothing.
          THostProgressFn progress([&](int64_t done, int64_t total) {
            if (onProgress && total != 0)
              SyncToMain([&] { onProgress(path, static_cast<int32_t>(done), static_cast<int32_t>(total)); });
            return true;
          });
          int32_t code = 0;
          QString errors;
          failed = !s.Cloud->UploadFlightProgress(&flight, QFileInfo(path).fileName(), upload.get(), &reply, code,
                                                 errors, &progress);
          // Filled even on success, but reported only when failed.
          error = {static_cast<uint8_t>(code == 406 ? 1 : 0), code, errors};
        }
      }
      // Released before the results are posted, so a waiting upload can start while the main
      // thread handles this one.
      s.UploadSlots.release();
      if (failed && onError) SyncToMain([&] { onError(path, error); });
      // onDone follows onError and comes for every path, failed or not.
      if (onDone) SyncToMain([&] { onDone(path); });
    });
  }
}

void TCloudItf::DeleteFlights(std::vector<TFlightRef> flights, TDoneProc onDone) {
  Run([flights = std::move(flights), onDone = std::move(onDone)](TJobState& s) {
    for (const TFlightRef& flight : flights) {
      if (!flight || !flight->Record()) continue;
      int32_t code = 0;
      QString errors;
      // Each outcome is ignored; onDone is called after all of them.
      s.Cloud->DeleteFlight(flight->Record(), code, errors);
    }
    if (onDone) SyncToMain(onDone);
  });
}

void TCloudItf::GetShareConfigs(TAccountRef account, TConfigsProc onResult) {
  Run([account = std::move(account), onResult = std::move(onResult)](TJobState& s) {
    if (!account) return;
    // Without a hook or a result onResult is never called.
    std::unique_ptr<TCJsonConfigArray> configs = s.ConfigSource ? s.ConfigSource(*s.Cloud, *account) : nullptr;
    if (!configs) return;
    configs->SetOwnCObjPtr(true);
    // ReadConfigs runs first: DocumentWithoutPasswords strips the passwords from configs in place.
    auto list = std::make_unique<TShareConfigsItf>(ReadConfigs(*configs));
    const QByteArray document = DocumentWithoutPasswords(*s.Cloud, *configs);
    const QString file = ShareConfigFile(account->GetEmail());
    SyncToMain([&] {
      onResult(std::move(list));
      // Written after the settings took the credentials: the file says the
      // account was migrated.
      QSaveFile out(file);
      // Written through QSaveFile and CommitWhole; any failure only logs a warning.
      if (document.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(document) != document.size() ||
          !CommitWhole(out))
        qWarning("share configurations not written: %s", qPrintable(out.errorString()));
    });
  });
}

void TCloudItf::MigrateShareConfigs(TAccountRef account, TSettingValues& settings, TDoneProc done) {
  // A null account returns without calling done; an existing file calls done at once, on the
  // calling thread.
  if (!account) return;
  if (QFile::exists(ShareConfigFile(account->GetEmail()))) {
    if (done) done();
    return;
  }
  // settings is taken by reference and must outlive the job until this callback has run.
  GetShareConfigs(std::move(account), [&settings, done](std::unique_ptr<TShareConfigsItf> configs) {
    struct TTarget {
      int Target;
      QString TSettingValues::*User;
      QString TSettingValues::*Password;
    };
    static const TTarget kTargets[] = {
        {1, &TSettingValues::XContestUsername, &TSettingValues::XContestPassword},
        {2, &TSettingValues::XCGlobeUsername, &TSettingValues::XCGlobePassword},
        {4, &TSettingValues::DHVXCUsername, &TSettingValues::DHVXCPassword},
        {3, &TSettingValues::OLCUsername, &TSettingValues::OLCPassword},
    };
    for (const TTarget& t : kTargets) {
      // A service's pair is filled only while its username is empty, so credentials already set
      // are kept.
      if (!(settings.*t.User).isEmpty()) continue;
      QString user, password;
      if (!configs->GetCredentials(t.Target, user, password)) continue;
      settings.*t.User = user;
      settings.*t.Password = password;
    }
    if (done) done();
  });
}

// The key is split on '/' and needs at least four parts: part 3, capitalized, is the text and part
// 1 the country code. "a/b/c/d" gives the capitalized "d", plus ", " and the country name when
// asked for and found.
QString TCloudItf::LocationText(const QString& key, bool withCountry) {
  const QStringList parts = key.split(u'/');
  if (parts.size() < 4) return {};
  QString text = CapitalizeName(parts[3]);
  QString country;
  if (withCountry && CountryTable().TryGetName(parts[1], country)) text += QStringLiteral(", ") + country;
  return text;
}

// Natural order: digit runs compare by value, other characters one at a time without case. "file9"
// before "file10": the runs "9" and "10" differ in length, 1 < 2, so -1.
int TCloudItf::CompareLogical(const QString& a, const QString& b) {
  int i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      // Leading zeros are skipped, so "007" and "7" compare equal and the scan goes on.
      int si = i, sj = j;
      while (si < a.size() && a[si] == u'0') ++si;
      while (sj < b.size() && b[sj] == u'0') ++sj;
      int ei = si, ej = sj;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // Without leading zeros a longer run is the larger number; runs of equal length compare
      // character by character, which is then numeric order.
      if (ei - si != ej - sj) return (ei - si) < (ej - sj) ? -1 : 1;
      const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const int c = QString::compare(a.mid(i, 1), b.mid(j, 1), Qt::CaseInsensitive);
    if (c != 0) return c < 0 ? -1 : 1;
    ++i;
    ++j;
  }
  // The string with less left over comes first: "a1" against "a1b" leaves 0 and 1, so -1.
  return (a.size() - i) == (b.size() - j) ? 0 : (a.size() - i) < (b.size() - j) ? -1 : 1;
}

// A stable sort keeps the incoming order of facets that compare equal.
void FriendlySort(const QString& group, std::vector<TFacetItf>& facets) {
  const auto ordinal = [](const QString& x, const QString& y) { return QString::compare(x, y, Qt::CaseSensitive) < 0; };
  std::function<bool(const TFacetItf&, const TFacetItf&)> less;
  if (group == u"country") {
    less = [&](const TFacetItf& x, const TFacetItf& y) { return ordinal(x.GetDisplayText(), y.GetDisplayText()); };
  } else if (group == u"month") {
    // Natural order of From puts "2" before "10".
    less = [](const TFacetItf& x, const TFacetItf& y) { return TCloudItf::CompareLogical(x.GetFrom(), y.GetFrom()) < 0; };
  } else if (group == u"year") {
    // Newest year first: 2021, 2020, then -12 and -24.
    less = [](const TFacetItf& x, const TFacetItf& y) {
      int64_t a = 0, b = 0;
      return ToInt64(x.GetFrom(), a) && ToInt64(y.GetFrom(), b) && a > b;
    };
  } else if (group == u"location") {
    // Most flights first; equal counts by display text.
    less = [&](const TFacetItf& x, const TFacetItf& y) {
      if (x.GetCount() != y.GetCount()) return x.GetCount() > y.GetCount();
      return ordinal(x.GetDisplayText(), y.GetDisplayText());
    };
  } else if (group == u"distance" || group == u"duration") {
    // Numeric From ascending when both are numbers, else by the From text.
    less = [&](const TFacetItf& x, const TFacetItf& y) {
      int64_t a = 0, b = 0;
      if (ToInt64(x.GetFrom(), a) && ToInt64(y.GetFrom(), b)) return a < b;
      return ordinal(x.GetFrom(), y.GetFrom());
    };
  } else {
    less = [&](const TFacetItf& x, const TFacetItf& y) { return ordinal(x.GetFrom(), y.GetFrom()); };
  }
  std::stable_sort(facets.begin(), facets.end(), less);
}
