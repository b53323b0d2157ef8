// The find cache: the header data of every flight the flight search read,
// keyed by (file, file date, position), so that a later search reads only
// files that changed. Kept in "index.dat" in the data folder across runs.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TFlight;

// The header data of one flight of one file.
struct TFindCacheItem {
  bool Used = false;     // found or added during this run
  QString FileName;      // full path
  int32_t Position = 0;  // 0, or the start record of a memory dump's flight
  int32_t FileDate = 0;  // DOS packed local modification time
  QString Pilot, GliderType, CompetitionId, Registration;
  double Date = 0;          // days since 1899-12-30
  int32_t TakeOffTime = 0;  // s of day
  int32_t LandingTime = 0;  // s of day
  double TakeOffLatitude = 0, TakeOffLongitude = 0;  // radians
};

// The DOS packed local date and time of a file's modification (2-s steps);
// 0 when the file is missing.
int32_t DosFileDate(const QString& path);

class TFindCache {
 public:
  // The program-wide cache, loaded from GetFindCachePath() on first use.
  static TFindCache& Instance();
  // Writes the program-wide cache when it was made (at program end).
  static void SaveInstance();

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const TFindCacheItem& Item(int index) const { return *FItems[static_cast<size_t>(index)]; }

  // The entry of that file version and position (file names compare
  // exactly), -1 when none; a hit copies its header data into the flight
  // and marks the entry used.
  int Lookup(const QString& fileName, int32_t fileDate, TFlight* flight, int32_t position);
  // A used entry from the flight's values; its index.
  int Add(const QString& fileName, int32_t fileDate, const TFlight& flight, int32_t position);
  int Add(TFindCacheItem item);
  // Removes the entries not used in this run that lie in the folder (with
  // subfolders: anywhere below it).
  void Purge(const QString& folder, bool withSubfolders);
  // Every entry counts as not used again (a search starts).
  void ResetUsed() noexcept;
  void Clear();

  // "index.dat": one comma-separated line per entry; a missing or unreadable
  // file gives an empty cache. Save raises EAppError when it cannot write
  // (the old file then stays).
  void Load(const QString& path);
  void Save(const QString& path) const;

  // Held by a search while it works on the cache.
  std::mutex& Mutex() noexcept { return FMutex; }

 private:
  struct TKey {
    QString FileName;
    int32_t FileDate;
    int32_t Position;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& k) const noexcept;
  };
  void Reindex();

  std::vector<std::unique_ptr<TFindCacheItem>> FItems;
  std::unordered_map<TKey, size_t, TKeyHash> FIndex;
  std::mutex FMutex;
};

// One line of "index.dat" and back; false for a line of fewer than 11 fields.
QString FindCacheLine(const TFindCacheItem& item);
bool ParseFindCacheLine(const QString& line, TFindCacheItem& item);
