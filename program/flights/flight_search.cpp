/*
 * Searches a folder, and optionally its subfolders, for flight logs that match a query's pilot,
 * date and take-off filters. Run splits the path into a folder and a mask, and holds the find
 * cache's mutex for the whole scan. It also marks cache entries unused before Scan walks the
 * directories recursively. Scan hands each file to VisitFile, which reads and parses a flight only
 * when the cache has no entry for it, and reports matching entries through onRow. Unvisited
 * entries are purged only when the scan ran to its end.
 */
#include "flights/flight_search.h"

#include <QDir>
#include <QFileInfo>

#include "core/app_error.h"
#include "core/distance.h"
#include "core/file_types.h"
#include "flights/flight.h"
#include "flights/flight_digest.h"
#include "flights/flight_loader.h"
#include "flights/flight_settings.h"

void SplitSearchPath(const QString& path, QString& folder, QString& mask) {
  if (QFileInfo(path).isDir()) {
    folder = path;
    mask = QStringLiteral("*.*");
    return;
  }
  // Backslashes count as separators only for finding the split, and folder and mask keep the
  // original characters, so "C:\logs\*.igc" gives "C:\logs" and "*.igc".
  QString p = path;
  p.replace(u'\\', u'/');
  const qsizetype slash = p.lastIndexOf(u'/');
  folder = slash >= 0 ? path.left(slash) : QString();
  mask = slash >= 0 ? path.mid(slash + 1) : path;
  // A path like "/x.igc" splits at index 0, which leaves the root "/" as the folder.
  if (folder.isEmpty() && slash == 0) folder = QStringLiteral("/");
  if (mask.isEmpty()) mask = QStringLiteral("*.*");
}

TFlightSearch::TFlightSearch(TFindCache& cache)
    : FCache(cache), FReader([](TIgcStringList& lines, const QString& path, int position) {
        ReadFlightDigest(lines, path, position, true);
      }) {}

bool TFlightSearch::Matches(const TFlightSearchQuery& q, const TFindCacheItem& e) {
  // Upper-casing both sides makes the pilot test ignore letter case, and an empty PilotText
  // matches every pilot.
  if (q.PilotOn && !e.Pilot.toUpper().contains(q.PilotText.toUpper())) return false;
  if (q.DateOn && (e.Date < q.DateFrom || e.Date > q.DateTo)) return false;
  // A millimetre of slack for the rounding of the stored position.
  if (q.TakeOffOn &&
      SphereDistance(q.TakeOffLat, q.TakeOffLon, e.TakeOffLatitude, e.TakeOffLongitude) > kTakeOffNearM + 1e-3)
    return false;
  return true;
}

int TFlightSearch::Run(const TFlightSearchQuery& query, const std::atomic<bool>& searching, const TRowEvent& onRow,
                       const TFolderEvent& onFolder) {
  QString folder, mask;
  SplitSearchPath(query.Path, folder, mask);
  int rows = 0;
  // The lock is held through the whole scan, so a second Run on the same cache waits until this
  // one ends.
  std::lock_guard lock(FCache.Mutex());
  // The purge drops what this search did not meet, also a file's version
  // that an earlier search of this run read.
  FCache.ResetUsed();
  Scan(folder, mask, query, searching, onRow, onFolder, rows);
  // A stopped search has not met every file, so purging then could drop entries that are still
  // valid.
  if (searching.load()) FCache.Purge(folder, query.Subfolders);
  return rows;
}

void TFlightSearch::Scan(const QString& folder, const QString& mask, const TFlightSearchQuery& query,
                         const std::atomic<bool>& searching, const TRowEvent& onRow, const TFolderEvent& onFolder,
                         int& rows) {
  if (onFolder) onFolder(folder);
  // "*.*" means every name, also those without a dot.
  const QStringList filters = mask == u"*.*" ? QStringList{QStringLiteral("*")} : QStringList{mask};
  const QFileInfoList entries = QDir(folder).entryInfoList(
      filters, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (!searching.load()) return;
    if (entry.isDir()) {
      // Dot-named folders and symbolic links are never entered, so a link pointing back up the
      // tree cannot cause endless recursion.
      if (query.Subfolders && !entry.fileName().startsWith(u'.') && !entry.isSymLink())
        Scan(entry.absoluteFilePath(), mask, query, searching, onRow, onFolder, rows);
      continue;
    }
    VisitFile(entry.absoluteFilePath(), query, onRow, rows);
  }
}

void TFlightSearch::VisitFile(const QString& path, const TFlightSearchQuery& query, const TRowEvent& onRow,
                              int& rows) {
  const int kind = FlightFileKind(path);
  if (kind == 0) return;
  std::vector<int> positions{0};
  // These kinds hold several flights, and each listed flight's Object becomes a position. Every
  // other kind has the single position 0.
  if (kind == ffkLo4 || kind == ffkLog73836 || kind == ffkLog74136) {
    positions.clear();
    try {
      for (const TListedFlight& f : ListFlightsInFile(path, kind)) positions.push_back(f.Object);
    } catch (const EAppError&) {
      return;  // unreadable files are passed over
    }
  }
  const int32_t fileDate = DosFileDate(path);
  for (const int position : positions) {
    try {
      // A negative index means there is no cached entry for this path, file date and position.
      int index = FCache.Lookup(path, fileDate, nullptr, position);
      if (index < 0) {
        TFlight flight(FlightSettings(), TFlightServices::None());
        FReader(flight.Lines(), path, position);
        flight.SetFilePath(path);
        try {
          flight.ParseIgc(ffAltCorrection);
        } catch (const EAppError&) {
          // cached with what was read
        }
        // The flight is added even after a parse error, with whatever was read.
        index = FCache.Add(path, fileDate, flight, position);
      }
      const TFindCacheItem& entry = FCache.Item(index);
      if (Matches(query, entry)) {
        ++rows;
        if (onRow) onRow(entry);
      }
    } catch (const EAppError&) {
      // the next flight of the file
    }
  }
}
