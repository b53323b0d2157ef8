/*
 * Builds every path the program uses from two roots, the program folder and the per-user data
 * folder. Each root can be replaced through an override guarded by a mutex, so that any thread may
 * ask for a path. Names inside the data folder come from one table looked up by TDataItem, which
 * the header's getters reach through GetDataItemPath. The remaining functions test and tidy paths
 * and prepare a temporary file in a per-user folder checked for owner and permissions.
 * MigrateAppData runs the one-time copy of program-folder data, calling the transfer and registry
 * helpers in a fixed order and reporting percentages to the caller's event.
 */
#include "core/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <mutex>

#include "core/app_error.h"
#include "core/date_utils.h"
#include "core/log_writer.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Globals", text); }

// Guards both overrides; the getters read an override under the lock, so a concurrent Set call
// cannot tear a read.
std::mutex OverrideMutex;
QString DataRootOverride;   // without trailing "/"; empty: the per-user folder
QString ProgramDirOverride;  // with trailing "/"; empty: the running program's

QString WithSlash(const QString& dir) {
  return dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Trailing slashes are stripped but a lone "/" survives: "/a//" becomes "/a", and "/" stays "/".
QString WithoutSlash(QString dir) {
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir;
}

struct TDataItemName {
  TDataItem Item;
  const char* Name;
};

// The one table of names in the data folder.
constexpr TDataItemName DataItemNames[] = {
    {TDataItem::CitCache, "citcache"},
    {TDataItem::PolarFile, "Volantis.plr"},
    {TDataItem::QzwFile, "Volantis.qzw"},
    {TDataItem::HashesFile, "hashes.txt"},
    {TDataItem::PlansFile, "plans.json"},
    {TDataItem::HgtDir, "hgt"},
    {TDataItem::TilesDb, "tiles.db"},
    {TDataItem::UrlContainer, "url.container"},
    {TDataItem::WxDb, "WX.db"},
    {TDataItem::TileList, "tilelist.txt"},
    {TDataItem::LabelsFile, "labels0.txt"},
    {TDataItem::ValiDir, "vali"},
    {TDataItem::ConDllDir, "ConDll"},
    {TDataItem::ThirdPartyDir, "3rdParty"},
    {TDataItem::CloudInf, "cloud.inf"},
    {TDataItem::CloudPdb, "cloud.pdb"},
    {TDataItem::ContestDir, "Contest"},
    {TDataItem::ModelsDir, "Models"},
    {TDataItem::PicsDir, "Pics"},
    {TDataItem::PointsQzp, "points.qzp"},
    {TDataItem::PointsJson, "points.json"},
    {TDataItem::AirspaceDir, "airspace"},
    {TDataItem::AirportsFile, "waypoints/airports.qzp"},
    {TDataItem::PilotsFile, "pilots.txt"},
    {TDataItem::GliderIndex, "gindex.txt"},
    {TDataItem::LogsDir, "logs"},
    {TDataItem::MdsFile, "Volantis.mds"},
    {TDataItem::FindCache, "index.dat"},
    {TDataItem::SrtmList, "srtmList.txt"},
    {TDataItem::ShareConfigsDir, "ShareConfigs"},
};

// The plugin p7zip installs.
constexpr char SystemSevenZipPlugin[] = "/usr/lib/p7zip/7z.so";

bool IsForbiddenFileNameChar(QChar c) noexcept {
  // The literal's terminating zero is part of the array, which is why the loop skips f == 0.
  static constexpr char16_t Forbidden[] = u"\"*/:<>?\\|";
  if (c.unicode() < 32) return true;
  for (char16_t f : Forbidden)
    if (f != 0 && c.unicode() == f) return true;
  return false;
}

bool HasWildcard(const QString& text) {
  return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

// The same folder under two spellings (links, "..", a trailing "/").
bool SameFolder(const QString& a, const QString& b) {
  // A missing path has an empty canonical path, so two missing paths never count as the same
  // folder.
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Copies source over target; nothing when they are one file.
void CopyReplacing(const QString& source, const QString& target) {
  if (SameFolder(source, target)) return;
  // QFile::copy does not overwrite an existing file, so the target is removed first.
  QFile::remove(target);
  QFile::copy(source, target);
}

void TransferFolderFiles(const QString& source, const QString& target, const QString& mask,
                         const TProgressRange& range, bool move) {
  // The target is created before the comparison, because a missing folder has no canonical path
  // and could not be found equal to the source.
  QDir().mkpath(target);
  if (SameFolder(source, target)) return;
  // Progress is reported only when the range is not 0..0 and an event is set; CopyAllFolderFiles
  // passes an empty range and so reports nothing.
  const bool reports = !(range.First == 0 && range.Last == 0) && range.Event;
  // "." and ".." count when the mask matches them, as the progress always did.
  const QFileInfoList entries = QDir(source).entryInfoList(
      QStringList{mask}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name | QDir::DirsFirst);
  const int count = static_cast<int>(entries.size());
  const QString message = Tr("Updating application data: ") + range.DisplayName;
  const QString targetDir = WithSlash(target);
  for (int i = 0; i < count; ++i) {
    const QFileInfo& entry = entries[i];
    const QString name = entry.fileName();
    // Only regular, visible files that are not links are transferred; every other entry still
    // advances the progress below.
    const bool transferable = name != QLatin1String(".") && name != QLatin1String("..") && entry.isFile() &&
                              !entry.isSymLink() && !entry.isHidden();
    if (transferable) {
      const QString from = entry.filePath();
      const QString to = targetDir + name;
      if (move) {
        QFile::rename(from, to);
        WriteLog(QStringLiteral("mig.log"), QStringLiteral("Moving %1 to %2").arg(from, to));
      } else {
        CopyReplacing(from, to);
        WriteLog(QStringLiteral("mig.log"), QStringLiteral("Copying %1 to %2").arg(from, to));
      }
    }
    // Each entry moves the percentage by its share of the range, in integer steps: from 75 to 90
    // over 4 entries gives 78, 82, 86, 90. An empty listing skips the loop, so count is never a
    // zero divisor.
    if (reports) range.Event(range.First + (i + 1) * (range.Last - range.First) / count, message);
  }
}

bool HasGroup(QSettings& settings, const QString& path) {
  // "Settings/VecMap" opens group "Settings" and looks for a child group "VecMap". Without a
  // slash, mid(0) is the whole path, looked up at the top level. The group is closed again, so the
  // caller's position is unchanged.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash >= 0) settings.beginGroup(path.left(slash));
  const bool found = settings.childGroups().contains(path.mid(slash + 1));
  if (slash >= 0) settings.endGroup();
  return found;
}

void MigrateMapCache(QSettings& registry, const TMigrationEvent& event) {
  if (HasGroup(registry, QStringLiteral("CitFolders"))) {
    registry.beginGroup(QStringLiteral("CitFolders"));
    // Every key under CitFolders is removed, though the group's child groups are not touched.
    for (const QString& key : registry.childKeys()) registry.remove(key);
    registry.endGroup();
  }
  if (HasGroup(registry, QStringLiteral("Settings/VecMap"))) {
    registry.beginGroup(QStringLiteral("Settings/VecMap"));
    const QString cacheFolder = registry.value(QStringLiteral("CacheFolder")).toString();
    // An empty folder would name the working directory.
    if (!cacheFolder.isEmpty())
      MoveFolderFiles(cacheFolder, GetCitCacheDir(), QStringLiteral("*.cit"),
                      {QStringLiteral("Map cache"), 50, 65, event});
    // The setting is pointed at the new cache folder even when nothing was moved, including when
    // the stored folder was empty.
    registry.setValue(QStringLiteral("CacheFolder"), GetCitCacheDir());
    registry.endGroup();
  }
}

void MigrateAirspaces(QSettings& registry) {
  const QString airspaceDir = WithSlash(GetAirspaceDir());
  QDir().mkpath(airspaceDir);
  QStringList maintained;
  // Maintained airspaces are gathered by file name only. The later match against Airspace entries
  // therefore ignores their folders and, with CaseInsensitive, their letter case.
  if (HasGroup(registry, QStringLiteral("AirspaceMaintained"))) {
    registry.beginGroup(QStringLiteral("AirspaceMaintained"));
    for (const QString& key : registry.childKeys())
      maintained << QFileInfo(registry.value(key).toString()).fileName();
    registry.endGroup();
  }
  if (HasGroup(registry, QStringLiteral("Airspace"))) {
    registry.beginGroup(QStringLiteral("Airspace"));
    for (const QString& key : registry.childKeys()) {
      const QString path = registry.value(key).toString();
      const QString name = QFileInfo(path).fileName();
      // Entries whose file name is not maintained keep their old path; maintained ones are copied
      // into the airspace folder and repointed there.
      if (name.isEmpty() || !maintained.contains(name, Qt::CaseInsensitive)) continue;
      const QString target = airspaceDir + name;
      CopyReplacing(path, target);
      registry.setValue(key, target);
    }
    registry.endGroup();
  }
  if (HasGroup(registry, QStringLiteral("AirspaceChecked"))) {
    registry.beginGroup(QStringLiteral("AirspaceChecked"));
    for (const QString& key : registry.childKeys()) {
      const QString name = QFileInfo(registry.value(key).toString()).fileName();
      const QString target = airspaceDir + name;
      // Checked entries are only repointed, never copied: one changes only when a file of that
      // name already sits in the airspace folder, as the copy loop above may have put it.
      if (!name.isEmpty() && IsExistingFile(target)) registry.setValue(key, target);
    }
    registry.endGroup();
  }
}

}  // namespace

// --- Roots

void SetDataRootOverride(const QString& dir) {
  std::lock_guard<std::mutex> lock(OverrideMutex);
  // An empty dir clears the override, so GetCommonDataDir falls back to the per-user location.
  DataRootOverride = dir.isEmpty() ? QString() : WithoutSlash(dir);
}

void SetProgramDirOverride(const QString& dir) {
  std::lock_guard<std::mutex> lock(OverrideMutex);
  // WithSlash leaves an empty dir empty, which likewise clears the override.
  ProgramDirOverride = WithSlash(dir);
}

QString GetProgramDir() {
  {
    // The lock sits in its own block so it is released before the Qt calls below.
    std::lock_guard<std::mutex> lock(OverrideMutex);
    if (!ProgramDirOverride.isEmpty()) return ProgramDirOverride;
  }
  if (QCoreApplication::instance()) return WithSlash(QCoreApplication::applicationDirPath());
  // Without a QCoreApplication, the folder of the running executable is taken from the
  // /proc/self/exe link.
  return WithSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

QString GetCommonDataDir() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex);
    if (!DataRootOverride.isEmpty()) return DataRootOverride;
  }
  return WithoutSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString GetDataDir() {
  const QString dir = GetCommonDataDir();
  // An empty platform location becomes "/", so GetDataItemPath still yields an absolute path.
  return dir.isEmpty() ? QStringLiteral("/") : WithSlash(dir);
}

QString GetSpecialFolder(TSpecialFolder folder) {
  switch (folder) {
    case TSpecialFolder::CommonAppData:
    case TSpecialFolder::AppData:
      // Both application-data kinds map to the same generic data location.
      return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case TSpecialFolder::ProgramFiles: return QStringLiteral("/opt");
    case TSpecialFolder::Documents: return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  // Reached only for a value outside the enum.
  return {};
}

QString GetProgramFilesDir() {
  return GetSpecialFolder(TSpecialFolder::ProgramFiles) + QStringLiteral("/Pelmora/Volantis");
}

QString GetLegacyDataDir() {
  // Paths are compared as the file system does: with their letter case.
  const QString program = GetProgramDir();
  // Running from "/opt/Pelmora/Volantis/" gives the data folder; running from any other folder
  // gives that folder. The comparison is exact, so both sides carry the trailing "/".
  return program == WithSlash(GetProgramFilesDir()) ? GetDataDir() : program;
}

QString GetMyDocumentsDir() { return GetSpecialFolder(TSpecialFolder::Documents); }

QString GetTempDir() { return WithSlash(QDir::tempPath()); }

QString GetSystemDir() { return QStringLiteral("/usr/bin"); }

QString GetVirtualStoreDir() { return {}; }

QString GetMyCompetitionsDir() {
  return GetMyDocumentsDir() + QStringLiteral("/Volantis/My Competitions");
}

// --- Names in the data folder

QString DataItemName(TDataItem item) {
  // A linear search of DataItemNames. An item absent from the table gives an empty name, and
  // GetDataItemPath then returns the data folder itself.
  for (const TDataItemName& entry : DataItemNames)
    if (entry.Item == item) return QString::fromLatin1(entry.Name);
  return {};
}

QString GetDataItemPath(TDataItem item) { return GetDataDir() + DataItemName(item); }

QString GetShareConfigPath(const QString& account) {
  QString name = account;
  // Example: "a@b" becomes "a-at-b.cfg". SanitizeFileName then turns any "/" or "\" into "-", so
  // the name cannot leave ShareConfigs.
  name.replace(QLatin1Char('@'), QStringLiteral("-at-"));
  name = SanitizeFileName(name) + QStringLiteral(".cfg");
  return GetDataItemPath(TDataItem::ShareConfigsDir) + QLatin1Char('/') + name;
}

// --- Names elsewhere

QString GetLegacyPointsPath() { return GetLegacyDataDir() + QStringLiteral("points.qzp"); }
QString GetLegacyPilotsPath() { return GetLegacyDataDir() + QStringLiteral("pilots.txt"); }

QString Get7zDllPath() {
  const QString own = GetProgramDir() + QStringLiteral("7z.so");
  return IsExistingFile(own) ? own : QString::fromLatin1(SystemSevenZipPlugin);
}

QString GetHelpFilePath() { return GetProgramDir() + QStringLiteral("volantis.html"); }
QString GetTermsFilePath() { return GetProgramDir() + QStringLiteral("license.txt"); }

// --- Names from outside

bool IsPlainFileName(const QString& name) {
  // A NUL counts as a control character. Backslashes are refused too, so a name from a Windows
  // source cannot name a subfolder either.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32) return false;
  return true;
}

QString JoinPlainFileName(const QString& folder, const QString& name) {
  return IsPlainFileName(name) ? WithSlash(folder) + name : QString();
}

// --- Path tests and file-system functions

bool IsExistingFile(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.exists() && !info.isDir();
}

bool IsFullPath(const QString& path) {
  if (path.startsWith(QLatin1Char('/'))) return true;
  // "C:\x" (four characters) counts as full, while "C:\" alone has only three and does not; ":\"
  // may appear anywhere in the path.
  return path.size() >= 4 && path.contains(QLatin1String(":\\"));
}

bool StartsWithDrive(const QString& path) { return path.size() >= 3 && path.mid(1, 2) == QLatin1String(":\\"); }

QString ExpandLongFileName(const QString& path) {
  const bool absolute = path.startsWith(QLatin1Char('/'));
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // "/" or a run of slashes gives an empty result, and "" stays "".
  if (parts.isEmpty()) return absolute ? QString() : path;  // the root alone: no trailing "/"
  // built is the real path used for lookups, while stored collects the components to output; a
  // relative path is looked up from ".".
  QString built = absolute ? QString() : QStringLiteral(".");
  QStringList stored;
  bool known = true;  // everything up to here exists
  for (const QString& part : parts) {
    QString name = part;
    // "." and ".." are copied as given and never looked up. Once a component cannot be resolved
    // (absent in any case, or present in several), known turns false and every later component
    // stays as given. Example: "/home/user/DOCS/a.igc" with only "Docs" on disk gives
    // "/home/user/Docs/a.igc".
    if (known && part != QLatin1String(".") && part != QLatin1String("..")) {
      const QString folder = built.isEmpty() ? QStringLiteral("/") : built;
      if (!QFileInfo::exists(folder + QLatin1Char('/') + part)) {
        QStringList sameName;
        for (const QString& entry :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
          if (entry.compare(part, Qt::CaseInsensitive) == 0) sameName << entry;
        if (sameName.size() == 1) name = sameName.first();
        else known = false;
      }
    }
    built += QLatin1Char('/') + name;
    stored << name;
  }
  QString result = (absolute ? QStringLiteral("/") : QString()) + stored.join(QLatin1Char('/'));
  if (path.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
  return result;
}

QString SanitizeFileName(const QString& text) {
  QString result = text;
  for (QChar& c : result)
    if (IsForbiddenFileNameChar(c)) c = QLatin1Char('-');
  return result;
}

QString ShortenFileName(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // dot > 0 keeps a leading dot in the base, so ".profile" has no extension.
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  if (base.size() <= 16) return name;
  // Example: "averyveryverylongname.igc" has a 21-character base and becomes
  // "averyveryv...ame.igc".
  return base.left(10) + QStringLiteral("...") + base.right(3) + ext;
}

int64_t FileSize64(const QString& path) {
  if (path.isEmpty()) return -1;
  QFileInfo first(path);
  // Only the last component may hold wildcards. The first match in name order is measured, and a
  // folder reports size 0.
  if (HasWildcard(first.fileName())) {
    const QFileInfoList found = QDir(first.path()).entryInfoList(
        QStringList{first.fileName()}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name);
    if (found.isEmpty()) return -1;
    first = found.first();
  } else if (!first.exists()) {
    return -1;
  }
  return first.isDir() ? 0 : first.size();
}

QStringList ListFolderFiles(const QString& folder, const QString& mask) {
  QStringList result;
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QStringList{mask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& e : entries) result << e.filePath();
  return result;
}

int FindLargestFile(const QString& mask, QDir::Filters filters, QString& name) {
  const QFileInfo pattern(mask);
  const QFileInfoList entries =
      QDir(pattern.path()).entryInfoList(QStringList{pattern.fileName()}, filters | QDir::NoDotAndDotDot, QDir::Name);
  const QFileInfo* largest = nullptr;
  for (const QFileInfo& e : entries)
    if (!largest || e.size() > largest->size()) largest = &e;
  if (!largest) return -1;
  name = largest->fileName();
  return 0;
}

QString GetPrivateTempDir() {
  // The folder name carries the numeric user id, so each user gets a distinct folder in the shared
  // temporary directory; it has no trailing "/".
  return GetTempDir() + QStringLiteral("qz-") + QString::number(static_cast<qulonglong>(::getuid()));
}

QString PrepareTempFile(bool& success, const QString& name) {
  success = false;
  if (!IsPlainFileName(name)) return {};
  const QString dir = GetPrivateTempDir();
  const QByteArray native = QFile::encodeName(dir);
  // 0700 gives a newly made folder owner-only access. If mkdir fails for any reason other than an
  // existing entry, the path is still returned but success stays false.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return dir + QLatin1Char('/') + name;
  // The shared temporary folder is writable by everyone: use the folder only
  // when it is ours and nobody else may write to it.
  struct stat st {};
  // lstat does not follow links, so a symlink planted at that name fails the S_ISDIR test. The
  // folder's owner must also be this user, and its group and other write bits (0022) must be
  // clear.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 0022) != 0)
    return {};
  const QString path = dir + QLatin1Char('/') + name;
  const QFileInfo existing(path);
  // exists() follows links, so a dangling link is caught only by isSymLink; either kind of entry
  // is removed.
  if (existing.exists() || existing.isSymLink()) QFile::remove(path);
  // success requires that the removal really left nothing at the path.
  success = !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
  return path;
}

// --- The one-time migration

void MoveFolderFiles(const QString& source, const QString& target, const QString& mask,
                     const TProgressRange& range) {
  TransferFolderFiles(source, target, mask, range, true);
}

void CopyFolderFiles(const QString& source, const QString& target, const QString& mask,
                     const TProgressRange& range) {
  TransferFolderFiles(source, target, mask, range, false);
}

void CopyAllFolderFiles(const QString& source, const QString& target) {
  CopyFolderFiles(source, target, QStringLiteral("*"), {});
}

bool MigrateAppData(const TMigrationEvent& event, QSettings& registry) {
  const QString program = GetProgramDir();
  const QString data = GetDataDir();
  // step reports only when an event is set. Its percentages are fixed, and MigrateMapCache and the
  // SRTM move fill 50-65 and 75-90 with their own finer steps.
  const auto step = [&event](int percent, const char* what) {
    if (event) event(percent, Tr("Updating application data: ") + Tr(what));
  };
  // A file missing in the program folder is skipped without a message.
  const auto copyFile = [&program](const QString& name, const QString& target) {
    if (IsExistingFile(program + name)) CopyReplacing(program + name, target);
  };
  try {
    // The part of the build stamp before the first "_".
    const QString version = GetBuildStamp().section(QLatin1Char('_'), 0, 0);
    WriteLog(QStringLiteral("mig.log"), QStringLiteral("Start at ") +
                                            QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                                            QStringLiteral(" with ver") + version);
    // The only error raised directly here. The copies report no failure, so a missing source or
    // failed copy still ends in "Success".
    if (!QDir().mkpath(data)) throw EAppError(Tr("The data folder %1 cannot be created.").arg(data));
    step(5, "Polars");
    copyFile(QStringLiteral("Volantis.plr"), GetPolarFilePath());
    step(10, "Wind container");
    copyFile(QStringLiteral("Volantis.qzw"), GetQzwFilePath());
    step(15, "Images");
    CopyAllFolderFiles(program + QStringLiteral("Pics"), GetPicsDir());
    step(20, "Pilots");
    copyFile(QStringLiteral("pilots.txt"), GetPilotsFilePath());
    step(25, "Logs");
    CopyAllFolderFiles(program + QStringLiteral("Logs"), GetLogsDir());
    step(30, "Indexes");
    copyFile(QStringLiteral("index.dat"), GetFindCachePath());
    step(35, "Waypoints");
    copyFile(QStringLiteral("points.qzp"), GetPointsQzpPath());
    step(40, "Raster maps");
    copyFile(QStringLiteral("Volantis.mds"), GetMdsFilePath());
    step(45, "World maps");
    // World maps are copied from the program folder's top level into the data folder itself, not
    // into a subfolder.
    CopyFolderFiles(program, data, QStringLiteral("*.cim"));
    copyFile(QStringLiteral("world.zip"), data + QStringLiteral("world.zip"));
    step(50, "Map cache");
    MigrateMapCache(registry, event);
    step(65, "Airspaces");
    MigrateAirspaces(registry);
    step(70, "SRTM list");
    copyFile(QStringLiteral("srtmList.txt"), GetSrtmListPath());
    step(75, "SRTM data");
    MoveFolderFiles(program + QStringLiteral("Hgt"), GetHgtDir(), QStringLiteral("*.zip"),
                    {QStringLiteral("SRTM data"), 75, 90, event});
    step(95, "Validation procedures");
    CopyAllFolderFiles(program + QStringLiteral("vali"), GetValiDir());
    // Flushes the rewritten settings before the log records success.
    registry.sync();
    WriteLog(QStringLiteral("mig.log"), QStringLiteral("Success"));
    // The closing call with 0 and an empty message tells the receiver the migration has finished.
    if (event) event(0, QString());
    return true;
  } catch (const EAppError& e) {
    WriteLog(QStringLiteral("error.log"), e.Message());
    WriteLog(QStringLiteral("mig.log"), QStringLiteral("Error: ") + e.Message());
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"), QString::fromLocal8Bit(e.what()));
    WriteLog(QStringLiteral("mig.log"), QStringLiteral("Error: ") + QString::fromLocal8Bit(e.what()));
  }
  return false;
}
