#include "flights/flight_pics.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <limits>

#include "core/app_paths.h"
#include "core/date_utils.h"
#include "core/distance.h"
#include "core/image_utils.h"
#include "core/prompt.h"
#include "flights/flight.h"

namespace {

constexpr int32_t Unset = TFlightPicData::Unset;
constexpr double DegToRad = 3.14159265358979323846 / 180.0;

TThumbLoaderFactory& LoaderFactory() {
  static TThumbLoaderFactory factory;
  return factory;
}

// The camera moment as the EXIF texts give it: DateTimeOriginal first, then
// the file's DateTime, then DateTimeDigitized.
struct TExifReading {
  double Lat = Unset, Lon = Unset;
  QString DateText;
  bool Read = false;
};

// One GPS coordinate: three rationals (degrees, minutes, seconds) and a
// reference letter; any other reference leaves it unset.
double ExifCoordinate(const Exiv2::ExifData& exif, const char* valueKey, const char* refKey, char plus, char minus) {
  const auto value = exif.findKey(Exiv2::ExifKey(valueKey));
  const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
  if (value == exif.end() || ref == exif.end() || value->count() < 3) return Unset;
  const std::string r = ref->toString();
  double sign = 0;
  if (r.size() >= 1 && std::toupper(static_cast<unsigned char>(r[0])) == plus) sign = 1;
  if (r.size() >= 1 && std::toupper(static_cast<unsigned char>(r[0])) == minus) sign = -1;
  if (sign == 0) return Unset;
  double dms[3];
  for (long i = 0; i < 3; ++i) {
    const Exiv2::Rational q = value->toRational(i);
    if (q.second == 0) return Unset;
    dms[i] = double(q.first) / q.second;
  }
  const double deg = dms[0] + dms[1] / 60.0 + dms[2] / 3600.0;
  if (!std::isfinite(deg) || deg < 0 || deg > 180) return Unset;
  return sign * deg * DegToRad;
}

TExifReading ReadExif(const QString& fileName) {
  TExifReading r;
  try {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(fileName).toStdString());
    if (image.get() == nullptr || (image->imageType() != Exiv2::ImageType::jpeg && image->imageType() != Exiv2::ImageType::tiff))
      return r;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    r.Read = true;
    r.Lat = ExifCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'N', 'S');
    r.Lon = ExifCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'E', 'W');
    if (r.Lat == Unset || r.Lon == Unset) r.Lat = r.Lon = Unset;
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime", "Exif.Photo.DateTimeDigitized"}) {
      const auto it = exif.findKey(Exiv2::ExifKey(key));
      if (it == exif.end()) continue;
      r.DateText = QString::fromStdString(it->toString()).trimmed();
      if (!r.DateText.isEmpty()) break;
    }
  } catch (const std::exception&) {
    // A file exiv2 cannot read has no EXIF data.
  }
  return r;
}

QString Tr(const char* text) { return QCoreApplication::translate("TFlightPics", text); }

// The flight's span in seconds since midnight of its date.
bool FlightSpan(const TFlight& flight, int64_t& first, int64_t& last) {
  if (flight.Count() == 0) return false;
  first = flight.Fix(0).tsec;
  last = flight.Fix(flight.Count() - 1).tsec;
  if (last < first) last += 86400;
  return true;
}

// The placement of unplaced photos, over any list of photo values: inside
// the track by Place, before and after it pinned to the first or last fixes
// in time order; a photo that still has no fix is dropped.
template <class TPtr>
void PlaceUnplaced(std::vector<TPtr>& items, const TFixes& fixes, int offset, int binding) {
  std::vector<TPtr> before, after, placed;
  for (size_t k = items.size(); k-- > 0;) {
    if (items[k]->FixIndex != Unset) continue;
    TPtr p = std::move(items[k]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(k));
    const int n = fixes.Count();
    if (n > 0 && p->Time != Unset && p->Time < fixes.Fix(0).tsec) {
      before.push_back(std::move(p));
    } else if (n > 0 && p->Time != Unset && p->Time > fixes.Fix(n - 1).tsec) {
      after.push_back(std::move(p));
    } else {
      p->Place(fixes, offset, binding);
      if (p->FixIndex != Unset) placed.push_back(std::move(p));
    }
  }
  for (TPtr& p : placed) {
    const auto at = std::find_if(items.begin(), items.end(), [&](const TPtr& q) { return q->FixIndex > p->FixIndex; });
    items.insert(at, std::move(p));
  }
  const auto byTime = [](const TPtr& a, const TPtr& b) { return a->Time < b->Time; };
  std::stable_sort(before.begin(), before.end(), byTime);
  std::stable_sort(after.begin(), after.end(), byTime);
  const int n = fixes.Count();
  for (size_t k = 0; k < before.size(); ++k) {
    const int fix = std::min<int>(static_cast<int>(k), n - 1);
    before[k]->FixIndex = fix;
    before[k]->Time = fixes.Fix(fix).tsec;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(k, items.size())), std::move(before[k]));
  }
  for (size_t k = 0; k < after.size(); ++k) {
    const int fix = std::max(0, n - static_cast<int>(after.size()) + static_cast<int>(k));
    after[k]->FixIndex = fix;
    after[k]->Time = fixes.Fix(fix).tsec;
    items.push_back(std::move(after[k]));
  }
}

QString PlainName(QString name) {
  name.replace(u'\\', u'/');
  return name.section(u'/', -1);
}

QString DialogTr(const char* text) { return QCoreApplication::translate("TPropDialog", text); }

QString ExifText(const Exiv2::ExifData& exif, const char* key, bool& missing) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) {
    missing = true;
    return {};
  }
  return QString::fromStdString(it->toString()).trimmed();
}

// A GPS coordinate as "46 Degrees 30 Minutes 12.5 Seconds" (the camera's
// three rationals); empty when it is not three readable rationals.
QString CoordinateWords(const Exiv2::ExifData& exif, const char* key, bool& missing) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() < 3) {
    missing = true;
    return {};
  }
  QString parts[3];
  for (long i = 0; i < 3; ++i) {
    const Exiv2::Rational q = it->toRational(i);
    if (q.second == 0) {
      missing = true;
      return {};
    }
    parts[i] = QString::number(double(q.first) / q.second, 'g', 10);
  }
  return parts[0] + QStringLiteral(" Degrees ") + parts[1] + QStringLiteral(" Minutes ") + parts[2] +
         QStringLiteral(" Seconds");
}

QString CoordinateText(QString text) {
  text.replace(QStringLiteral(" Degrees"), QStringLiteral("°"));
  text.replace(QStringLiteral(" Minutes"), QStringLiteral("'"));
  text.replace(QStringLiteral(" Seconds"), QStringLiteral("''"));
  return text;
}

}  // namespace

namespace {
constexpr int kPreviewW = 300, kThumbW = 64;
}  // namespace

bool MakePhotoPictures(const QByteArray& bytes, const QString& fileName, QImage& preview, QImage& thumbnail) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const QByteArray ext = QFileInfo(fileName).suffix().toLower().toLatin1();
  QImageReader reader(&buffer, ext == "jpg" ? QByteArray("jpeg") : ext);
  reader.setDecideFormatFromContent(true);
  const QSize full = reader.size();
  // Large photos decode straight at the preview's size (the JPEG decoder
  // scales while it reads): one decode serves both pictures.
  if (full.isValid() && full.width() > kPreviewW)
    reader.setScaledSize(QSize(kPreviewW, std::max(1, int(int64_t(full.height()) * kPreviewW / full.width()))));
  QImage decoded = reader.read();
  if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0) return false;
  const int w = full.isValid() ? full.width() : decoded.width();
  const int h = full.isValid() ? full.height() : decoded.height();
  const int previewH = std::max(1, int(int64_t(h) * kPreviewW / w));
  preview = decoded.size() == QSize(kPreviewW, previewH)
                ? decoded
                : decoded.scaled(kPreviewW, previewH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  thumbnail = decoded.scaled(kThumbW, kThumbW, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return true;
}

QString PhotoExifText(const QString& path) {
  const QFileInfo info(path);
  QString text = DialogTr("File name: ") + info.fileName() + QStringLiteral("\r\n");
  text += DialogTr("Path: ") + QDir::toNativeSeparators(info.absolutePath()) + QStringLiteral("\r\n");
  QString date, location;
  try {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    if (image.get()) {
      image->readMetadata();
      const Exiv2::ExifData& exif = image->exifData();
      bool missingDate = false, missing = false;
      date = ExifText(exif, "Exif.Photo.DateTimeOriginal", missingDate);
      if (missingDate) date.clear();
      const QString latRef = ExifText(exif, "Exif.GPSInfo.GPSLatitudeRef", missing);
      const QString lat = CoordinateWords(exif, "Exif.GPSInfo.GPSLatitude", missing);
      const QString lonRef = ExifText(exif, "Exif.GPSInfo.GPSLongitudeRef", missing);
      const QString lon = CoordinateWords(exif, "Exif.GPSInfo.GPSLongitude", missing);
      if (!missing)
        location = CoordinateText(latRef.left(1) + u' ' + lat + QStringLiteral(", ") + lonRef.left(1) + u' ' + lon);
    }
  } catch (const std::exception&) {
    // A file without readable metadata shows "Unknown".
  }
  text += DialogTr("Date Taken: ") + (date.isEmpty() ? DialogTr("Unknown") : date) + QStringLiteral("\r\n");
  text += DialogTr("Location: ") + (location.isEmpty() ? DialogTr("Unknown") : location) + QStringLiteral("\r\n");
  const QSize size = QImageReader(path).size();
  if (size.isValid())
    text += DialogTr("Resolution: ") + QString::number(size.width()) + QStringLiteral(" x ") +
            QString::number(size.height()) + QStringLiteral("\r\n");
  return text;
}

void SetThumbLoaderFactory(TThumbLoaderFactory factory) { LoaderFactory() = std::move(factory); }

QString FlightPicPath(const QString& name) {
  if (IsFullPath(name)) return name;
  // Names written on Windows by older files become their file name here.
  return GetPicsDir() + u'/' + PlainName(name);
}

// --- TFlightPicData ---------------------------------------------------------------

void TFlightPicData::Place(const TFixes& fixes, int offsetSec, int binding) {
  const int n = fixes.Count();
  int byExif = Unset, byUser = Unset, byTime = Unset;
  if (n > 0) {
    if (HasExifPosition() || HasUserPosition()) {
      double bestExif = std::numeric_limits<double>::infinity(), bestUser = bestExif;
      for (int i = 0; i < n; ++i) {
        const TFix& f = fixes.Fix(i);
        if (HasExifPosition()) {
          const double d = SphereDistance(ExifLat, ExifLon, f.la, f.lo);
          if (d < bestExif) bestExif = d, byExif = i;
        }
        if (HasUserPosition()) {
          const double d = SphereDistance(UserLat, UserLon, f.la, f.lo);
          if (d < bestUser) bestUser = d, byUser = i;
        }
      }
    }
    const int64_t t = int64_t(offsetSec) + Time;
    if (Time != Unset && t >= fixes.Fix(0).tsec && t <= fixes.Fix(n - 1).tsec) {
      // Fix times rise along the track: the nearest lies at the first fix
      // not before t or the one before it (the earlier of equal distances).
      int lo = 0, hi = n;
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (fixes.Fix(mid).tsec < t) lo = mid + 1; else hi = mid;
      }
      byTime = std::min(lo, n - 1);
      if (byTime > 0 && std::llabs(t - fixes.Fix(byTime - 1).tsec) <= std::llabs(t - fixes.Fix(byTime).tsec)) --byTime;
    }
  }
  if (HasUserPosition()) {
    FixIndex = byUser;
  } else if (binding == 1) {
    FixIndex = byTime;
  } else if (binding == 0) {
    FixIndex = HasExifPosition() ? byExif : byTime;
  }
}

// --- TFlightPic -------------------------------------------------------------------

QImage TFlightPic::GetPreview() const {
  QMutexLocker lock(&FBitmapLock);
  return FPreview;
}

QImage TFlightPic::GetThumbnail() const {
  QMutexLocker lock(&FBitmapLock);
  return FThumbnail;
}

void TFlightPic::SetPreview(const QImage& image) {
  QMutexLocker lock(&FBitmapLock);
  FPreview = image;
}

void TFlightPic::SetThumbnail(const QImage& image) {
  QMutexLocker lock(&FBitmapLock);
  FThumbnail = image;
}

void TFlightPic::SetPictures(const QImage& preview, const QImage& thumbnail) {
  QMutexLocker lock(&FBitmapLock);
  FPreview = preview;
  FThumbnail = thumbnail;
}

bool TFlightPic::HasPictures() const {
  QMutexLocker lock(&FBitmapLock);
  return !FPreview.isNull() && !FThumbnail.isNull();
}

bool TFlightPic::Failed() const {
  QMutexLocker lock(&FBitmapLock);
  return FFailed;
}

void TFlightPic::SetFailed(bool failed) {
  QMutexLocker lock(&FBitmapLock);
  FFailed = failed;
}

// --- ReadPictureFix ---------------------------------------------------------------

TFix ReadPictureFix(const TFlight& flight, const QString& fileName, bool ask, TPhotoQuestion& question) {
  TFix fix;
  fix.la = fix.lo = Unset;
  fix.aa = Unset;
  fix.tsec = Unset;
  try {
    const TExifReading exif = ReadExif(fileName);
    fix.la = exif.Lat;
    fix.lo = exif.Lon;
    QDateTime moment;
    if (!exif.DateText.isEmpty()) {
      moment = QDateTime::fromString(exif.DateText, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
      moment.setTimeSpec(Qt::UTC);  // a wall-clock reading: no zone rules apply
    } else {
      const QDateTime written = QFileInfo(fileName).lastModified();
      moment = QDateTime(written.date(), written.time(), Qt::UTC);
    }
    int64_t first = 0, last = 0;
    const QDate flightDate = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(flight.Header().FlightDate)));
    int64_t rel = std::numeric_limits<int64_t>::min();  // unreadable: before any flight
    if (moment.isValid() && flight.Header().FlightDate != 0)
      rel = flightDate.daysTo(moment.date()) * 86400 + moment.time().msecsSinceStartOfDay() / 1000;
    const bool inside = FlightSpan(flight, first, last) && rel >= first && rel <= last;
    if (!inside && ask && question.AskAboutPhotos) {
      const QString text = Tr("Picture \"%1\" was not taken during this flight.").arg(fileName) + u'\n' +
                           Tr("Do you want to add the image anyway?");
      bool show = question.AskAboutPhotos;
      const int answer = PromptAskRepeat(TPromptKind::Confirmation, text, pbYes | pbNo,
                                         question.AddPhotosAnyway ? mrYes : mrNo, show);
      const bool ticked = !show;
      question.AskAboutPhotos = show;
      if (answer == mrYes) question.AddPhotosAnyway = true;
      else if (!ticked) question.AddPhotosAnyway = false;
    }
    if ((inside || (ask && question.AddPhotosAnyway)) && rel != std::numeric_limits<int64_t>::min() &&
        std::llabs(rel) < int64_t(1) << 30)
      fix.tsec = static_cast<int32_t>(rel);
  } catch (const std::exception&) {
    fix.tsec = Unset;
  }
  return fix;
}

// --- TFlightPics ------------------------------------------------------------------

TFlightPics::TFlightPics(TFlight& flight) : FFlight(flight) {
  FLoader = LoaderFactory() ? LoaderFactory()(*this) : nullptr;
  if (!FLoader) FLoader = std::make_unique<IPicturesThumbLoader>();
}

TFlightPics::~TFlightPics() {
  FLoader->Stop();
  FLoader.reset();
  DeleteExtracted();
}

int TFlightPics::Binding() const { return FFlight.Settings().PhotoBinding; }

void TFlightPics::Add(const QString& fileName, bool ask, bool makeThumbnail, double userLat, double userLon) {
  QMutexLocker lock(&FLock);
  const TFix fix = ReadPictureFix(FFlight, fileName, ask, Question);
  auto pic = std::make_shared<TFlightPic>();
  pic->FileName = fileName;
  pic->Time = fix.tsec;
  pic->ExifLat = fix.la;
  pic->ExifLon = fix.lo;
  pic->UserLat = userLat;
  pic->UserLon = userLon;
  if (makeThumbnail && QFileInfo(fileName).isFile()) pic->SetThumbnail(LoadGraphicFit(fileName, 64, 64));
  pic->Place(FFlight, FTimeOffset, Binding());
  FItems.push_back(std::move(pic));
}

void TFlightPics::AddFromIgcLine(const QString& line) {
  const qsizetype tag = line.indexOf(QLatin1String("LQZ::P"));
  if (tag < 0) return;
  QString rest = line.mid(tag + 6);
  QMutexLocker lock(&FLock);
  if (rest.startsWith(u'O')) {
    bool ok = false;
    const int offset = rest.mid(1).trimmed().toInt(&ok);
    FTimeOffset = ok ? offset : 0;
    return;
  }
  if (rest.size() < 6) return;
  bool okH = false, okM = false, okS = false;
  const int h = rest.mid(0, 2).toInt(&okH), m = rest.mid(2, 2).toInt(&okM), s = rest.mid(4, 2).toInt(&okS);
  if (!okH || !okM || !okS) return;
  const QString names = rest.mid(6);
  // Several names of one photo: the first existing one decides.
  QString path;
  for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
    const QString candidate = FlightPicPath(name.trimmed());
    if (QFileInfo(candidate).isFile()) {
      path = candidate;
      break;
    }
  }
  if (path.isEmpty()) return;
  TPhotoQuestion none;
  const TFix fix = ReadPictureFix(FFlight, path, false, none);
  auto pic = std::make_shared<TFlightPic>();
  pic->FileName = IsFullPath(names) ? names : path;
  pic->Time = h * 3600 + m * 60 + s;
  pic->ExifLat = fix.la;
  pic->ExifLon = fix.lo;
  FUtcTimes.push_back(pic.get());
  FItems.push_back(std::move(pic));
}

void TFlightPics::WriteIgcLines(QStringList& lines, bool fullPaths) const {
  QMutexLocker lock(&FLock);
  lines.append(QStringLiteral("LQZ::PO") + QString::number(FTimeOffset));
  // Copies placed without offset: a save never moves the photos themselves.
  std::vector<std::unique_ptr<TFlightPicData>> copies;
  for (const auto& p : FItems) {
    auto c = std::make_unique<TFlightPicData>(static_cast<const TFlightPicData&>(*p));
    c->FixIndex = Unset;
    c->Place(FFlight, 0, Binding());
    copies.push_back(std::move(c));
  }
  PlaceUnplaced(copies, FFlight, 0, Binding());
  for (const auto& c : copies) {
    QStringList names;
    for (QString name : c->FileName.split(u';', Qt::SkipEmptyParts)) {
      name.remove(u'"');
      if (IsFullPath(name) && !QFileInfo(name).isFile()) continue;
      names << (fullPaths ? name : PlainName(name));
    }
    if (names.isEmpty()) continue;
    const int fixTime = c->FixIndex >= 0 && c->FixIndex < FFlight.Count() ? FFlight.Fix(c->FixIndex).tsec : Unset;
    const QString time = fixTime == Unset ? QString() : SecToHHMMSSText2(FFlight.LocalToUtc(fixTime) % 86400);
    lines.append(QStringLiteral("LQZ::P") + time + names.join(fullPaths ? u';' : u','));
  }
}

QString TFlightPics::GetPicturesAt(double latRad, double lonRad, double tolRad) {
  QMutexLocker lock(&FLock);
  FPreviousHit = FLastHit;
  FLastHit = -1;
  QStringList names;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const int fix = FItems[i]->FixIndex;
    if (fix < 0 || fix >= FFlight.Count()) continue;
    const TFix& f = FFlight.Fix(fix);
    if (std::fabs(f.la - latRad) <= tolRad && std::fabs(f.lo - lonRad) <= tolRad) {
      names << FItems[i]->FileName;
      FLastHit = static_cast<int>(i);
    }
  }
  return names.join(u';');
}

void TFlightPics::Clear() {
  QMutexLocker lock(&FLock);
  FItems.clear();
  FUtcTimes.clear();
}

void TFlightPics::SetTimeOffset(int offsetSec) {
  QMutexLocker lock(&FLock);
  FTimeOffset = offsetSec;
  for (auto& p : FItems) {
    p->FixIndex = Unset;
    p->Place(FFlight, FTimeOffset, Binding());
  }
  PlacePictures();
}

void TFlightPics::StartThumbnails() { FLoader->Restart(); }
void TFlightPics::StopThumbnails() { FLoader->Stop(); }

void TFlightPics::RemoveUnplaced() {
  QMutexLocker lock(&FLock);
  std::erase_if(FItems, [](const auto& p) { return p->FixIndex == Unset; });
  std::erase_if(FUtcTimes, [this](TFlightPic* p) {
    return std::none_of(FItems.begin(), FItems.end(), [p](const auto& q) { return q.get() == p; });
  });
}

void TFlightPics::Append(TFlightPicPtr pic) {
  if (!pic) return;
  QMutexLocker lock(&FLock);
  FItems.push_back(std::move(pic));
}

TFlightPicPtr TFlightPics::Take(int index) {
  QMutexLocker lock(&FLock);
  if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
  TFlightPicPtr pic = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  std::erase(FUtcTimes, pic.get());
  return pic;
}

std::vector<TFlightPicPtr> TFlightPics::Snapshot() const {
  QMutexLocker lock(&FLock);
  return FItems;
}

void TFlightPics::Assign(const std::vector<TFlightPicPtr>& pics) {
  QMutexLocker lock(&FLock);
  FItems.clear();
  FUtcTimes.clear();
  for (const TFlightPicPtr& p : pics)
    if (p) {
      p->SetFailed(false);
      FItems.push_back(p);
    }
}

TFlightPicPtr TFlightPics::At(int index) const {
  QMutexLocker lock(&FLock);
  return index >= 0 && index < static_cast<int>(FItems.size()) ? FItems[static_cast<size_t>(index)] : nullptr;
}

void TFlightPics::PlacePictures() {
  QMutexLocker lock(&FLock);
  PlaceUnplaced(FItems, FFlight, FTimeOffset, Binding());
  std::erase_if(FUtcTimes, [this](TFlightPic* p) {
    return std::none_of(FItems.begin(), FItems.end(), [p](const auto& q) { return q.get() == p; });
  });
}

void TFlightPics::SortByFix() {
  QMutexLocker lock(&FLock);
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return a->FixIndex < b->FixIndex; });
}

int TFlightPics::Count() const {
  QMutexLocker lock(&FLock);
  return static_cast<int>(FItems.size());
}

void TFlightPics::DeleteExtracted() {
  // Only what this flight's load wrote: the user's own photos in the same
  // folder stay.
  for (const QString& file : std::as_const(FExtracted)) QFile::remove(file);
  FExtracted.clear();
}

void TFlightPics::SortAndLoadThumbnails() {
  FExtracted += FFlight.Lines().ExtractedFiles;
  FFlight.Lines().ExtractedFiles.clear();
  SortByFix();
  StartThumbnails();
}

void TFlightPics::PlaceOnTrack(TFlight& flight) {
  QMutexLocker lock(&FLock);
  // Record times are UTC; the track is local time, past 86400 after midnight.
  int64_t first = 0, last = 0;
  const bool span = FlightSpan(flight, first, last);
  for (TFlightPic* p : FUtcTimes) {
    int64_t t = (int64_t(p->Time) + flight.TimeZone()) % 86400;
    if (t < 0) t += 86400;
    if (span && t + 86400 <= last + 43200 && t < first) t += 86400;
    p->Time = static_cast<int32_t>(t);
  }
  FUtcTimes.clear();
  for (auto& p : FItems) {
    p->FixIndex = Unset;
    p->Place(flight, FTimeOffset, Binding());
  }
  PlacePictures();
}

void TFlightPics::UpdateTimes(TFlight& flight) {
  QMutexLocker lock(&FLock);
  for (auto& p : FItems)
    if (p->FixIndex >= 0 && p->FixIndex < flight.Count())
      p->Time = flight.Fix(p->FixIndex).tsec + flight.TimeZone() - FTimeOffset;
}

QStringList TFlightPics::FilePaths() const {
  QMutexLocker lock(&FLock);
  QStringList paths;
  for (const auto& p : FItems)
    for (QString name : p->FileName.split(u';', Qt::SkipEmptyParts)) {
      name.remove(u'"');
      const QString path = FlightPicPath(name.trimmed());
      if (QFileInfo(path).isFile()) {
        paths << path;
        break;
      }
    }
  return paths;
}

void TFlightPics::WriteIgcRecords(QStringList& lines, const QString& prefix, const QString& letter) const {
  if (prefix + letter != QLatin1String("LQZ::P")) return;
  WriteIgcLines(lines, FullPathsInRecords);
}

void AddFlightPicture(TFlight& flight, const QString& fileName, bool ask, double userLat, double userLon) {
  if (auto* pics = dynamic_cast<TFlightPics*>(&flight.Photos())) pics->Add(fileName, ask, false, userLat, userLon);
}
