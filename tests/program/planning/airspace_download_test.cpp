// The airspace update against a loopback data service: the online list is
// reduced to the newest version of each set, compared with the known files,
// offered or downloaded, and the known, checked and maintained lists follow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <map>

#include "airspace_fixtures.h"
#include "core/app_paths.h"
#include "loopback_http_server.h"
#include "planning/airspace_download.h"
#include "planning/airspace_qzb.h"
#include "pump_until.h"

namespace {

QByteArray QzbBytes() {
  TAirspaceContainer c(nullptr);
  const QString shared = QStringLiteral(VOLANTIS_SHARED_DATA "/airspace/openair.txt");
  QFile f(shared);
  if (f.open(QIODevice::ReadOnly))
    c.LoadOpenAir(f.readAll(), "openair.txt");
  else
    c.LoadOpenAir(airspace_test::Circles({"A", "B"}), "t.txt");
  QByteArray out;
  SaveToQzbBytes(c, out);
  return out;
}

class TFakeUi : public IAirspaceUpdateUi {
 public:
  void ShowLatestAirspace() override { ++Latest; }
  void OfferAirspaceUpdate(const TAirspaceOffer& offer, bool manual) override {
    Offers.push_back(offer);
    Manual = manual;
  }
  int Latest = 0;
  std::vector<TAirspaceOffer> Offers;
  bool Manual = false;
};

class TFakeView : public QObject, public IAirspaceDownloadView {
 public:
  void AirspaceDownloadProgress(int index, int percent) override { Progress.emplace_back(index, percent); }
  void AirspaceDownloadDone() override { ++Done; }
  void AirspaceDownloadClosed() override { ++Closed; }
  std::vector<std::pair<int, int>> Progress;
  int Done = 0, Closed = 0;
};

class AirspaceDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    Qzb = QzbBytes();
    ASSERT_TRUE(LooksLikeQzb(Qzb));
    Server.SetHandler([this](const loopback::HttpRequest& r) {
      const auto it = Files.find(r.path);
      return it == Files.end() ? loopback::HttpResponse::Status(404) : it->second;
    });
    Dir = FDir.filePath("airspace");
    ASSERT_TRUE(QDir().mkpath(Dir));
    ASSERT_TRUE(QDir().mkpath(GetLogsDir()));
  }

  QString Known(const QString& name, bool checked) {
    const QString path = Dir + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Qzb);
    f.close();
    const int k = ++KnownCount;
    Store.setValue(QString("Airspace/Car_%1").arg(k), path);
    if (checked) Store.setValue(QString("AirspaceChecked/CAS_%1").arg(k), path);
    return path;
  }

  void Serve(const QString& list) {
    Files["/airspace/airspaces.txt"] = loopback::HttpResponse::Status(200, list.toStdString());
  }

  std::unique_ptr<TAirspaceUpdater> Updater(TAirspaceContainer& c, int asDownload = 1, bool manual = false) {
    Store.setValue("AirspaceChecked/None", QString());
    Store.sync();
    c.Reload();
    auto u = std::make_unique<TAirspaceUpdater>(c, Store, &Ui);
    u->BaseUrl = QString::fromStdString(Server.Url("/airspace/"));
    u->AirspaceDir = Dir;
    u->AsDownload = asDownload;
    u->OnlineManual = manual;
    u->OnUpdated = [this] { ++Updated; };
    return u;
  }

  QStringList Group(const QString& group) {
    QSettings fresh(Store.fileName(), Store.format());
    fresh.beginGroup(group);
    QStringList values;
    for (const QString& k : fresh.childKeys())
      if (k != "None") values << fresh.value(k).toString();
    values.sort();
    return values;
  }

  QTemporaryDir FDir;
  QSettings Store{FDir.filePath("store.ini"), QSettings::IniFormat};
  loopback::LoopbackHttpServer Server;
  std::map<std::string, loopback::HttpResponse> Files;
  QByteArray Qzb;
  QString Dir;
  TFakeUi Ui;
  int Updated = 0;
  int KnownCount = 0;
};

}  // namespace

TEST(AirspaceUpdateNames, OnlyPlainDatedQzbNamesTakePartAndTheNewestVersionStays) {
  EXPECT_TRUE(IsAirspaceUpdateName("ALPS_2024-03-01.qzb"));
  for (const char* bad : {"../X_2024-01-01.qzb", "a/ALPS_2024-03-01.qzb", "ALPS_2024-03-01.qzb.txt", "readme.txt",
                          "ALPS_24-03-01.qzb", "..._2024-03-01.qzb", "ALPS 2024-03-01.qzb"})
    EXPECT_FALSE(IsAirspaceUpdateName(bad)) << bad;
  EXPECT_EQ(AirspaceBaseName("/x/ALPS_2024-03-01.qzb"), "ALPS");
  QStringList list{"ALPS_2024-04-01.qzb", "readme.txt", "ALPS_2024-03-01.qzb", "DE_2024-01-01.qzb",
                   "ALPS_2024-05-01.qzb", "DE_2024-01-01.qzb"};
  RemoveOutdatedAirspaces(list);
  EXPECT_EQ(list, (QStringList{"readme.txt", "DE_2024-01-01.qzb", "ALPS_2024-05-01.qzb", "DE_2024-01-01.qzb"}));
}

TEST_F(AirspaceDownload, NewerVersionReplacesTheKnownOneAndNewSetsEndChecked) {
  const QString old = Known("ALPS_2024-03-01.qzb", true);
  Serve("ALPS_2024-03-01.qzb\r\nALPS_2024-04-01.qzb\r\nreadme.txt\r\n../X_2024-01-01.qzb\r\nNEW_2024-01-01.qzb\r\n");
  Files["/airspace/ALPS_2024-04-01.qzb"] = loopback::HttpResponse::Status(200, Qzb.toStdString());
  Files["/airspace/NEW_2024-01-01.qzb"] = loopback::HttpResponse::Status(200, Qzb.toStdString());
  TAirspaceContainer c(&Store);
  auto u = Updater(c);
  u->GetOnlineList();
  ASSERT_TRUE(PumpUntil([&] { return !Ui.Offers.empty(); }));
  EXPECT_FALSE(Ui.Manual);
  EXPECT_FALSE(u->OnlineBusy);
  const TAirspaceOffer offer = Ui.Offers[0];
  EXPECT_EQ(offer.NewFiles, (QStringList{"ALPS_2024-04-01.qzb", "NEW_2024-01-01.qzb"}));
  EXPECT_EQ(Group("AirspaceMaintained"), (QStringList{"ALPS_2024-04-01.qzb", "NEW_2024-01-01.qzb"}));

  TFakeView view;
  u->StartDownload(offer, &view, &view);
  ASSERT_TRUE(PumpUntil([&] { return view.Done + view.Closed > 0 && Updated > 0 && !u->OnlineBusy; }));
  EXPECT_EQ(view.Done, 1);
  EXPECT_TRUE(std::find(view.Progress.begin(), view.Progress.end(), std::make_pair(1, 100)) != view.Progress.end());
  const QString alps = Dir + "/ALPS_2024-04-01.qzb", fresh = Dir + "/NEW_2024-01-01.qzb";
  EXPECT_EQ(Group("Airspace"), (QStringList{alps, fresh}));
  EXPECT_EQ(Group("AirspaceChecked"), (QStringList{alps, fresh}));
  EXPECT_FALSE(Group("Airspace").contains(old));
  QFile f(alps);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), Qzb);
  for (const QString& name : QDir(Dir).entryList(QDir::Files)) EXPECT_TRUE(name.endsWith(".qzb")) << name.toStdString();

  // The reloaded container knows the new files.
  c.Reload();
  ASSERT_EQ(c.KnownFiles.size(), 2u);
}

TEST_F(AirspaceDownload, AnUpdatedSetStaysUncheckedWhenItsOldVersionWas) {
  Known("ALPS_2024-03-01.qzb", false);
  Known("OTHER_2024-03-01.qzb", true);
  Serve("ALPS_2024-04-01.qzb\nNEW_2024-01-01.qzb\n");
  Files["/airspace/ALPS_2024-04-01.qzb"] = loopback::HttpResponse::Status(200, Qzb.toStdString());
  Files["/airspace/NEW_2024-01-01.qzb"] = loopback::HttpResponse::Status(200, Qzb.toStdString());
  TAirspaceContainer c(&Store);
  auto u = Updater(c, 0);  // automatic: no offer, straight to the download
  u->GetOnlineList();
  ASSERT_TRUE(PumpUntil([&] { return Updated > 0 && !u->OnlineBusy; }));
  EXPECT_TRUE(Ui.Offers.empty());
  EXPECT_EQ(Group("AirspaceChecked"), (QStringList{Dir + "/NEW_2024-01-01.qzb", Dir + "/OTHER_2024-03-01.qzb"}));
  EXPECT_EQ(Group("Airspace").size(), 3);
}

TEST_F(AirspaceDownload, FailedTransfersKeepTheOldFileRegistered) {
  const QString old = Known("ALPS_2024-03-01.qzb", true);
  Serve("ALPS_2024-04-01.qzb\n");
  const std::vector<loopback::HttpResponse> failures{loopback::HttpResponse::Status(404, "missing"),
                                                      loopback::HttpResponse::Status(200, ""),
                                                      loopback::HttpResponse::Status(200, "<html>garbage</html>")};
  for (const auto& failure : failures) {
    Files["/airspace/ALPS_2024-04-01.qzb"] = failure;
    TAirspaceContainer c(&Store);
    auto u = Updater(c);
    u->ListReceived(true, "ALPS_2024-04-01.qzb\n");
    ASSERT_FALSE(Ui.Offers.empty());
    TFakeView view;
    u->StartDownload(Ui.Offers.back(), &view, &view);
    ASSERT_TRUE(PumpUntil([&] { return view.Closed > 0 && !u->OnlineBusy; }));
    EXPECT_EQ(Updated, 0);
    EXPECT_EQ(Group("Airspace"), QStringList{old});
    EXPECT_FALSE(QFile::exists(Dir + "/ALPS_2024-04-01.qzb"));
  }
  QFile log(GetLogsDir() + "/error.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("/airspace/ALPS_2024-04-01.qzb: "));
}

TEST_F(AirspaceDownload, NeverLookingOnlineStillAnswersTheManualCheck) {
  Known("ALPS_2024-04-01.qzb", true);
  Serve("ALPS_2024-04-01.qzb\n");
  TAirspaceContainer c(&Store);
  auto u = Updater(c, 2);
  u->GetOnlineList();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(Server.RequestCount(), 0u);
  EXPECT_FALSE(u->OnlineBusy);

  u->OnlineManual = true;
  u->GetOnlineList();
  ASSERT_TRUE(PumpUntil([&] { return Ui.Latest > 0; }));
  EXPECT_EQ(Server.RequestCount(), 1u);
  EXPECT_TRUE(Ui.Offers.empty());

  // A failed list request leaves the maintained list alone.
  const QStringList maintained = Group("AirspaceMaintained");
  u->ListReceived(false, QByteArray());
  EXPECT_EQ(Ui.Latest, 2);
  EXPECT_EQ(Group("AirspaceMaintained"), maintained);
}
