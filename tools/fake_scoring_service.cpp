// The tests' fake scoring service, run by hand: an https server on
// 127.0.0.1 serving one competition container (the seeded one of
// make_seeded_competition, or any .qzcx) as both the scoring service and
// its test system, so an organiser's journey can be walked in the program
// without the real service.
//
//   fake_scoring_service COMPETITION.qzcx [CONFIG_HOME]
//
// CONFIG_HOME (default: a folder "fake-service-config" beside the container)
// receives Pelmora/cloud.xml, which points the program's service clients at
// this server, and Pelmora/Volantis.conf with the user's "skip certificate
// check" setting on (the server's certificate is made at start). Start the
// program with XDG_CONFIG_HOME=CONFIG_HOME; its settings there are a scratch
// copy, never the user's own. Every request is printed; Ctrl+C stops.
//
// Served (under /rp and /rpt): the cloud account's sign-in (any user is
// account 4242), the competition list, the time, the competition's Hello
// with its classes (held by FAKE_LOCK_HOLDER when that is set; its minimum
// program version FAKE_MIN_VERSION, by default 10.5), the
// pilots' uploaded flights (none), its download (with "flight=" in the query: the flights of every
// entry as one archive), the competition and class locks, and uploads (the
// container posted replaces the served one when it reads as a container).
#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/rp_db.h"
#include "competition/rp_diff.h"
#include "fake_scoring_service.h"

namespace {

std::atomic<bool> GStop{false};
void OnSignal(int) { GStop = true; }

// What the server hands out, replaced by an upload.
struct TServed {
  std::mutex lock;
  QByteArray container;
  QByteArray flights;
  int64_t contestId = 0;
  std::string name;
  double startDate = 0, endDate = 0;
  std::vector<TFakeScoringService::TFakeClass> classes;
};

// FAKE_LOCK_HOLDER="First Last": every class is held by that organiser
// (the program opens it read-only); unset, the locks are granted.
std::string LockHolder() {
  const char* holder = std::getenv("FAKE_LOCK_HOLDER");
  return holder ? holder : "";
}

std::string IsoDate(double serial) {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(serial)).toString(Qt::ISODate).toStdString() + "T00:00:00Z";
}

// Reads the container; false when it is no competition container.
bool Take(const QByteArray& bytes, const QString& fileName, TServed& served) {
  TRPDB db;
  db.FFileName = fileName;
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  QString errors;
  if (!db.LoadFromQZCX(in, errors, false)) {
    std::fprintf(stderr, "not a competition container: %s\n", qPrintable(errors));
    return false;
  }
  std::vector<TFakeScoringService::TFakeClass> classes;
  TRPDiff diff;
  for (int i = 0; i < db.ClassCount(); ++i) {
    const TContest* c = db.GetClass(i);
    classes.push_back({c->Header.Id, c->ClassName.toStdString(), 1});
    for (int d = 0; d < c->Count(); ++d)
      for (int e = 0; e < c->GetDay(d)->Count(); ++e)
        if (!c->GetDay(d)->GetEntry(e)->GetFlightFile().isEmpty()) diff.Add(c->GetDay(d)->GetEntry(e)->Header.Id, 1);
  }
  QBuffer flights;
  flights.open(QIODevice::WriteOnly);
  if (!db.SaveToStream(flights, errors, false, &diff, -16384, false))
    std::fprintf(stderr, "the flights archive is empty: %s\n", qPrintable(errors));
  std::lock_guard<std::mutex> guard(served.lock);
  served.container = bytes;
  served.flights = flights.data();
  served.contestId = db.FHeader.Id;
  served.name = db.FName.toStdString();
  served.startDate = db.FStartDate;
  served.endDate = db.FEndDate;
  served.classes = std::move(classes);
  return true;
}

loopback::HttpResponse Json(int status, const std::string& body) {
  loopback::HttpResponse r = loopback::HttpResponse::Status(status, body);
  r.headers.push_back({"Content-Type", "application/hal+json"});
  return r;
}

loopback::HttpResponse Answer(const loopback::HttpRequest& r, const std::string& base, TServed& served) {
  const QUrl url(QString::fromStdString(r.path));
  const std::string path = url.path().toStdString();
  const std::string query = url.query().toStdString();
  // The cloud account: any e-mail and password sign in as account 4242.
  if (r.method == "POST" && path.rfind("/acct/oauth2/token", 0) == 0) {
    loopback::HttpResponse token = loopback::HttpResponse::Status(200, R"({"access_token":"tok","expires_in":3600})");
    token.headers.push_back({"Content-Type", "application/json"});
    return token;
  }
  if (r.method == "GET" && path.rfind("/acct/v1/accounts/me", 0) == 0)
    return Json(200, R"({"id":"4242","email":"organiser@example.org","first_name":"Olga","last_name":"Organiser"})");
  const std::string rel = "http://" + base.substr(8) + "/rel/";
  const std::string holder = LockHolder();
  for (const std::string api : {"/rp", "/rpt"}) {
    if (path.rfind(api + "/", 0) != 0) continue;
    if (path == api + "/v1/contests" && r.method == "GET") {
      std::lock_guard<std::mutex> guard(served.lock);
      return Json(200, "{\"_embedded\":{\"" + rel + "contests\":[{\"id\":" + std::to_string(served.contestId) +
                           ",\"name\":\"" + served.name + "\",\"start_date\":\"" + IsoDate(served.startDate) +
                           "\",\"end_date\":\"" + IsoDate(served.endDate) +
                           "\",\"featured\":false,\"archived\":false,\"time_zone\":\"Europe/Berlin\","
                           "\"country\":\"DE\",\"category\":\"glider\"}]}}");
    }
    const std::string rest = path.substr(api.size());
    if (rest == "/v1/time") {
      loopback::HttpResponse time = Json(200, "{}");
      time.headers.push_back(
          {"X-Server-Time",
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("ddd, dd-MMM-yyyy HH:mm:ss 'GMT'")).toStdString()});
      return time;
    }
    std::lock_guard<std::mutex> guard(served.lock);
    const std::string contest = "/v1/contests/" + std::to_string(served.contestId);
    if (rest.rfind(contest, 0) != 0) continue;
    const std::string tail = rest.substr(contest.size());
    if (tail.empty() && r.method == "GET") {
      // The program's own version is new enough unless FAKE_MIN_VERSION says otherwise.
      const char* minimum = std::getenv("FAKE_MIN_VERSION");
      std::string hello = TFakeScoringService::HelloJson(base, api, served.contestId, served.classes, false,
                                                         minimum ? minimum : "10.5");
      if (!holder.empty()) {
        const std::string first = holder.substr(0, holder.find(' '));
        const std::string last = holder.find(' ') == std::string::npos ? "" : holder.substr(holder.find(' ') + 1);
        for (const auto& c : served.classes) {
          const size_t at = hello.find("{\"id\":" + std::to_string(c.id) + ",");
          if (at != std::string::npos)
            hello.insert(at + 1, "\"_embedded\":{\"" + rel + "lock\":{\"id\":17,\"first_name\":\"" + first +
                                     "\",\"last_name\":\"" + last + "\"}},");
        }
      }
      return Json(200, hello);
    }
    if (tail == "/flights" && r.method == "GET") return Json(200, "{\"_embedded\":{\"" + rel + "uploaded_flights\":[]}}");
    if (!holder.empty() && tail.rfind("/classes/", 0) == 0) return Json(423, R"({"message":"locked by another user"})");
    if (tail == "/download" && r.method == "GET") {
      const QByteArray& bytes = query.find("flight=") != std::string::npos ? served.flights : served.container;
      return loopback::HttpResponse::Status(200, bytes.toStdString());
    }
    if (tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "/lock") == 0) return Json(200, "{}");
    // An upload is taken whole: the service asks for no further pictures or flights.
    if (tail == "/upload" && (r.method == "POST" || r.method == "PUT"))
      return Json(200, R"({"id":")" + std::to_string(served.contestId) + R"(","diff":{"images":[],"flights":[]}})");
  }
  return loopback::HttpResponse::Status(404, "not served here");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: fake_scoring_service COMPETITION.qzcx [CONFIG_HOME]\n");
    return 2;
  }
  const QString fileName = QFileInfo(args[1]).absoluteFilePath();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(fileName));
    return 1;
  }
  TServed served;
  if (!Take(file.readAll(), fileName, served)) return 1;

  TFakeScoringService service;
  const std::string base = service.Url("");
  const QString home =
      args.size() > 2 ? QFileInfo(args[2]).absoluteFilePath()
                      : QFileInfo(fileName).absoluteDir().filePath(QStringLiteral("fake-service-config"));
  const QString pelmora = home + QStringLiteral("/Pelmora");
  QDir().mkpath(pelmora);
  {
    QFile config(pelmora + QStringLiteral("/cloud.xml"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(TFakeScoringService::ServicesXml(base).c_str()) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(config.fileName()));
      return 1;
    }
    QSettings settings(pelmora + QStringLiteral("/Volantis.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Settings/SkipSSL"), true);
  }
  service.Server().SetRecording(false);
  service.Server().SetHandler([&](const loopback::HttpRequest& r) {
    loopback::HttpResponse answer = Answer(r, base, served);
    if (answer.status == 200 && r.path.find("/upload") != std::string::npos && !r.body.empty()) {
      const QByteArray body = QByteArray::fromStdString(r.body);
      if (Take(body, fileName, served)) std::printf("  upload taken: %lld bytes\n", static_cast<long long>(body.size()));
    }
    std::printf("%s %s -> %d\n", r.method.c_str(), r.path.c_str(), answer.status);
    std::fflush(stdout);
    return answer;
  });

  std::printf("fake scoring service at %s serving competition %lld (%zu classes)\n", base.c_str(),
              static_cast<long long>(served.contestId), served.classes.size());
  std::printf("start the program with:\n  XDG_CONFIG_HOME=%s volantis %s\n", qPrintable(home), qPrintable(fileName));
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!GStop) ::pause();  // a signal ends the wait
  return 0;
}
