// The fixes of every evaluated flight of a competition in a compact numeric
// form, so that the day script can be given an entry's fixes without loading
// its flight file again. One cache per class, kept in "Ridgepost Files/
// fixes.cache" beside the competition file: a MessagePack map from the
// entry's flight file name to {"hash": text, "fixes": bin, "meta": bin},
// plus a marker entry that tells the file is ours. Main thread only; no
// operation raises, failures are results.
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <vector>

class TFlight;

// One cached flight.
struct TCompCacheItem {
  // Values per fix, in this order.
  enum : int {
    fTime, fAltQnh, fAltRecorded, fGsp, fDot, fCur, fVol, fEnl, fMop, fEngineOn,
    FloatsPerFix
  };
  // The flags of meta: the flight carries CUR, VOL, engine noise, means of propulsion.
  enum : int { mHasCur, mHasVol, mHasEnl, mHasMop, MetaFloats };

  // MD5 of the positions ("%.6f:%.6f" longitude, latitude in radians, one
  // after the other) as 32 upper-case hex digits; the marker's fixed text.
  QString Hash;
  std::vector<float> Fixes;  // FloatsPerFix per fix; -16384 for a missing extension value
  std::vector<float> Meta;   // MetaFloats: 1 or 0

  int FixCount() const noexcept { return static_cast<int>(Fixes.size()) / FloatsPerFix; }
  float Value(int fix, int kind) const noexcept { return Fixes[static_cast<size_t>(fix * FloatsPerFix + kind)]; }
  // The item of a flight; nullptr without fixes.
  static std::unique_ptr<TCompCacheItem> FromFlight(const TFlight& flight);
  // The hash of positions as the item keeps it.
  static QString PositionHash(const TFlight& flight);
};

class TCompCache {
 public:
  // The key and hash of the entry that marks a file as a fixes cache.
  static const QString MarkerKey;
  static const QString MarkerHash;

  TCompCache() = default;
  TCompCache(const TCompCache&) = delete;
  TCompCache& operator=(const TCompCache&) = delete;

  // Replaces any item under the key by one made from the flight; false (and
  // the old item kept) for no flight or one without fixes.
  bool Put(const QString& key, const TFlight* flight);
  // The item under the key (the cache keeps it); false when there is none.
  bool TryGet(const QString& key, const TCompCacheItem*& item) const;
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  void Clear() noexcept { FItems.clear(); }

  // Empties the cache and reads the file: false when it cannot be read, is
  // empty, is no MessagePack map with our marker, or holds an entry without
  // hash, fixes or meta (the entries read before it stay). A file that could
  // be read becomes the file name.
  bool LoadFromFile(const QString& fileName);
  // Writes the cache to its file through a temporary file and a rename; a
  // failed write leaves the old file. False without a file name.
  bool Save();
  // Empties the cache, puts the marker in, takes the name and saves.
  bool CreateFile(const QString& fileName);
  const QString& FileName() const noexcept { return FFileName; }

  // The document as written (root pairs in key order), and its reading (the
  // loading rules above, without the file).
  QByteArray Encode() const;
  bool Decode(const QByteArray& bytes);

 private:
  void PutMarker();

  QString FFileName;
  std::map<QString, std::unique_ptr<TCompCacheItem>> FItems;
};
