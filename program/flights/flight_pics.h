// The photos of a flight. Each photo is bound to one fix of the track: by
// its camera time (plus the flight's camera offset), by the GPS position in
// its EXIF data, or by a map point the user chose. The photos travel with
// the flight as the program's own IGC records naming the files, and inside
// an .igcx container (flights/igcx_writer.h). The list is shared with the
// thumbnail loader of the flight views, so every walk or change holds its lock.
#pragma once

#include <QImage>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/fix.h"
#include "flights/flight_hooks.h"

class TFixes;
class TFlight;
class TFlightPics;

// What a photo knows without its pictures: a plain value, copied freely.
struct TFlightPicData {
  static constexpr int32_t Unset = -16384;

  QString FileName;         // full path or a name inside the pictures folder; several joined by ";"
  int32_t Time = Unset;     // s since midnight of the flight's date by the camera clock
  double ExifLat = Unset;   // rad, from the photo's GPS data
  double ExifLon = Unset;
  double UserLat = Unset;   // rad, where the user put it on the map
  double UserLon = Unset;
  int32_t FixIndex = Unset; // fix the photo is bound to

  bool HasExifPosition() const noexcept { return ExifLat != Unset && ExifLon != Unset; }
  bool HasUserPosition() const noexcept { return UserLat != Unset && UserLon != Unset; }
  // Binds the photo to a fix in one pass over the fixes: the user's point
  // wins; otherwise binding 1 takes the fix nearest in time (offset + Time,
  // s, only inside the track's span), binding 0 the fix nearest the EXIF
  // position (by time without one); other bindings change nothing. A
  // missing candidate leaves Unset.
  void Place(const TFixes& fixes, int offsetSec, int binding);
};

// One photo with its preview (300 pixels wide) and thumbnail (64 × 64),
// which the loader thread sets while views read them. A photo is shared by
// every list that holds it (the flight's, a dialog's working and removed
// lists) and by the views and the loader while they use it: whoever holds
// it last frees it.
class TFlightPic : public TFlightPicData {
 public:
  TFlightPic() = default;
  explicit TFlightPic(const TFlightPicData& data) : TFlightPicData(data) {}

  QImage GetPreview() const;
  QImage GetThumbnail() const;
  void SetPreview(const QImage& image);
  void SetThumbnail(const QImage& image);
  // Both pictures in one step, so a reader never sees one without the other.
  void SetPictures(const QImage& preview, const QImage& thumbnail);
  bool HasPictures() const;
  // The file could not be read or decoded: loaders pass it by until the
  // list is rebuilt (TFlightPics::Assign clears the mark).
  bool Failed() const;
  void SetFailed(bool failed);

 private:
  mutable QMutex FBitmapLock;
  QImage FPreview, FThumbnail;
  bool FFailed = false;
};
using TFlightPicPtr = std::shared_ptr<TFlightPic>;

// The loader of previews and thumbnails (a thread of the flight views).
// The default loads nothing.
class IPicturesThumbLoader {
 public:
  virtual ~IPicturesThumbLoader() = default;
  // Rescans the list and loads what is missing.
  virtual void Restart() {}
  // Leaves the loading loop; called before the list goes away.
  virtual void Stop() {}
};
using TThumbLoaderFactory = std::function<std::unique_ptr<IPicturesThumbLoader>(TFlightPics& pics)>;
// Installed by the flight views; lists made afterwards get a loader from it.
void SetThumbLoaderFactory(TThumbLoaderFactory factory);

// The question asked for photos taken outside the flight, shared by a
// batch of files: ask while AskAboutPhotos is on; the answer given with
// "Repeat this action for all following files" ticked holds for the rest.
struct TPhotoQuestion {
  bool AskAboutPhotos = false;
  bool AddPhotosAnyway = false;
};

// A photo's EXIF position (la, lo, radians) and camera time (tsec, s since
// midnight of the flight's date; other days run past 86400 or below 0),
// -16384 each when unknown; aa is -16384. A photo taken outside the flight
// gets a time only when `ask` is on and the user agreed (through the
// prompt, for the whole batch when so ticked). Never raises.
TFix ReadPictureFix(const TFlight& flight, const QString& fileName, bool ask, TPhotoQuestion& question);

class TFlightPics final : public IFlightPhotos {
 public:
  explicit TFlightPics(TFlight& flight);
  ~TFlightPics() override;
  TFlightPics(const TFlightPics&) = delete;
  TFlightPics& operator=(const TFlightPics&) = delete;

  // Reads the file's time and position, makes the photo with the user's
  // point (Unset for none), a thumbnail when asked, places and appends it.
  void Add(const QString& fileName, bool ask, bool makeThumbnail, double userLat = TFlightPicData::Unset,
           double userLon = TFlightPicData::Unset);
  // One "LQZ::P" record: "LQZ::PO<offset>" sets the camera offset;
  // "LQZ::P<hhmmss UTC><names>" adds the photo when its file exists.
  void AddFromIgcLine(const QString& line);
  // Appends "LQZ::PO<offset>" and one "LQZ::P" line per photo, the times
  // (UTC) of a placement without offset; the live photos stay as they are.
  // fullPaths: the names as stored (files gone are dropped), else file
  // names only, joined by ",".
  void WriteIgcLines(QStringList& lines, bool fullPaths) const;
  // The names of the photos whose fix lies within tolRad of the point in
  // latitude and longitude, joined by ";".
  QString GetPicturesAt(double latRad, double lonRad, double tolRad);
  void Clear();
  int TimeOffset() const noexcept { return FTimeOffset; }
  // Stores the camera offset (s) and places every photo again with it.
  void SetTimeOffset(int offsetSec);
  void StartThumbnails();
  void StopThumbnails();
  // Frees every photo that has no fix.
  void RemoveUnplaced();
  // Appends a photo another list holds too (no placing).
  void Append(TFlightPicPtr pic);
  // Takes the photo at an index out of the list; null outside it.
  TFlightPicPtr Take(int index);
  // The photos now, in list order.
  std::vector<TFlightPicPtr> Snapshot() const;
  // Replaces the photos by others (shared, not copied) and clears their
  // failed marks.
  void Assign(const std::vector<TFlightPicPtr>& pics);
  // The photo at an index, null outside the list.
  TFlightPicPtr At(int index) const;
  // Places the unplaced photos: inside the track by Place, earlier ones on
  // the first fixes and later ones on the last fixes in time order; photos
  // that still have no fix are dropped. The list stays ordered by fix.
  void PlacePictures();
  void SortByFix();
  int Count() const;
  // Deletes the photo files that loading the flight's .igcx wrote.
  void DeleteExtracted();

  // The list lock; hold it while walking Items() from another thread.
  QRecursiveMutex& Lock() const noexcept { return FLock; }
  const std::vector<TFlightPicPtr>& Items() const noexcept { return FItems; }
  TFlight& Flight() const noexcept { return FFlight; }
  // Files this flight's load wrote into the pictures folder.
  const QStringList& ExtractedFiles() const noexcept { return FExtracted; }

  // The photo under the map's pointer after the last GetPicturesAt, and
  // the one before it (-1 none); the photo of the photo panel and the one
  // it showed before (main thread).
  int LastHit() const noexcept { return FLastHit; }
  int PreviousHit() const noexcept { return FPreviousHit; }
  int Selected = -1;
  int PrevSelected = -1;

  TPhotoQuestion Question;
  // The records an IGC save writes carry full paths; an .igcx save turns
  // this off for its duration.
  bool FullPathsInRecords = true;

  // IFlightPhotos
  void ReadIgcRecord(const QString& line) override { AddFromIgcLine(line); }
  void SortAndLoadThumbnails() override;
  void PlaceOnTrack(TFlight& flight) override;
  void UpdateTimes(TFlight& flight) override;
  void WriteIgcRecords(QStringList& lines, const QString& prefix, const QString& letter) const override;
  QStringList FilePaths() const override;

 private:
  int Binding() const;

  TFlight& FFlight;
  mutable QRecursiveMutex FLock;
  std::vector<TFlightPicPtr> FItems;
  // Photos read from records carry UTC times until the track is known.
  std::vector<TFlightPic*> FUtcTimes;
  QStringList FExtracted;
  std::unique_ptr<IPicturesThumbLoader> FLoader;
  int FTimeOffset = 0;
  int FLastHit = -1, FPreviousHit = -1;
};

// The two pictures of a photo file's bytes (the format by the name's
// extension, else by the content): preview 300 wide and height × 300 /
// width high, thumbnail 64 × 64 from the same decode. False when the bytes
// are no picture.
bool MakePhotoPictures(const QByteArray& bytes, const QString& fileName, QImage& preview, QImage& thumbnail);
// The EXIF lines of a photo ("File name: ", "Path: ", "Date Taken: ",
// "Location: ", "Resolution: "), each ending in "\r\n"; "Unknown" for a
// missing time or position.
QString PhotoExifText(const QString& path);

// The file of a photo name: a full path as it is, else inside the pictures folder.
QString FlightPicPath(const QString& name);
// TFlightPics::Add on the flight's photos (when they are a TFlightPics)
// without a thumbnail; the caller keeps the file's folder as PicsFolder.
void AddFlightPicture(TFlight& flight, const QString& fileName, bool ask, double userLat, double userLon);
