// The flight search: scans a folder (optionally its subfolders) for flight
// logs whose pilot, date and take-off place match, reading each file version
// at most once through the find cache. Runs on whatever thread calls Run;
// the caller's flag stops it between directory entries.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "flights/find_cache.h"
#include "flights/igc_string_list.h"

struct TFlightSearchQuery {
  QString Path;  // a folder, or a folder followed by a file mask ("*.igc")
  bool Subfolders = false;
  bool PilotOn = false;
  QString PilotText;  // contained in the pilot name, any letter case
  bool DateOn = false;
  double DateFrom = 0, DateTo = 0;  // day numbers, both included
  bool TakeOffOn = false;
  double TakeOffLat = 0, TakeOffLon = 0;  // radians
};

// The folder and the mask of a search path: a path that is no existing
// folder ends in the mask ("*.*" when that part is empty).
void SplitSearchPath(const QString& path, QString& folder, QString& mask);

// Take-offs within this distance of the take-off point pass.
inline constexpr double kTakeOffNearM = 5000;

class TFlightSearch {
 public:
  // Reads the thinned lines of the flight at a position of a file.
  using TReader = std::function<void(TIgcStringList& lines, const QString& path, int position)>;
  using TRowEvent = std::function<void(const TFindCacheItem& entry)>;
  using TFolderEvent = std::function<void(const QString& folder)>;

  explicit TFlightSearch(TFindCache& cache);
  // The default reads with ReadFlightDigest.
  void SetReader(TReader reader) { FReader = std::move(reader); }

  // Scans while `searching` stays set, reporting each matching flight's
  // entry and each folder entered; purges the cache for the folder when the
  // scan was not stopped. The number of rows reported.
  int Run(const TFlightSearchQuery& query, const std::atomic<bool>& searching, const TRowEvent& onRow,
          const TFolderEvent& onFolder = {});
  // Whether an entry passes the query's filters.
  static bool Matches(const TFlightSearchQuery& query, const TFindCacheItem& entry);

 private:
  void Scan(const QString& folder, const QString& mask, const TFlightSearchQuery& query,
            const std::atomic<bool>& searching, const TRowEvent& onRow, const TFolderEvent& onFolder, int& rows);
  void VisitFile(const QString& path, const TFlightSearchQuery& query, const TRowEvent& onRow, int& rows);

  TFindCache& FCache;
  TReader FReader;
};
