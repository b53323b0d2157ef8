#include "core/url_container.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "binding/web_state.h"
#include "core/cthread.h"
#include "core/image_utils.h"
#include "loopback_http_server.h"
#include "test_pki.h"
#include "pump_until.h"

namespace {

using TPairs = std::vector<std::pair<const char*, const char*>>;

QByteArray TableJson(const TPairs& pairs) {
  QByteArray json = "{\"urls\":[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) json += ',';
    json += QByteArray("{\"key\":\"") + pairs[i].first + "\",\"value\":\"" + pairs[i].second + "\"}";
  }
  return json + "]}";
}

// A plain (unprotected) container: the zip library opens it with any password.
QByteArray PlainContainer(const QByteArray& content, const char* entry = "url.json") {
  return ZipListToStream({TZipEntry{QString::fromLatin1(entry), content}});
}

TEST(UrlTable, DefaultsByExactKey) {
  TUrlContainer table;
  const QStringList keys = table.Keys();
  ASSERT_EQ(keys.size(), 46);
  EXPECT_EQ(keys.first(), QStringLiteral("HOME"));
  EXPECT_EQ(keys.last(), QStringLiteral("MAPSERVER_SYNCSTATUS"));
  EXPECT_FALSE(table.GetValue(QStringLiteral("HOME")).isEmpty());
  EXPECT_TRUE(table.GetValue(QStringLiteral("home")).isEmpty());
  EXPECT_TRUE(table.GetValue(QStringLiteral("NO_SUCH_KEY")).isEmpty());
  EXPECT_TRUE(table.GetValue(QStringLiteral("PILOT_ID_QUERY")).endsWith(
      QStringLiteral("/Pilot/GetPilots?auth=Rwpq58bnZte&pilotid=%s")));
  EXPECT_EQ(table.GetValue(QStringLiteral("OLC_DOC")), QStringLiteral("directannouncement.html"));
  for (const QString& key : keys) {
    if (TUrlContainer::IsCredentialKey(key)) {
      EXPECT_TRUE(table.GetValue(key).startsWith(QStringLiteral("https://"))) << key.toStdString();
    }
  }
  EXPECT_TRUE(TUrlContainer::DefaultRemoteUrl().startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(TUrlContainer::DefaultRemoteUrl().endsWith(QStringLiteral("/volantis.url.container")));
}

TEST(UrlTable, SaveThenLoadRoundTripsTheBuiltInKeys) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("url.container"));
  TUrlContainer first;
  ASSERT_TRUE(first.LoadFromBytes(PlainContainer(
      TableJson({{"HOME", "http://home.test/ü"}, {"CUSTOM_KEY", "http://custom.test"}}))));
  EXPECT_EQ(first.GetValue(QStringLiteral("CUSTOM_KEY")), QStringLiteral("http://custom.test"));
  ASSERT_TRUE(first.Save(file));

  TUrlContainer second;
  ASSERT_TRUE(second.Load(file));
  EXPECT_EQ(second.GetValue(QStringLiteral("HOME")), QStringLiteral("http://home.test/ü"));
  for (const QString& key : first.Keys()) EXPECT_EQ(second.GetValue(key), first.GetValue(key)) << key.toStdString();
  EXPECT_TRUE(second.GetValue(QStringLiteral("CUSTOM_KEY")).isEmpty()) << "keys not built in are not saved";

  EXPECT_FALSE(second.Load(dir.filePath(QStringLiteral("missing.container"))));
  EXPECT_FALSE(second.Save(dir.filePath(QStringLiteral("no/such/folder/url.container"))));
}

TEST(UrlTable, BadContainersChangeNothingOrStopAtTheBadElement) {
  const QByteArray good = TableJson({{"HOME", "http://changed.test"}});
  const struct {
    const char* what;
    QByteArray container;
    bool ok;
    const char* home;  // HOME afterwards; nullptr: unchanged
  } cases[] = {
      {"one good element", PlainContainer(good), true, "http://changed.test"},
      {"empty urls", PlainContainer("{\"urls\":[]}"), false, nullptr},
      {"no urls", PlainContainer("{\"links\":[]}"), false, nullptr},
      {"not json", PlainContainer("urls"), false, nullptr},
      {"empty entry", PlainContainer(""), false, nullptr},
      {"entry of another name", PlainContainer(good, "other.json"), true, "http://changed.test"},
      {"two entries", ZipListToStream({{QStringLiteral("url.json"), good}, {QStringLiteral("b.json"), good}}), false,
       nullptr},
      {"not a zip", QByteArray("PK\x03\x04 damaged"), false, nullptr},
      {"third element lacks value",
       PlainContainer("{\"urls\":[{\"key\":\"HOME\",\"value\":\"http://1.test\"},"
                      "{\"key\":\"ANON\",\"value\":\"http://2.test\"},{\"key\":\"CIM\"},"
                      "{\"key\":\"TILES\",\"value\":\"http://4.test\"}]}"),
       false, "http://1.test"},
      {"element not an object", PlainContainer("{\"urls\":[{\"key\":\"HOME\",\"value\":\"http://1.test\"},7]}"),
       false, "http://1.test"},
      {"value not a string", PlainContainer("{\"urls\":[{\"key\":\"HOME\",\"value\":5}]}"), false, nullptr},
  };
  for (const auto& c : cases) {
    TUrlContainer table;
    const QString before = table.GetValue(QStringLiteral("HOME"));
    const QString tiles = table.GetValue(QStringLiteral("TILES"));
    EXPECT_EQ(table.LoadFromBytes(c.container), c.ok) << c.what;
    EXPECT_EQ(table.GetValue(QStringLiteral("HOME")), c.home ? QString::fromLatin1(c.home) : before) << c.what;
    EXPECT_EQ(table.GetValue(QStringLiteral("TILES")), tiles) << c.what << ": nothing after a bad element";
  }
}

TEST(UrlTable, CredentialKeysAreNeverPointedAtPlainHttp) {
  TUrlContainer table;
  const QString api = table.GetValue(QStringLiteral("RIDGEPOST_API"));
  EXPECT_FALSE(table.LoadFromBytes(PlainContainer(TableJson({{"RIDGEPOST_API", "http://api.evil.test"},
                                                             {"PILOT_ID_QUERY", "HTTP://pilots.evil.test/?auth=x"},
                                                             {"HOME", "http://new-home.test"},
                                                             {"CLOUD_DEFAULT_SERVER", "https://cloud.new.test"}}))));
  EXPECT_EQ(table.GetValue(QStringLiteral("RIDGEPOST_API")), api);
  EXPECT_TRUE(table.GetValue(QStringLiteral("PILOT_ID_QUERY")).startsWith(QStringLiteral("https://")));
  EXPECT_EQ(table.GetValue(QStringLiteral("HOME")), QStringLiteral("http://new-home.test"));
  EXPECT_EQ(table.GetValue(QStringLiteral("CLOUD_DEFAULT_SERVER")), QStringLiteral("https://cloud.new.test"));
}

TEST(UrlTable, ThePasswordIsASettingWithTheBuiltInDefault) {
  EXPECT_EQ(TUrlContainer::DefaultContainerPassword(), QByteArray("harbour.slate"));
  TUrlContainer other;
  other.SetContainerPassword("another.secret");
  const QByteArray container = other.SaveToBytes();
  ASSERT_FALSE(container.isEmpty());
  TUrlContainer byDefault;
  EXPECT_FALSE(byDefault.LoadFromBytes(container)) << "a wrong password is refused";
  byDefault.SetContainerPassword("another.secret");
  EXPECT_TRUE(byDefault.LoadFromBytes(container));
  byDefault.SetContainerPassword({});
  EXPECT_TRUE(byDefault.LoadFromBytes(TUrlContainer().SaveToBytes())) << "empty restores the default";
}

// --- Archives made by the zip tools

class UrlTableTools : public ::testing::Test {
 protected:
  static int Run(const QString& program, const QStringList& args, const QString& dir, QByteArray* out = nullptr,
                 const QString& input = QString()) {
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!input.isEmpty()) p.setStandardInputFile(input);
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  QString Entry() {
    const QString path = FDir.filePath(QStringLiteral("url.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(TableJson({{"HOME", "http://tool.test"}, {"ANON", "http://anon.tool.test"}}));
    return path;
  }
  QTemporaryDir FDir;
};

TEST_F(UrlTableTools, ContainersOfTheSevenZipToolLoad) {
  const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
  if (sevenZip.isEmpty()) GTEST_SKIP() << "7z not installed";
  Entry();
  ASSERT_EQ(Run(sevenZip, {"a", "-tzip", "-mx=5", "-pharbour.slate", "made.container", "url.json"}, FDir.path()), 0);
  TUrlContainer table;
  ASSERT_TRUE(table.Load(FDir.filePath(QStringLiteral("made.container"))));
  EXPECT_EQ(table.GetValue(QStringLiteral("HOME")), QStringLiteral("http://tool.test"));

  // And the other way: the tool opens ours with the password, and only with it.
  ASSERT_TRUE(table.Save(FDir.filePath(QStringLiteral("ours.container"))));
  QByteArray json;
  ASSERT_EQ(Run(sevenZip, {"x", "-so", "-pharbour.slate", "ours.container"}, FDir.path(), &json), 0);
  EXPECT_TRUE(json.startsWith("{\"urls\":[{\"key\":\"HOME\",\"value\":\"http://tool.test\"}")) << json.left(80).data();
  EXPECT_NE(Run(sevenZip, {"t", "-pwrong", "ours.container"}, FDir.path()), 0);
  QByteArray listing;
  Run(sevenZip, {"l", "-slt", "ours.container"}, FDir.path(), &listing);
  EXPECT_TRUE(listing.contains("Encrypted = +"));
  EXPECT_TRUE(listing.contains("Method = ZipCrypto Deflate")) << listing.data();
}

TEST_F(UrlTableTools, ContainersOfTheZipToolLoad) {
  const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
  if (zip.isEmpty()) GTEST_SKIP() << "zip not installed";
  Entry();
  ASSERT_EQ(Run(zip, {"-q", "-P", "harbour.slate", "made.container", "url.json"}, FDir.path()), 0);
  TUrlContainer table;
  EXPECT_TRUE(table.Load(FDir.filePath(QStringLiteral("made.container"))));
  EXPECT_EQ(table.GetValue(QStringLiteral("ANON")), QStringLiteral("http://anon.tool.test"));

  // Packed from a pipe the tool writes sizes after the data, and the
  // password check byte comes from the file time instead of the CRC.
  ASSERT_EQ(Run(zip, {"-q", "-P", "harbour.slate", "piped.container", "-"}, FDir.path(), nullptr, Entry()), 0);
  TUrlContainer piped;
  EXPECT_TRUE(piped.Load(FDir.filePath(QStringLiteral("piped.container"))));
  EXPECT_EQ(piped.GetValue(QStringLiteral("HOME")), QStringLiteral("http://tool.test"));
  TUrlContainer wrong;
  wrong.SetContainerPassword("harbour.slatf");
  EXPECT_FALSE(wrong.Load(FDir.filePath(QStringLiteral("piped.container"))));
}

// --- Refresh from the network

class UrlTableFetch : public ::testing::Test {
 protected:
  UrlTableFetch()
      : FIdentity(loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false)),
        FAcceptor(FIdentity.Acceptor()),
        FServer(FAcceptor.get()) {
    // The test certificate is self-signed: the user's own opt-out stands in.
    TCWebState::CheckSSL(false);
    FServer.SetHandler([this](const loopback::HttpRequest& r) {
      if (r.path != "/volantis.url.container") return loopback::HttpResponse::Status(404, "no");
      loopback::HttpResponse answer = loopback::HttpResponse::Status(200);
      answer.body = FContainer.toStdString();
      answer.delayMs = FDelayMs;
      return answer;
    });
  }
  ~UrlTableFetch() override {
    PumpUntil([] { return TCThread::LiveRegistrations() == 0; });
    RunEventsFor(20);
    TCWebState::CheckSSL(true);
  }
  QString Url(const char* path) const { return QString::fromStdString(FServer.Url(path)); }

  loopback::Identity FIdentity;
  std::unique_ptr<loopback::OpenSslAcceptor> FAcceptor;
  loopback::LoopbackHttpServer FServer;
  QByteArray FContainer;
  int FDelayMs = 0;
};

TEST_F(UrlTableFetch, AFetchedTableIsAppliedAndReportedOnce) {
  TUrlContainer remote;
  remote.LoadFromBytes(PlainContainer(TableJson({{"HOME", "http://fetched.test"}})));
  FContainer = remote.SaveToBytes();
  TUrlContainer table;
  int calls = 0;
  bool onMain = false;
  table.Fetch(Url("/volantis.url.container"), [&] {
    ++calls;
    onMain = QThread::currentThread() == qApp->thread();
  });
  ASSERT_TRUE(PumpUntil([&] { return calls > 0 && TCThread::LiveRegistrations() == 0; }));
  RunEventsFor(50);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(table.GetValue(QStringLiteral("HOME")), QStringLiteral("http://fetched.test"));
  EXPECT_EQ(FServer.RequestCount(), 1u);
}

TEST_F(UrlTableFetch, OnlyHttpsIsFetchedWithNoFallBack) {
  TUrlContainer table;
  int calls = 0;
  loopback::LoopbackHttpServer plain;
  plain.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, "x"); });
  table.Fetch(QString::fromStdString(plain.Url("/volantis.url.container")), [&] { ++calls; });
  table.Fetch(Url("/missing"), [&] { ++calls; });
  ASSERT_TRUE(PumpUntil([&] { return FServer.RequestCount() == 1 && TCThread::LiveRegistrations() == 0; }));
  RunEventsFor(100);
  EXPECT_EQ(plain.RequestCount(), 0u) << "a plain-http table is never asked for";
  EXPECT_EQ(FServer.RequestCount(), 1u) << "a failure is not retried over http";
  EXPECT_EQ(calls, 0);
}

TEST_F(UrlTableFetch, ATableGoneBeforeTheAnswerIsLeftAlone) {
  FContainer = TUrlContainer().SaveToBytes();
  FDelayMs = 200;
  int calls = 0;
  {
    TUrlContainer table;
    table.Fetch(Url("/volantis.url.container"), [&] { ++calls; });
  }
  ASSERT_TRUE(PumpUntil([&] { return FServer.RequestCount() == 1 && TCThread::LiveRegistrations() == 0; }));
  RunEventsFor(50);
  EXPECT_EQ(calls, 0);
}

}  // namespace
