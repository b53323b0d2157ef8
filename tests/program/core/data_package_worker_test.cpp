#include "core/data_package_worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <map>
#include <mutex>

#include "core/url_container.h"
#include "data_root.h"
#include "loopback_http_server.h"
#include "pump_until.h"

namespace {

QByteArray Read(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::vector<TAutomaticDownload> TypesOf(const std::vector<TAutomaticDownloadInfo>& plan) {
  std::vector<TAutomaticDownload> types;
  for (const TAutomaticDownloadInfo& i : plan) types.push_back(i.DownloadType);
  return types;
}

// A package site on loopback: paths to bodies, anything else 404.
class TPackageSite {
 public:
  TPackageSite() { Serve({}); }
  void Serve(std::map<std::string, std::string> files) {
    FServer.SetHandler([files = std::move(files)](const loopback::HttpRequest& r) {
      auto it = files.find(r.path);
      return it == files.end() ? loopback::HttpResponse::Status(404) : loopback::HttpResponse::Status(200, it->second);
    });
  }
  QString Base() const { return QString::fromStdString(FServer.Url("")); }
  int Count(const std::string& path) const {
    int n = 0;
    for (const loopback::HttpRequest& r : FServer.Requests()) n += r.path == path;
    return n;
  }

 private:
  loopback::LoopbackHttpServer FServer;
};

struct TNotices {
  std::vector<std::pair<QString, QString>> Shown;  // header, text
  int DelayMs = 0;
  TUpdateNoticeSink Sink() {
    return [this](const QString& header, const QString& text, int delayMs) {
      Shown.emplace_back(header, text);
      DelayMs = delayMs;
    };
  }
};

// Runs one downloader to its end (it frees itself); the callbacks record
// the packages they were called for and whether they ran off the main thread.
struct TRun {
  std::mutex Lock;
  std::vector<TAutomaticDownload> Called;
  bool OnWorker = true;

  bool Go(const TAutomaticDownloads& items, const QString& base, TNotices& notices) {
    auto* d = new TAutomaticDownloader(items, base, notices.Sink());
    for (TAutomaticDownload p : {adModels, adPlr, adVali})
      d->RegisterCalback(p, [this, p](TAutomaticDownloader* sender) {
        std::lock_guard lock(Lock);
        Called.push_back(p);
        OnWorker = OnWorker && QThread::currentThread() == sender &&
                   QThread::currentThread() != QCoreApplication::instance()->thread();
      });
    QPointer<TAutomaticDownloader> watch(d);
    d->Start();
    const bool ended = PumpUntil([&] { return watch.isNull(); }, 20000);
    RunEventsFor(20);  // the queued notice
    return ended;
  }
};

}  // namespace

TEST(DataPackageWorker, PlanFollowsTheRequestAndTheFilesOnDisk) {
  TTestDataRoot root;
  const QString program = root.Sibling("program");
  SetProgramDirOverride(program);
  QDir().mkpath(program + "/Models");
  QDir().mkpath(program + "/Contest");
  WriteFileBytes(program + "/Models/glider.3ds", "shipped model");
  WriteFileBytes(program + "/Contest/scheme.qzs", "shipped scheme");
  WriteFileBytes(program + "/gindex.txt", "ASK21=82");
  QDir().mkpath(GetModelsDir());
  WriteFileBytes(GetModelsDir() + "/own.3ds", "user model");

  const TAutomaticDownloads startup{adVali, adModels, adCon, adPts, adPlr, adGdx, adContest, adLabels0};
  auto plan = BuildDownloadPlan(startup, "http://site/");
  // The shipped handicap list is copied instead of fetched.
  EXPECT_EQ(TypesOf(plan), (std::vector<TAutomaticDownload>{adVali, adModels, adCon, adPts, adPlr, adContest,
                                                             adLabels0}));
  EXPECT_EQ(Read(GetGliderIndexPath()), "ASK21=82");
  EXPECT_EQ(Read(GetModelsDir() + "/glider.3ds"), "shipped model");
  EXPECT_EQ(Read(GetModelsDir() + "/own.3ds"), "user model");
  EXPECT_EQ(Read(GetContestDir() + "/scheme.qzs"), "shipped scheme");
  struct TRow {
    TAutomaticDownloadStyle style;
    const char* url;
    const char* ref;
    QString folder;
  };
  const TRow rows[] = {
      {adsHashlist, "http://site/vali/", "hashlist.txt", GetValiDir()},
      {adsList, "http://site/models/", "list.txt", GetModelsDir()},
      {adsList, "http://site/condll/", "list.txt", GetConDllDir()},
      {adsSingleHash, "http://site/airports/", "airports.qzp", QFileInfo(GetAirportsFilePath()).absolutePath()},
      {adsSingle, "http://site/polars/", "Volantis.plr", GetCommonDataDir()},
      {adsList, "http://site/contest/", "list.txt", GetContestDir()},
      {adsSingle, "http://site/tiles/", "labels0.txt", GetCommonDataDir()},
  };
  for (size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].DownloadStyle, rows[i].style) << i;
    EXPECT_EQ(plan[i].URL, rows[i].url) << i;
    EXPECT_EQ(plan[i].RefFile, rows[i].ref) << i;
    EXPECT_EQ(QDir(plan[i].Folder), QDir(rows[i].folder)) << i;
  }

  // Present conversion programs and labels are not fetched again; the
  // airports file is checked even when not asked for, against its digest.
  for (const char* name : {"conv-cam.exe", "conv-zan.exe", "CAITrans.exe", "CAItrans.dll", "cai.dll", "cai302.dll",
                           "lxnav.dll", "vl.dll", "lxlo4.dll", "garmin.dll", "mlr.dll", "flarm.dll", "ewb.dll",
                           "ewd.dll", "ewm.dll", "zangp.dll", "ntlog.dll", "bracom.dll", "airxct.dll", "imifr.dll",
                           "fly6015.dll", "lxv.dll"})
    WriteFileBytes(GetConDllDir() + "/" + name, "x");
  WriteFileBytes(GetLabelsFilePath(), "labels");
  QDir().mkpath(QFileInfo(GetAirportsFilePath()).absolutePath());
  WriteFileBytes(GetAirportsFilePath(), "airports");
  plan = BuildDownloadPlan({adCon, adLabels0, ad3rdParty}, "http://site");
  EXPECT_EQ(TypesOf(plan), (std::vector<TAutomaticDownload>{adPts, ad3rdParty}));
  EXPECT_EQ(plan[0].Hash, FileMd5(GetAirportsFilePath()));
  EXPECT_EQ(plan[1].URL, "http://site/3rdParty/");
}

TEST(DataPackageWorker, UpdatesFromALoopbackSite) {
  TTestDataRoot root;
  SetProgramDirOverride(root.Sibling("program"));
  QDir().mkpath(GetModelsDir());
  QDir().mkpath(GetValiDir());
  WriteFileBytes(GetModelsDir() + "/old.3ds", "local model");
  WriteFileBytes(GetValiDir() + "/same.dll", "same");
  WriteFileBytes(GetPolarFilePath(), "old polars");
  const std::string sameMd5 = FileMd5(GetValiDir() + "/same.dll").toUpper().toStdString();
  const std::string checkMd5 = QCryptographicHash::hash("validator", QCryptographicHash::Md5).toHex().toStdString();

  TPackageSite site;
  site.Serve({
      {"/models/list.txt", "old.3ds\r\nnew.3ds\n../escape.3ds\nsub/evil.3ds\nsub\\evil.3ds\nupdate.bat\n"},
      {"/models/old.3ds", "remote model"},
      {"/models/new.3ds", "new model"},
      {"/models/update.bat", "rm -rf ~"},
      {"/vali/hashlist.txt", sameMd5 + "  same.dll\n" + checkMd5 + " *check.dll\n"},
      {"/vali/check.dll", "validator"},
      // no polars: the download fails
  });
  ResetAutomaticDownloadState();
  TNotices notices;
  TRun run;
  ASSERT_TRUE(run.Go({adVali, adModels, adPlr}, site.Base(), notices));

  EXPECT_EQ(AutomaticDownloadState(), 2);
  EXPECT_EQ(Read(GetModelsDir() + "/old.3ds"), "local model");  // listed and present: kept
  EXPECT_EQ(Read(GetModelsDir() + "/new.3ds"), "new model");
  EXPECT_EQ(Read(GetValiDir() + "/check.dll"), "validator");
  EXPECT_EQ(Read(GetPolarFilePath()), "old polars");  // failed download: the previous file stays
  // Names with separators and scripts are refused without asking the site.
  EXPECT_EQ(site.Count("/models/update.bat"), 0);
  EXPECT_EQ(site.Count("/models/old.3ds"), 0);
  EXPECT_EQ(site.Count("/vali/same.dll"), 0);
  EXPECT_EQ(site.Count("/airports/airports.qzp.md5"), 1);  // checked though not asked for
  EXPECT_FALSE(QFile::exists(root.Sibling("data") + "/escape.3ds"));
  EXPECT_FALSE(QDir(GetModelsDir() + "/sub").exists());
  EXPECT_FALSE(QFile::exists(GetModelsDir() + "/update.bat"));
  EXPECT_FALSE(QFile::exists(GetModelsDir() + "/sub\\evil.3ds"));

  ASSERT_EQ(notices.Shown.size(), 1u);
  EXPECT_EQ(notices.Shown[0].first, "Automatic updates");
  EXPECT_EQ(notices.Shown[0].second, "Validation dlls and 3d models have been updated");
  EXPECT_EQ(notices.DelayMs, 30000);
  EXPECT_EQ(run.Called, (std::vector<TAutomaticDownload>{adVali, adModels}));
  EXPECT_TRUE(run.OnWorker);

  // Second start: unchanged files are not fetched again, nothing to tell.
  TNotices quiet;
  TRun again;
  ASSERT_TRUE(again.Go({adVali, adModels, adPlr}, site.Base(), quiet));
  EXPECT_EQ(site.Count("/models/new.3ds"), 1);
  EXPECT_EQ(site.Count("/vali/check.dll"), 1);
  EXPECT_TRUE(quiet.Shown.empty());
  EXPECT_TRUE(again.Called.empty());
}

TEST(DataPackageWorker, SiteComesFromTheUrlTable) {
  TUrlContainer urls;
  const QString site = DataPackageSite(urls);
  EXPECT_TRUE(site.startsWith("http")) << site.toStdString();
  EXPECT_FALSE(site.endsWith('/'));
  EXPECT_TRUE(urls.GetValue("AIRSPACE").startsWith(site + "/"));
}
