// Every folder and file the program keeps outside the user's documents: the
// per-user data folder and what lives in it, the files next to the program,
// a private temporary folder, path tests, and the one-time migration of data
// that older installations kept in the program folder. No other code builds
// these paths itself. Folders come without a trailing "/" unless said.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QSettings;

// --- Roots

// The folder of the running program, with a trailing "/".
QString GetProgramDir();
// The per-user data folder (QStandardPaths::AppDataLocation) with a trailing
// "/"; the bare "/" when the platform names none.
QString GetDataDir();
inline QString GetDataFolder() { return GetDataDir(); }
// The data folder without its trailing "/"; empty when the platform names none.
QString GetCommonDataDir();
// Where an installed program lives ("Pelmora/Volantis" in the platform's
// folder for add-on packages).
QString GetProgramFilesDir();
// Where older versions kept their data: the program folder, or the data
// folder when the program runs from its installation folder.
QString GetLegacyDataDir();

enum class TSpecialFolder { CommonAppData, AppData, ProgramFiles, Documents };
// The platform folder of that kind; empty when unavailable.
QString GetSpecialFolder(TSpecialFolder folder);
// The user's documents folder; empty when unavailable.
QString GetMyDocumentsDir();
// The platform's temporary folder with a trailing "/".
QString GetTempDir();
// The platform's folder of system programs.
QString GetSystemDir();
// The folder where the platform redirects writes of unprivileged programs;
// this platform has none, so always empty.
QString GetVirtualStoreDir();
// Documents, then "Volantis/My Competitions".
QString GetMyCompetitionsDir();

// Tests and portable runs: a folder used as the data folder (empty restores
// the per-user one) and a folder used as the program folder.
void SetDataRootOverride(const QString& dir);
void SetProgramDirOverride(const QString& dir);

// --- Names in the data folder

enum class TDataItem {
  CitCache, PolarFile, QzwFile, HashesFile, PlansFile, HgtDir, TilesDb, UrlContainer, WxDb,
  TileList, LabelsFile, ValiDir, ConDllDir, ThirdPartyDir, CloudInf, CloudPdb, ContestDir,
  ModelsDir, PicsDir, PointsQzp, PointsJson, AirspaceDir, AirportsFile, PilotsFile,
  GliderIndex, LogsDir, MdsFile, FindCache, SrtmList, ShareConfigsDir,
};
// The name of an item relative to the data folder ("waypoints/airports.qzp").
QString DataItemName(TDataItem item);
// The data folder followed by the item's name.
QString GetDataItemPath(TDataItem item);

inline QString GetCitCacheDir() { return GetDataItemPath(TDataItem::CitCache); }
inline QString GetPolarFilePath() { return GetDataItemPath(TDataItem::PolarFile); }
inline QString GetQzwFilePath() { return GetDataItemPath(TDataItem::QzwFile); }
inline QString GetHashesFilePath() { return GetDataItemPath(TDataItem::HashesFile); }
inline QString GetPlansFilePath() { return GetDataItemPath(TDataItem::PlansFile); }
inline QString GetHgtDir() { return GetDataItemPath(TDataItem::HgtDir); }
inline QString GetTilesDbPath() { return GetDataItemPath(TDataItem::TilesDb); }
inline QString GetUrlContainerPath() { return GetDataItemPath(TDataItem::UrlContainer); }
inline QString GetWxDbPath() { return GetDataItemPath(TDataItem::WxDb); }
inline QString GetTileListPath() { return GetDataItemPath(TDataItem::TileList); }
inline QString GetLabelsFilePath() { return GetDataItemPath(TDataItem::LabelsFile); }
inline QString GetValiDir() { return GetDataItemPath(TDataItem::ValiDir); }
inline QString GetConDllDir() { return GetDataItemPath(TDataItem::ConDllDir); }
inline QString Get3rdPartyDir() { return GetDataItemPath(TDataItem::ThirdPartyDir); }
inline QString GetCloudInfPath() { return GetDataItemPath(TDataItem::CloudInf); }
inline QString GetCloudPdbPath() { return GetDataItemPath(TDataItem::CloudPdb); }
inline QString GetContestDir() { return GetDataItemPath(TDataItem::ContestDir); }
inline QString GetModelsDir() { return GetDataItemPath(TDataItem::ModelsDir); }
inline QString GetPicsDir() { return GetDataItemPath(TDataItem::PicsDir); }
inline QString GetPointsQzpPath() { return GetDataItemPath(TDataItem::PointsQzp); }
inline QString GetPointsJsonPath() { return GetDataItemPath(TDataItem::PointsJson); }
inline QString GetAirspaceDir() { return GetDataItemPath(TDataItem::AirspaceDir); }
inline QString GetAirportsFilePath() { return GetDataItemPath(TDataItem::AirportsFile); }
inline QString GetPilotsFilePath() { return GetDataItemPath(TDataItem::PilotsFile); }
inline QString GetGliderIndexPath() { return GetDataItemPath(TDataItem::GliderIndex); }
inline QString GetLogsDir() { return GetDataItemPath(TDataItem::LogsDir); }
inline QString GetMdsFilePath() { return GetDataItemPath(TDataItem::MdsFile); }
inline QString GetFindCachePath() { return GetDataItemPath(TDataItem::FindCache); }
inline QString GetSrtmListPath() { return GetDataItemPath(TDataItem::SrtmList); }

// The share configuration of one cloud account: "ShareConfigs/" + account +
// ".cfg", every "@" written "-at-". Characters that could leave the folder
// (separators, control characters, ...) become "-".
QString GetShareConfigPath(const QString& account);

// --- Names elsewhere

QString GetLegacyPointsPath();  // legacy data folder + points.qzp
QString GetLegacyPilotsPath();  // legacy data folder + pilots.txt
// The 7-Zip plugin: the program folder's copy when there is one, otherwise
// the one p7zip installs.
QString Get7zDllPath();
QString GetHelpFilePath();   // program folder + volantis.chm
QString GetTermsFilePath();  // program folder + license.txt

// --- Names from outside (files, servers, devices, accounts)

// True for a name that stays in the folder it is joined to: not empty, not
// "." or "..", no "/" or "\", no control character.
bool IsPlainFileName(const QString& name);
// folder + "/" + name, or empty when the name is not plain.
QString JoinPlainFileName(const QString& folder, const QString& name);

// --- Path tests and file-system functions

// An existing entry that is not a folder.
bool IsExistingFile(const QString& path);
// A full path: our own absolute form ("/..."), or a Windows-made one of at
// least 4 characters holding ":\".
bool IsFullPath(const QString& path);
// The second and third characters are ":\".
bool StartsWithDrive(const QString& path);
// Each existing component in its stored spelling; a component missing as
// given but present in another letter case (once) takes the stored case.
QString ExpandLongFileName(const QString& path);
// Control characters and " * / : < > ? \ | replaced by "-".
QString SanitizeFileName(const QString& text);
// The file name with extension; a base name longer than 16 characters
// becomes its first 10, "..." and its last 3.
QString ShortenFileName(const QString& path);
// Size of the first entry matching the path (which may hold wildcards); -1
// when none.
int64_t FileSize64(const QString& path);
// Full paths of the folder's entries matching the mask, folders included.
QStringList ListFolderFiles(const QString& folder, const QString& mask);
// The name (without folder) of the largest entry matching "folder/mask" and
// the filters (the first of equal sizes wins): 0; -1 and name untouched when
// nothing matches.
int FindLargestFile(const QString& mask, QDir::Filters filters, QString& name);
// The private temporary folder: per user, created with owner-only access.
QString GetPrivateTempDir();
// A path for the plain file name (default "qz.tmp") in the private temporary
// folder, which is created when missing; a file at that path is deleted.
// success: the folder is usable and nothing is left at the path. A name that
// is not plain gives an empty path and false.
QString PrepareTempFile(bool& success, const QString& name = QStringLiteral("qz.tmp"));

// --- The one-time migration

// (percentage, message) of the migration.
using TMigrationEvent = std::function<void(int percent, const QString& message)>;

struct TProgressRange {
  QString DisplayName;
  int First = 0;  // percentage at the start
  int Last = 0;   // percentage at the end; 0..0 means no progress
  TMigrationEvent Event;
};

// Moves (or copies, replacing) the plain files of the source folder matching
// the mask into the target folder, which is created when missing; hidden
// files, folders and links are skipped, failures are not reported. Each
// transfer is written to mig.log.
void MoveFolderFiles(const QString& source, const QString& target, const QString& mask,
                     const TProgressRange& range = {});
void CopyFolderFiles(const QString& source, const QString& target, const QString& mask,
                     const TProgressRange& range = {});
void CopyAllFolderFiles(const QString& source, const QString& target);

// Copies the data an older installation kept in the program folder into the
// data folder and rewrites the stored folder settings of map caches and
// airspaces in registry (the settings store, groups as the registry keys).
// Reports each step to the event; the log mig.log ends "Success" or
// "Error: ...". False when a step failed.
bool MigrateAppData(const TMigrationEvent& event, QSettings& registry);
