#include "core/app_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "data_root.h"

namespace {

class Paths : public ::testing::Test {
 protected:
  QString Root() const { return GetCommonDataDir(); }
  TTestDataRoot FRoot;
};

TEST_F(Paths, EveryNamedPathLiesInTheDataFolder) {
  const struct {
    QString (*fn)();
    const char* name;
  } cases[] = {
      {GetCitCacheDir, "citcache"},          {GetPolarFilePath, "Volantis.plr"},
      {GetQzwFilePath, "Volantis.qzw"},      {GetHashesFilePath, "hashes.txt"},
      {GetPlansFilePath, "plans.json"},      {GetHgtDir, "hgt"},
      {GetTilesDbPath, "tiles.db"},          {GetUrlContainerPath, "url.container"},
      {GetWxDbPath, "WX.db"},                {GetTileListPath, "tilelist.txt"},
      {GetLabelsFilePath, "labels0.txt"},    {GetValiDir, "vali"},
      {GetConDllDir, "ConDll"},              {Get3rdPartyDir, "3rdParty"},
      {GetCloudInfPath, "cloud.inf"},        {GetCloudPdbPath, "cloud.pdb"},
      {GetContestDir, "Contest"},            {GetModelsDir, "Models"},
      {GetPicsDir, "Pics"},                  {GetPointsQzpPath, "points.qzp"},
      {GetPointsJsonPath, "points.json"},    {GetAirspaceDir, "airspace"},
      {GetAirportsFilePath, "waypoints/airports.qzp"}, {GetPilotsFilePath, "pilots.txt"},
      {GetGliderIndexPath, "gindex.txt"},    {GetLogsDir, "logs"},
      {GetMdsFilePath, "Volantis.mds"},      {GetFindCachePath, "index.dat"},
      {GetSrtmListPath, "srtmList.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(), Root() + QLatin1Char('/') + QLatin1String(c.name)) << c.name;
  EXPECT_EQ(GetDataDir(), Root() + QLatin1Char('/'));
  EXPECT_EQ(GetDataFolder(), GetDataDir());
}

TEST(PathsRoot, DefaultDataFolderIsPerUser) {
  SetDataRootOverride(QString());
  const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_EQ(GetCommonDataDir(), appData);
  EXPECT_TRUE(GetDataDir().startsWith(QDir::homePath()) || !qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
}

TEST_F(Paths, AccountNamesNeverLeaveTheShareConfigFolder) {
  const QString folder = Root() + QStringLiteral("/ShareConfigs");
  EXPECT_EQ(GetShareConfigPath(QStringLiteral("pilot@club@example.org")),
            folder + QStringLiteral("/pilot-at-club-at-example.org.cfg"));
  for (const QString& hostile : {QStringLiteral("../../etc/passwd"), QStringLiteral("..\\..\\x"),
                                 QStringLiteral("/abs/olute"), QStringLiteral(".."), QString(),
                                 QStringLiteral("a\nb"), QStringLiteral("x/../../y@z")}) {
    const QFileInfo path(GetShareConfigPath(hostile));
    EXPECT_EQ(path.path(), folder) << hostile.toStdString();
    EXPECT_EQ(QFileInfo(path.absoluteFilePath()).absolutePath(), folder) << hostile.toStdString();
    EXPECT_TRUE(path.fileName().endsWith(QStringLiteral(".cfg")));
  }
}

TEST(PathNames, PlainFileNamesOnly) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"a.txt", true},  {"..a", true},    {".hidden", true}, {"", false},      {".", false},
               {"..", false},    {"a/b", false},   {"a\\b", false},   {"/abs", false},  {"x\ty", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainFileName(QString::fromLatin1(c.name)), c.plain) << c.name;
    EXPECT_EQ(JoinPlainFileName(QStringLiteral("/f"), QString::fromLatin1(c.name)).isEmpty(), !c.plain) << c.name;
  }
  EXPECT_EQ(JoinPlainFileName(QStringLiteral("/f/"), QStringLiteral("a")), QStringLiteral("/f/a"));
}

TEST(PathTexts, TestsAndConversions) {
  const struct {
    const char* path;
    bool full, drive;
  } kinds[] = {{"C:\\", false, true},      {"C:\\a", true, true}, {"/usr/x", true, false},
               {"rel/x", false, false},    {"C:", false, false},  {"ab:\\x", true, false},
               {"\\\\srv\\share", false, false}};
  for (const auto& k : kinds) {
    EXPECT_EQ(IsFullPath(QString::fromLatin1(k.path)), k.full) << k.path;
    EXPECT_EQ(StartsWithDrive(QString::fromLatin1(k.path)), k.drive) << k.path;
  }
  const struct {
    const char* in;
    const char* out;
  } shorten[] = {{"/x/abcdefghijklmnop.igc", "abcdefghijklmnop.igc"},
                 {"/x/abcdefghijklmnopq.igc", "abcdefghij...opq.igc"},
                 {"abcdefghijklmnopqrstuvwxyz", "abcdefghij...xyz"},
                 {"short", "short"}};
  for (const auto& s : shorten) EXPECT_EQ(ShortenFileName(QString::fromLatin1(s.in)), QString::fromLatin1(s.out));
  EXPECT_EQ(SanitizeFileName(QStringLiteral("a\"b*c/d:e<f>g?h\\i|j\x01k")), QStringLiteral("a-b-c-d-e-f-g-h-i-j-k"));
}

TEST_F(Paths, LegacyFolderIsTheDataFolderForAnInstalledProgram) {
  SetProgramDirOverride(QStringLiteral("/home/pilot/volantis"));
  EXPECT_EQ(GetProgramDir(), QStringLiteral("/home/pilot/volantis/"));
  EXPECT_EQ(GetLegacyDataDir(), QStringLiteral("/home/pilot/volantis/"));
  EXPECT_EQ(GetLegacyPilotsPath(), QStringLiteral("/home/pilot/volantis/pilots.txt"));
  SetProgramDirOverride(GetProgramFilesDir());
  EXPECT_EQ(GetLegacyDataDir(), GetDataDir());
  EXPECT_EQ(GetLegacyPointsPath(), GetDataDir() + QStringLiteral("points.qzp"));
}

TEST_F(Paths, FolderQueries) {
  const QString dir = FRoot.Sibling(QStringLiteral("q"));
  WriteFileBytes(dir + QStringLiteral("/b.zip"), QByteArray(10, 'x'));
  WriteFileBytes(dir + QStringLiteral("/a.zip"), QByteArray(10, 'y'));
  WriteFileBytes(dir + QStringLiteral("/c.zip"), QByteArray(3, 'z'));
  QDir().mkpath(dir + QStringLiteral("/sub.zip"));

  QString name = QStringLiteral("untouched");
  EXPECT_EQ(FindLargestFile(dir + QStringLiteral("/*.none"), QDir::Files, name), -1);
  EXPECT_EQ(name, QStringLiteral("untouched"));
  EXPECT_EQ(FindLargestFile(dir + QStringLiteral("/*.zip"), QDir::Files, name), 0);
  EXPECT_EQ(name, QStringLiteral("a.zip")) << "the first of equal sizes";

  EXPECT_EQ(FileSize64(dir + QStringLiteral("/c.zip")), 3);
  EXPECT_EQ(FileSize64(dir + QStringLiteral("/c.*")), 3);
  EXPECT_EQ(FileSize64(dir + QStringLiteral("/none")), -1);
  EXPECT_EQ(FileSize64(dir + QStringLiteral("/*.none")), -1);
  EXPECT_EQ(ListFolderFiles(dir, QStringLiteral("*.zip")),
            (QStringList{dir + QStringLiteral("/a.zip"), dir + QStringLiteral("/b.zip"), dir + QStringLiteral("/c.zip"),
                         dir + QStringLiteral("/sub.zip")}));
  EXPECT_TRUE(IsExistingFile(dir + QStringLiteral("/a.zip")));
  EXPECT_FALSE(IsExistingFile(dir + QStringLiteral("/sub.zip")));
  EXPECT_FALSE(IsExistingFile(QString()));
}

TEST_F(Paths, ExpandLongFileNameTakesTheStoredSpelling) {
  const QString base = FRoot.Sibling(QStringLiteral("Flights"));
  FRoot.Sibling(QStringLiteral("Flights/Season"));
  WriteFileBytes(base + QStringLiteral("/Season/Task.IGC"), "x");
  EXPECT_EQ(ExpandLongFileName(base + QStringLiteral("/season/task.igc")), base + QStringLiteral("/Season/Task.IGC"));
  EXPECT_EQ(ExpandLongFileName(base + QStringLiteral("/SEASON/missing/x.igc")),
            base + QStringLiteral("/Season/missing/x.igc"));
  EXPECT_EQ(ExpandLongFileName(QStringLiteral("/")), QString());
}

TEST(TempFiles, SecondPrepareDeletesTheFirstFile) {
  const QString name = QStringLiteral("paths-test-%1.tmp").arg(QCoreApplication::applicationPid());
  bool ok = false;
  const QString path = PrepareTempFile(ok, name);
  ASSERT_TRUE(ok);
  EXPECT_EQ(QFileInfo(path).absolutePath(), GetPrivateTempDir());
  EXPECT_EQ(QFileInfo(GetPrivateTempDir()).permissions() & (QFile::WriteOther | QFile::WriteGroup), 0);
  WriteFileBytes(path, "left over");
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(PrepareTempFile(ok, name), path);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(PrepareTempFile(ok, QStringLiteral("../escape")).isEmpty());
  EXPECT_FALSE(ok);
}

// --- Migration

struct TMigrationRun {
  std::vector<std::pair<int, QString>> events;
  TMigrationEvent Event() {
    return [this](int percent, const QString& message) { events.emplace_back(percent, message); };
  }
};

TEST_F(Paths, MigrationCopiesOldDataRewritesFoldersAndLogsSuccess) {
  const QString prog = FRoot.Sibling(QStringLiteral("prog"));
  for (const char* name : {"Volantis.plr", "pilots.txt", "points.qzp", "a.cim", "world.zip", "srtmList.txt"})
    WriteFileBytes(prog + QLatin1Char('/') + QLatin1String(name), QByteArray(name));
  FRoot.Sibling(QStringLiteral("prog/Pics"));
  WriteFileBytes(prog + QStringLiteral("/Pics/glider.png"), "png");
  WriteFileBytes(prog + QStringLiteral("/Pics/.hidden"), "h");
  FRoot.Sibling(QStringLiteral("prog/Hgt"));
  WriteFileBytes(prog + QStringLiteral("/Hgt/N47E008.zip"), "hgt");
  WriteFileBytes(prog + QStringLiteral("/Hgt/N47E009.zip"), "hgt");
  const QString cache = FRoot.Sibling(QStringLiteral("oldcache"));
  WriteFileBytes(cache + QStringLiteral("/alps.cit"), "cit");
  const QString spaces = FRoot.Sibling(QStringLiteral("spaces"));
  WriteFileBytes(spaces + QStringLiteral("/Open.txt"), "airspace");
  WriteFileBytes(spaces + QStringLiteral("/other.txt"), "other");
  SetProgramDirOverride(prog);

  QSettings registry(FRoot.Sibling(QStringLiteral("reg")) + QStringLiteral("/reg.ini"), QSettings::IniFormat);
  registry.setValue(QStringLiteral("CitFolders/0"), QStringLiteral("/old/a"));
  registry.setValue(QStringLiteral("CitFolders/1"), QStringLiteral("/old/b"));
  registry.setValue(QStringLiteral("Settings/VecMap/CacheFolder"), cache);
  registry.setValue(QStringLiteral("AirspaceMaintained/0"), QStringLiteral("open.txt"));
  registry.setValue(QStringLiteral("Airspace/0"), QString(spaces + QStringLiteral("/Open.txt")));
  registry.setValue(QStringLiteral("Airspace/1"), QString(spaces + QStringLiteral("/other.txt")));
  registry.setValue(QStringLiteral("AirspaceChecked/0"), QStringLiteral("/elsewhere/Open.txt"));

  TMigrationRun run;
  ASSERT_TRUE(MigrateAppData(run.Event(), registry));

  for (const QString& p : QStringList{GetPolarFilePath(), GetPilotsFilePath(), GetPointsQzpPath(), GetSrtmListPath(),
                           GetDataDir() + QStringLiteral("a.cim"), GetDataDir() + QStringLiteral("world.zip"),
                           GetPicsDir() + QStringLiteral("/glider.png"), GetHgtDir() + QStringLiteral("/N47E008.zip"),
                           GetCitCacheDir() + QStringLiteral("/alps.cit"), GetAirspaceDir() + QStringLiteral("/Open.txt")})
    EXPECT_TRUE(IsExistingFile(p)) << p.toStdString();
  EXPECT_FALSE(QFileInfo::exists(GetPicsDir() + QStringLiteral("/.hidden")));
  EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Hgt/N47E008.zip"))) << "elevation tiles are moved";
  EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("/pilots.txt"))) << "single files are copied";
  EXPECT_FALSE(QFileInfo::exists(GetAirspaceDir() + QStringLiteral("/other.txt")));

  registry.beginGroup(QStringLiteral("CitFolders"));
  EXPECT_TRUE(registry.childKeys().isEmpty());
  registry.endGroup();
  EXPECT_EQ(registry.value(QStringLiteral("Settings/VecMap/CacheFolder")).toString(), GetCitCacheDir());
  EXPECT_EQ(registry.value(QStringLiteral("Airspace/0")).toString(), GetAirspaceDir() + QStringLiteral("/Open.txt"));
  EXPECT_EQ(registry.value(QStringLiteral("Airspace/1")).toString(), spaces + QStringLiteral("/other.txt"));
  EXPECT_EQ(registry.value(QStringLiteral("AirspaceChecked/0")).toString(),
            GetAirspaceDir() + QStringLiteral("/Open.txt"));

  // Each step reports first; the folder moves report their own ranges.
  std::vector<int> percents;
  for (const auto& [p, m] : run.events) percents.push_back(p);
  const std::vector<int> expected = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 65, 65, 70, 75, 82, 90, 95, 0};
  EXPECT_EQ(percents, expected);
  EXPECT_EQ(run.events.front().second, QStringLiteral("Updating application data: Polars"));
  EXPECT_EQ(run.events[10].second, QStringLiteral("Updating application data: Map cache"));
  EXPECT_EQ(run.events[14].second, QStringLiteral("Updating application data: SRTM data"));
  EXPECT_EQ(run.events.back().second, QString());

  const QList<QByteArray> lines = TTestDataRoot::ReadLog(QStringLiteral("mig.log")).trimmed().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines.front().contains(":  [tid=") && lines.front().contains("] Start at ") &&
              lines.front().trimmed().endsWith(" with ver10.76"))
      << lines.front().toStdString();
  EXPECT_TRUE(lines.back().trimmed().endsWith("] Success")) << lines.back().toStdString();
  const QByteArray all = TTestDataRoot::ReadLog(QStringLiteral("mig.log"));
  EXPECT_TRUE(all.contains(("Moving " + prog + "/Hgt/N47E008.zip to " + GetHgtDir() + "/N47E008.zip").toUtf8()));
  EXPECT_TRUE(all.contains(("Copying " + prog + "/Pics/glider.png to " + GetPicsDir() + "/glider.png").toUtf8()));
}

TEST_F(Paths, MigrationFromTheDataFolderItselfKeepsTheFiles) {
  WriteFileBytes(GetPolarFilePath(), "my polars");
  SetProgramDirOverride(GetDataDir());
  QTemporaryDir regDir;
  QSettings registry(regDir.filePath(QStringLiteral("reg.ini")), QSettings::IniFormat);
  EXPECT_TRUE(MigrateAppData({}, registry));
  QFile f(GetPolarFilePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("my polars"));
}

TEST(PathsMigration, AnUnusableDataFolderFailsTheMigration) {
  QTemporaryDir dir;
  WriteFileBytes(dir.filePath(QStringLiteral("file")), "x");
  SetDataRootOverride(dir.filePath(QStringLiteral("file/data")));
  SetProgramDirOverride(dir.path());
  QSettings registry(dir.filePath(QStringLiteral("reg.ini")), QSettings::IniFormat);
  TMigrationRun run;
  EXPECT_FALSE(MigrateAppData(run.Event(), registry));
  EXPECT_TRUE(run.events.empty());
  SetDataRootOverride(QString());
  SetProgramDirOverride(QString());
}

}  // namespace
