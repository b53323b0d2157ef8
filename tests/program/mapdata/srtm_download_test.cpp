// The terrain-cell downloader: which cells a flight's rectangle queues, the
// mirror rounds over FTP (pyftpdlib on loopback) and HTTP (the loopback
// server), whole files only, the mirror list's age, and the proxy.
#include <QDateTime>
#include <QDirIterator>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>

#include "binding/web_state.h"
#include "core/http_utils.h"
#include "core/prompt.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "loopback_ftp_server.h"
#include "loopback_http_server.h"
#include "loopback_proxies.h"
#include "mapdata/srtm_download.h"
#include "mapdata_fixture.h"
#include "wait_until.h"

using loopback::HttpRequest;
using loopback::HttpResponse;

namespace {

float RadF(double deg) { return static_cast<float>(deg * std::numbers::pi / 180.0); }

// l/r west and east; t/b the two latitudes as the caller orders them.
TLoLaRect RectDeg(double west, double lat1, double east, double lat2) {
  return LoLaRect(RadF(west), RadF(lat1), RadF(east), RadF(lat2));
}

// One archive per name, made once: an archive carries the time it was made.
QByteArray CellZip(const QString& name) {
  static std::mutex lock;
  static QHash<QString, QByteArray> made;
  std::lock_guard<std::mutex> guard(lock);
  QByteArray& zip = made[name];
  if (zip.isEmpty())
    zip = ZipListToStream({{QString(name).replace(QStringLiteral(".zip"), QString()), QByteArray(5000, '\x07')}});
  return zip;
}

// What the events told, in order.
struct TJournal {
  std::mutex Lock;
  QStringList TileEnds;
  QStringList Messages;

  QStringList Ends() {
    std::lock_guard<std::mutex> lock(Lock);
    return TileEnds;
  }
  QStringList Texts() {
    std::lock_guard<std::mutex> lock(Lock);
    return Messages;
  }
};

class SrtmDownload : public MapDataFolder {
 protected:
  void TearDown() override {
    SetProxySettingsSource({});
    MapDataFolder::TearDown();
  }
  QString Tmp() const { return FTemp.filePath(QStringLiteral("tmp")); }
  QString ListPath() const { return FTemp.filePath(QStringLiteral("srtmList.txt")); }
  void WriteList(const QString& text, int ageDays = 0) {
    ASSERT_TRUE(WriteBytes(ListPath(), text.toLatin1()));
    if (ageDays > 0) {
      QFile f(ListPath());
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime));
    }
  }
  // A downloader with its events in the journal, not started.
  std::unique_ptr<TSRTMDownload> New() {
    auto d = std::make_unique<TSRTMDownload>(Hgt(), Tmp());
    d->ListPath = ListPath();
    d->FailPauseMs = 10;
    d->OnTileEnd = [this](TSRTMDownload&, const QString& path) {
      std::lock_guard<std::mutex> lock(Journal.Lock);
      Journal.TileEnds << path;
    };
    d->OnProgress = [this](TSRTMDownload&, uint8_t, const QString& msg) {
      std::lock_guard<std::mutex> lock(Journal.Lock);
      Journal.Messages << msg;
    };
    return d;
  }
  QString HttpMirror(const loopback::LoopbackHttpServer& server, const char* hint = "HTTP mirror") const {
    return QStringLiteral("http,http://127.0.0.1:%1,/srtm/,,,%2\r\n").arg(server.Port()).arg(QLatin1String(hint));
  }
  // Serves the cells by name under /srtm/; anything else is 404.
  static HttpResponse Serve(const HttpRequest& r) {
    const std::string prefix = "/srtm/";
    if (r.path.rfind(prefix, 0) != 0) return HttpResponse::Status(404, "no");
    return HttpResponse::Status(200, CellZip(QString::fromStdString(r.path.substr(prefix.size()))).toStdString());
  }

  TJournal Journal;
};

}  // namespace

TEST(SrtmNames, CellsAreNamedAfterTheirSouthWestCorner) {
  const struct {
    int lon, lat;
    const char* name;
  } cases[] = {{14, 46, "N46E014.hgt.zip"},   {-71, -13, "S13W071.hgt.zip"}, {0, 0, "N00E000.hgt.zip"},
               {-1, -1, "S01W001.hgt.zip"},   {179, 59, "N59E179.hgt.zip"},  {-179, -60, "S60W179.hgt.zip"}};
  for (const auto& c : cases) EXPECT_EQ(TSRTMDownload::TileFileName(c.lon, c.lat), c.name) << c.name;
}

TEST(SrtmNames, OnlyAWholeZipArchiveCounts) {
  const QByteArray zip = CellZip(QStringLiteral("N46E014.hgt.zip"));
  ASSERT_TRUE(TSRTMDownload::IsWholeZip(zip));
  const struct {
    const char* what;
    QByteArray bytes;
  } refused[] = {{"empty", {}},
                 {"cut by one byte", zip.left(zip.size() - 1)},
                 {"cut in half", zip.left(zip.size() / 2)},
                 {"an error page", QByteArray("<html><body>Not here</body></html>")},
                 {"trailing bytes", zip + QByteArray("xyz")},
                 {"no local header", QByteArray(4, 'x') + zip.mid(4)}};
  for (const auto& c : refused) EXPECT_FALSE(TSRTMDownload::IsWholeZip(c.bytes)) << c.what;
}

TEST(SrtmHostList, LinesWithFewerThanThreeFieldsAreSkipped) {
  THostList list;
  list.LoadFromStrings({"FTP, ftp.example.org, /srtm/, user, secret, First", "\"Http\",\"http://b.example\",\"/x/\"",
                        "ftp,onlyhost", "", "whatever,c.example,dir"});
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetHost(0).Protocol, THostProtocol::hpFtp);
  EXPECT_EQ(list.GetHost(0).Name, "ftp.example.org");
  EXPECT_EQ(list.GetHost(0).Folder, "/srtm/");
  EXPECT_EQ(list.GetHost(0).UserName, "user");
  EXPECT_EQ(list.GetHost(0).Password, "secret");
  EXPECT_EQ(list.GetHost(0).Hint, "First");
  EXPECT_EQ(list.GetHost(1).Protocol, THostProtocol::hpHttp);
  EXPECT_EQ(list.GetHost(1).Name, "http://b.example");
  EXPECT_EQ(list.GetHost(2).Protocol, THostProtocol::hpFtp);
  EXPECT_TRUE(list.GetHost(2).UserName.isEmpty());
  list.Delete(7);
  list.Delete(-1);
  EXPECT_EQ(list.Count(), 3);
  list.Delete(0);
  EXPECT_EQ(list.GetHost(0).Name, "http://b.example");
}

TEST_F(SrtmDownload, ARectangleQueuesTheCellsUnderIt) {
  const struct {
    const char* what;
    TLoLaRect rect;
    QStringList queued;
  } cases[] = {
      {"south first", RectDeg(13.2, 45.5, 14.8, 46.5),
       {"N45E013.hgt.zip", "N45E014.hgt.zip", "N46E013.hgt.zip", "N46E014.hgt.zip"}},
      {"north first", RectDeg(13.2, 46.5, 14.8, 45.5),
       {"N45E013.hgt.zip", "N45E014.hgt.zip", "N46E013.hgt.zip", "N46E014.hgt.zip"}},
      {"south and west", RectDeg(-70.6, -12.3, -70.2, -12.1), {"S13W071.hgt.zip"}},
      {"a whole-degree west bound", RectDeg(-70.0, -12.3, -69.5, -12.1), {"S13W070.hgt.zip"}},
      {"a whole-degree north bound", RectDeg(7.2, 45.5, 7.4, 46.0), {"N45E007.hgt.zip", "N46E007.hgt.zip"}},
      {"north of the cover", RectDeg(10.2, 61.0, 10.4, 61.5), {}},
      {"reaching over 60 degrees", RectDeg(10.2, 59.5, 10.4, 61.5), {"N59E010.hgt.zip", "N60E010.hgt.zip"}},
      {"south of the cover", RectDeg(-68.5, -62.0, -68.2, -61.1), {}},
      {"not a number", LoLaRect(NAN, 0.5f, 0.2f, 0.6f), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = New();
    d->AddRect(c.rect);
    EXPECT_EQ(d->Queue(), c.queued);
  }
}

TEST_F(SrtmDownload, PresentFilesAndCellsSeenThisRunAreNotQueuedAgain) {
  ASSERT_TRUE(WriteBytes(Hgt() + "/N46E014.hgt.zip", CellZip("N46E014.hgt.zip")));
  auto d = New();
  d->AddRect(RectDeg(13.2, 45.5, 14.8, 46.5));
  EXPECT_EQ(d->Queue(), (QStringList{"N45E013.hgt.zip", "N45E014.hgt.zip", "N46E013.hgt.zip"}));
  d->AddRect(RectDeg(13.5, 46.2, 13.6, 45.2));
  EXPECT_EQ(d->Queue(), (QStringList{"N45E013.hgt.zip", "N45E014.hgt.zip", "N46E013.hgt.zip"}));
}

TEST_F(SrtmDownload, AFailingFtpMirrorIsFollowedByAServingHttpMirror) {
  if (loopback::LoopbackFtpServer::Python().empty()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  // The FTP mirror has the folder but not the file.
  const QString ftpRoot = FTemp.filePath("ftp");
  QDir().mkpath(ftpRoot + "/srtm");
  loopback::LoopbackFtpServer ftp;
  ASSERT_TRUE(ftp.Start(ftpRoot.toStdString(), "pilot", "hill-secret"));
  loopback::LoopbackHttpServer http;
  http.SetHandler(Serve);
  WriteList(QStringLiteral("FTP,%1,srtm,pilot,hill-secret,FTP mirror\r\n").arg(QString::fromStdString(ftp.Host())) +
            HttpMirror(http));

  auto d = New();
  d->start();
  d->AddRect(RectDeg(14.2, 46.2, 14.4, 46.4));
  ASSERT_TRUE(WaitUntil([&] { return Journal.Ends().size() >= 2; }));
  const QString target = Hgt() + "/N46E014.hgt.zip";
  EXPECT_EQ(Journal.Ends(), (QStringList{target, QString()}));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), CellZip("N46E014.hgt.zip"));
  ASSERT_EQ(http.RequestCount(), 1u);
  EXPECT_EQ(http.Requests()[0].path, "/srtm/N46E014.hgt.zip");
  EXPECT_TRUE(Journal.Texts().contains("FTP mirror..."));
  EXPECT_TRUE(Journal.Texts().contains("HTTP mirror..."));
  EXPECT_TRUE(d->Queue().isEmpty());
}

TEST_F(SrtmDownload, AnFtpMirrorDeliversWithItsLoginAndThePasswordStaysOutOfTheLog) {
  if (loopback::LoopbackFtpServer::Python().empty()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  const QString ftpRoot = FTemp.filePath("ftp");
  QDir().mkpath(ftpRoot + "/pub/srtm");
  ASSERT_TRUE(WriteBytes(ftpRoot + "/pub/srtm/N46E014.hgt.zip", CellZip("N46E014.hgt.zip")));
  ASSERT_TRUE(WriteBytes(ftpRoot + "/pub/srtm/N46E015.hgt.zip", CellZip("N46E015.hgt.zip")));
  loopback::LoopbackFtpServer ftp;
  ASSERT_TRUE(ftp.Start(ftpRoot.toStdString(), "pilot", "hill-secret"));
  loopback::LoopbackHttpServer http;
  http.SetHandler(Serve);
  // A wrong password first: that mirror fails and the next one logs in.
  WriteList(QStringLiteral("FTP,%1,/pub/srtm,pilot,wrong-word,Wrong\r\nFTP,%1,/pub/srtm,pilot,hill-secret,Right\r\n")
                .arg(QString::fromStdString(ftp.Host())) +
            HttpMirror(http));
  const QString log = FTemp.filePath("traffic.log");
  TCWebState::SetLogFile(log);

  auto d = New();
  d->start();
  d->AddRect(RectDeg(14.2, 46.2, 15.4, 46.4));
  ASSERT_TRUE(WaitUntil([&] { return Journal.Ends().size() >= 3; }));
  d->Stop();
  d->Join();
  TCWebState::SetLogFile(QString());
  EXPECT_EQ(Journal.Ends(), (QStringList{Hgt() + "/N46E014.hgt.zip", Hgt() + "/N46E015.hgt.zip", QString()}));
  EXPECT_EQ(http.RequestCount(), 0u);
  for (const char* name : {"N46E014.hgt.zip", "N46E015.hgt.zip"}) {
    QFile file(Hgt() + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(file.readAll(), CellZip(name)) << name;
  }
  const QString traffic = ReadText(log);
  EXPECT_TRUE(traffic.contains("RETR N46E014.hgt.zip")) << traffic.toStdString();
  EXPECT_TRUE(traffic.contains("PASS ***"));
  EXPECT_FALSE(traffic.contains("hill-secret"));
  EXPECT_FALSE(traffic.contains("wrong-word"));
  // No partial file is left in the temporary folder.
  EXPECT_TRUE(QDir(Tmp()).entryList(QDir::Files).isEmpty());
}

TEST_F(SrtmDownload, ACellThatNoMirrorHasIsDroppedAfterThreeRounds) {
  loopback::LoopbackHttpServer http;
  http.SetHandler([](const HttpRequest&) { return HttpResponse::Status(404, "none"); });
  WriteList(HttpMirror(http));
  auto d = New();
  d->start();
  d->AddRect(RectDeg(14.2, 46.2, 14.4, 46.4));
  ASSERT_TRUE(WaitUntil([&] { return !Journal.Ends().isEmpty(); }));
  EXPECT_EQ(Journal.Ends(), QStringList{QString()});
  EXPECT_EQ(http.RequestCount(), static_cast<size_t>(TSRTMDownload::kMaxRounds));
  EXPECT_TRUE(d->Queue().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Hgt() + "/N46E014.hgt.zip"));
  // Dropped in this run: the same flight again queues nothing.
  d->AddRect(RectDeg(14.2, 46.2, 14.4, 46.4));
  EXPECT_TRUE(d->Queue().isEmpty());
}

TEST_F(SrtmDownload, WithoutAnyMirrorCellsAreDroppedToo) {
  auto d = New();  // no list and no list address
  d->start();
  d->AddRect(RectDeg(14.2, 46.2, 15.4, 46.4));
  ASSERT_TRUE(WaitUntil([&] { return !Journal.Ends().isEmpty(); }));
  EXPECT_EQ(Journal.Ends(), QStringList{QString()});
  EXPECT_TRUE(d->Queue().isEmpty());
}

TEST_F(SrtmDownload, OnlyAWholeArchiveReachesTheFolder) {
  const QByteArray zip = CellZip("N46E014.hgt.zip");
  const struct {
    const char* what;
    HttpResponse response;
  } cases[] = {
      {"a body cut short", [&] {
         HttpResponse r;
         r.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(zip.size()) + "\r\nConnection: close\r\n\r\n" +
                 zip.left(zip.size() / 2).toStdString();
         r.closeAfter = true;
         return r;
       }()},
      {"a whole body of a cut archive", HttpResponse::Status(200, zip.left(zip.size() - 10).toStdString())},
      {"an error page with 200", HttpResponse::Status(200, "<html>moved</html>")},
      {"an empty answer", HttpResponse::Status(204)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    loopback::LoopbackHttpServer http;
    const HttpResponse response = c.response;
    http.SetHandler([response](const HttpRequest&) { return response; });
    WriteList(HttpMirror(http));
    Journal.TileEnds.clear();
    auto d = New();
    d->start();
    d->AddRect(RectDeg(14.2, 46.2, 14.4, 46.4));
    ASSERT_TRUE(WaitUntil([&] { return !Journal.Ends().isEmpty(); }));
    d->Stop();
    d->Join();
    EXPECT_EQ(Journal.Ends(), QStringList{QString()});
    EXPECT_EQ(QDir(Hgt()).entryList(QDir::Files | QDir::Hidden), QStringList{});
  }
}

TEST_F(SrtmDownload, TheMirrorListIsFetchedWhenOlderThanThirtyDays) {
  loopback::LoopbackHttpServer mirror;
  mirror.SetHandler(Serve);
  loopback::LoopbackHttpServer lists;
  const std::string fresh = HttpMirror(mirror, "Fetched mirror").toStdString();
  lists.SetHandler([fresh](const HttpRequest&) { return HttpResponse::Status(200, fresh); });
  const QString stale = "http,http://127.0.0.1:1,/nowhere/,,,Old mirror\r\n";

  const struct {
    const char* what;
    int ageDays;
    bool fetched;
    double lon;  // a cell of its own
  } cases[] = {{"31 days old", 31, true, 14.2}, {"a day old", 1, false, 16.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteList(stale, c.ageDays);
    const size_t before = lists.RequestCount();
    Journal.TileEnds.clear();
    auto d = New();
    d->ListUrl = QString::fromStdString(lists.Url("/hgtcorr/srtmList.txt"));
    d->start();
    // The queue runs empty once the list was dealt with and the cell was fetched or dropped.
    d->AddRect(RectDeg(c.lon, 46.2, c.lon + 0.2, 46.4));
    ASSERT_TRUE(WaitUntil([&] { return Journal.Ends().contains(QString()); }));
    d->Stop();
    d->Join();
    EXPECT_EQ(lists.RequestCount() - before, c.fetched ? 1u : 0u);
    // Only the fetched list names a mirror that has the cell.
    EXPECT_EQ(QFileInfo::exists(Hgt() + "/" + TSRTMDownload::TileFileName(static_cast<int>(c.lon), 46)), c.fetched);
    EXPECT_EQ(ReadText(ListPath()), c.fetched ? QString::fromStdString(fresh) : stale);
  }
  // A list that cannot be fetched leaves the stored one.
  WriteList(stale, 31);
  Journal.TileEnds.clear();
  auto d = New();
  d->ListUrl = "http://127.0.0.1:1/srtmList.txt";
  d->start();
  d->AddRect(RectDeg(15.2, 46.2, 15.4, 46.4));
  ASSERT_TRUE(WaitUntil([&] { return Journal.Ends().contains(QString()); }));
  d->Stop();
  d->Join();
  EXPECT_EQ(ReadText(ListPath()), stale);
}

TEST_F(SrtmDownload, TheProxyServesTheListAndAfterAResetTheMirrors) {
  if (loopback::LoopbackFtpServer::Python().empty()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  loopback::LoopbackFtpServer ftp;
  const QString ftpRoot = FTemp.filePath("ftp");
  QDir().mkpath(ftpRoot);
  ASSERT_TRUE(ftp.Start(ftpRoot.toStdString(), "pilot", "hill-secret"));
  loopback::LoopbackHttpServer mirror;
  mirror.SetHandler(Serve);
  loopback::LoopbackHttpServer lists;
  const std::string list =
      QStringLiteral("ftp,%1,/,,,FTP mirror\r\n").arg(QString::fromStdString(ftp.Host())).toStdString() +
      HttpMirror(mirror).toStdString();
  lists.SetHandler([list](const HttpRequest&) { return HttpResponse::Status(200, list); });
  loopback::LoopbackHttpProxy first, second;
  std::mutex lock;
  int proxyPort = first.Port();
  SetProxySettingsSource([&](TProxySettingValues& v) {
    std::lock_guard<std::mutex> guard(lock);
    v.ProxyOption = 2;
    v.ProxyAddress = "127.0.0.1";
    v.ProxyPort = QString::number(proxyPort);
    return true;
  });

  auto d = New();
  d->ListUrl = QString::fromStdString(lists.Url("/srtmList.txt"));
  d->start();
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(ListPath()); }));
  ASSERT_EQ(first.RequestLines().size(), 1u);
  EXPECT_EQ(first.RequestLines()[0], "GET " + lists.Url("/srtmList.txt") + " HTTP/1.1");
  {
    std::lock_guard<std::mutex> guard(lock);
    proxyPort = second.Port();
  }
  d->ResetProxySettings();
  d->AddRect(RectDeg(14.2, 46.2, 14.4, 46.4));
  ASSERT_TRUE(WaitUntil([&] { return Journal.Ends().size() >= 2; }));
  EXPECT_TRUE(QFileInfo::exists(Hgt() + "/N46E014.hgt.zip"));
  EXPECT_EQ(first.RequestLines().size(), 1u);
  // The FTP mirror was asked for through the proxy too (which refuses FTP),
  // then the HTTP mirror delivered through it.
  const std::vector<std::string> lines = second.RequestLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "GET " + mirror.Url("/srtm/N46E014.hgt.zip") + " HTTP/1.1");
}

// Every shared IGC file opened through the flight container queues exactly
// the 1° cells of its bounding box within 60° of the equator; nothing is
// fetched, since the thread does not run.
TEST_F(SrtmDownload, OpenedFlightsQueueTheCellsOfTheirBoundingBox) {
  QStringList files;
  QDirIterator it(QStringLiteral(VOLANTIS_SHARED_DATA "/igc"), {QStringLiteral("*.igc"), QStringLiteral("*.IGC")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  if (files.isEmpty()) GTEST_SKIP() << "no shared IGC files";
  files.sort();
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  for (const bool on : {true, false}) {
    for (const QString& path : files) {
      SCOPED_TRACE(path.toStdString() + (on ? " on" : " off"));
      auto d = New();
      TFlightContainer container;
      container.SetOptions({false, on});
      container.SetTerrainRequest([&](const TLoLaRect& r) { d->AddRect(r); });
      TFlight* flight = container.Open(path, 0);
      ASSERT_NE(flight, nullptr);
      if (!on) {
        EXPECT_TRUE(d->Queue().isEmpty());
        continue;
      }
      double minLo = 1e9, maxLo = -1e9, minLa = 1e9, maxLa = -1e9;
      for (const TFix& f : flight->Fixes()) {
        minLo = std::min(minLo, double(f.lo));
        maxLo = std::max(maxLo, double(f.lo));
        minLa = std::min(minLa, double(f.la));
        maxLa = std::max(maxLa, double(f.la));
      }
      // To the micro-degree: a fix exactly on a whole degree is in the cell north or east of it.
      const auto deg = [](double rad) {
        return static_cast<int>(std::floor(std::round(rad * 180.0 / std::numbers::pi * 1e6) / 1e6));
      };
      std::set<QString> expected;
      for (int lat = deg(minLa); lat <= deg(maxLa); ++lat)
        for (int lon = deg(minLo); lon <= deg(maxLo); ++lon)
          if (std::abs(lat) <= 60) expected.insert(TSRTMDownload::TileFileName(lon, lat));
      const QStringList queued = d->Queue();
      EXPECT_EQ(std::set<QString>(queued.begin(), queued.end()), expected);
      EXPECT_EQ(queued.size(), static_cast<qsizetype>(expected.size()));
      EXPECT_FALSE(expected.empty());
    }
  }
  EXPECT_TRUE(QDir(Hgt()).entryList(QDir::Files).isEmpty());
}
