#include "core/data_packages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "core/image_utils.h"

namespace {

// A package site in memory; records what was asked for.
struct TFakeSite {
  std::map<QString, QByteArray> files;
  QStringList asked;
  TPackageFetch Fetch() {
    return [this](const QString& url) -> std::optional<QByteArray> {
      asked << url;
      auto it = files.find(url);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

QByteArray Read(const QString& p) {
  QFile f(p);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& p, const QByteArray& b) {
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

}  // namespace

TEST(DataPackages, PackageFileNames) {
  struct TCase {
    const char* name;
    bool ok;
  };
  const TCase cases[] = {
      {"model.3ds", true}, {"a.bat.txt", true},  {"update.bat", false}, {"LIST.TXT", false},
      {"hashlist.txt", false}, {"a.b", false},  {"../evil.dll", false}, {"sub/x.dll", false},
      {"sub\\x.dll", false},   {"/etc/passwd", false}, {"C:x.dll", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsPackageFileName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST(DataPackages, ListsFetchOnlyWhatIsMissingOrChanged) {
  QTemporaryDir dir;
  TFakeSite site;
  const QString models = dir.filePath("Models"), vali = dir.filePath("vali");
  QDir().mkpath(models);
  QDir().mkpath(vali);
  Write(models + "/old.3ds", "local");
  Write(vali + "/same.dll", "same");
  Write(vali + "/changed.dll", "v1");
  site.files["https://site/models/list.txt"] = "old.3ds\r\nnew.3ds\nupdate.bat\n../escape.3ds\n";
  site.files["https://site/models/old.3ds"] = "remote";
  site.files["https://site/models/new.3ds"] = "fresh";
  site.files["https://site/models/update.bat"] = "rm -rf";
  const QString sameMd5 = FileMd5(vali + "/same.dll").toUpper();  // digest case does not matter
  site.files["https://site/vali/hashlist.txt"] =
      sameMd5.toLatin1() + "  same.dll\n0123456789abcdef0123456789abcdef *changed.dll\n";
  site.files["https://site/vali/changed.dll"] = "v2";

  TPackageUpdater updater(site.Fetch());
  const auto updated = updater.Run({{adVali, adsHashlist, "https://site/vali/", {}, "hashlist.txt", vali},
                                    {adModels, adsList, "https://site/models/", {}, "list.txt", models}});
  EXPECT_EQ(updated, (std::set<TAutomaticDownload>{adVali, adModels}));
  EXPECT_EQ(Read(models + "/old.3ds"), "local");
  EXPECT_EQ(Read(models + "/new.3ds"), "fresh");
  EXPECT_FALSE(QFile::exists(models + "/update.bat"));
  EXPECT_FALSE(QFile::exists(dir.filePath("escape.3ds")));
  EXPECT_EQ(Read(vali + "/changed.dll"), "v2");
  EXPECT_FALSE(site.asked.contains("https://site/vali/same.dll"));
  EXPECT_FALSE(site.asked.contains("https://site/models/update.bat"));
  EXPECT_EQ(UpdateNoticeText(updated), "Validation dlls and 3d models have been updated");
}

TEST(DataPackages, SingleFilesKeepTheOldCopyWhenTheDownloadFails) {
  QTemporaryDir dir;
  TFakeSite site;
  Write(dir.filePath("airports.qzp"), "old airports");
  const QString localMd5 = FileMd5(dir.filePath("airports.qzp"));
  const TAutomaticDownloadInfo pts{adPts, adsSingleHash, "https://site/airports/", localMd5, "airports.qzp",
                                   dir.path()};
  const TAutomaticDownloadInfo plr{adPlr, adsSingle, "https://site/polars/", {}, "Volantis.plr", dir.path()};
  Write(dir.filePath("Volantis.plr"), "old polars");

  TPackageUpdater updater(site.Fetch());
  // Digest unreachable, file unreachable: nothing changes, nothing is reported.
  EXPECT_TRUE(updater.Run({pts, plr}).empty());
  EXPECT_EQ(Read(dir.filePath("airports.qzp")), "old airports");
  EXPECT_EQ(Read(dir.filePath("Volantis.plr")), "old polars");
  EXPECT_TRUE(UpdateNoticeText({}).isEmpty());

  // Same digest: not fetched. New digest but the file fails: the old copy stays.
  site.files["https://site/airports/airports.qzp.md5"] = localMd5.toUpper().toLatin1() + "  airports.qzp\n";
  EXPECT_TRUE(updater.Run({pts}).empty());
  EXPECT_FALSE(site.asked.contains("https://site/airports/airports.qzp"));
  site.files["https://site/airports/airports.qzp.md5"] = "ffffffffffffffffffffffffffffffff";
  EXPECT_TRUE(updater.Run({pts}).empty());
  EXPECT_EQ(Read(dir.filePath("airports.qzp")), "old airports");
  site.files["https://site/airports/airports.qzp"] = "new airports";
  site.files["https://site/polars/Volantis.plr"] = "new polars";
  EXPECT_EQ(updater.Run({pts, plr}), (std::set<TAutomaticDownload>{adPts, adPlr}));
  EXPECT_EQ(Read(dir.filePath("airports.qzp")), "new airports");
  EXPECT_EQ(UpdateNoticeText({adPts, adPlr}), "Waypoints and polars have been updated");
}

TEST(DataPackages, ZippedPackageUnpacksPlainEntriesOnly) {
  QTemporaryDir dir;
  TFakeSite site;
  const QString folder = dir.filePath("pkg");
  site.files["https://site/zip/pkg.zip"] =
      ZipListToStream({{"a.txt", "alpha"}, {"../up.txt", "x"}, {"sub/c.txt", "x"}, {"sub/", {}}, {"b.dat", "beta"}});
  site.files["https://site/bad/pkg.zip"] = "not a zip archive";
  std::atomic<uint8_t> state{0};
  TPackageUpdater updater(site.Fetch());
  updater.SetStateByte(&state);
  const TAutomaticDownloadInfo zipped{adLabels0, adsSingleZipped, "https://site/zip/", {}, "pkg.zip", folder};
  const TAutomaticDownloadInfo damaged{adPlr, adsSingleZipped, "https://site/bad/", {}, "pkg.zip", folder};
  EXPECT_EQ(updater.Run({damaged, zipped}), (std::set<TAutomaticDownload>{adLabels0}));
  EXPECT_EQ(state.load(), 2);
  EXPECT_EQ(Read(folder + "/a.txt"), "alpha");
  EXPECT_EQ(Read(folder + "/b.dat"), "beta");
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"a.txt", "b.dat"}));
  EXPECT_FALSE(QFile::exists(dir.filePath("up.txt")));
}
