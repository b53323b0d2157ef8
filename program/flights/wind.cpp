#include "flights/wind.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/save_file.h"
#include "core/angles.h"
#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/distance.h"
#include "core/rounding.h"
#include "flights/flight.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double NoVal = -16384;
// Horizontal distance unit: 10 m on the sphere of radius 6370775.0198 m.
constexpr double HorizontalScale = 637077.50198;
// 72 km on the sphere, in radians.
constexpr double BoxMarginRad = 0.011301607696989;
constexpr int BoxMarginAltM = 1440;
constexpr int BoxMarginSec = 7200;

constexpr int HeaderSize = 28;
constexpr int OldHeaderSize = 16;
constexpr int ItemRecordSize = 24;
constexpr int HashRecordSize = 16;
constexpr uint8_t Magic[4] = {0xEF, 'Q', 'Z', 'W'};
constexpr uint8_t OldMagic[4] = {0xEE, 'Q', 'Z', 'W'};

QString Tr(const char* text) { return QCoreApplication::translate("TWindContainer", text); }

[[noreturn]] void InvalidStream() { throw EAppError(Tr("Invalid Stream - WindContainer")); }

bool Has(double v) noexcept { return v != NoVal; }

int16_t ToInt16(double v) noexcept {
  const int64_t r = RoundToInt64(v);
  if (r == IntegerIndefinite64) return 0;
  return static_cast<int16_t>(std::clamp<int64_t>(r, INT16_MIN, INT16_MAX));
}

// Reads exactly n bytes or fails as an invalid stream.
QByteArray ReadExactly(QIODevice& stream, qint64 n) {
  QByteArray data = stream.read(n);
  if (data.size() != n) InvalidStream();
  return data;
}

void Seek(QIODevice& stream, qint64 offset) {
  if (offset < 0 || !stream.seek(offset)) InvalidStream();
}

// A stated count or size that the stream cannot hold is refused before any
// memory is reserved for it.
void CheckFits(QIODevice& stream, qint64 offset, int64_t count, int64_t size) {
  if (count < 0 || size <= 0) InvalidStream();
  if (!stream.isSequential() && offset + count * size > stream.size()) InvalidStream();
}

std::unique_ptr<TWindItem> DecodeItem(const TRecordReader& r) {
  auto item = std::make_unique<TWindItem>();
  item->Time = r.Get<double>(0);
  item->Lon = r.Get<float>(8);
  item->Lat = r.Get<float>(12);
  item->Wx = r.Get<int16_t>(16) / 100.0;
  item->Wy = r.Get<int16_t>(18) / 100.0;
  item->Alt = r.Get<int16_t>(20);
  item->Kind = r.U8(22);
  item->Reserved = r.U8(23);
  return item;
}

// Running means of the fixes since the last estimate.
struct TMeans {
  double alt = 0, lat = 0, lon = 0, moment = 0;
  int count = 0;

  void Restart() noexcept { *this = TMeans{}; }
  void Add(const TFix& f, double t) noexcept {
    alt += f.aa;
    lat += f.la;
    lon += f.lo;
    moment += t;
    ++count;
  }
  std::unique_ptr<TWindItem> Item(double wx, double wy, uint8_t kind) const {
    auto item = std::make_unique<TWindItem>();
    const double n = count > 0 ? count : 1;
    item->Time = moment / n;
    item->Lon = static_cast<float>(lon / n);
    item->Lat = static_cast<float>(lat / n);
    item->Alt = static_cast<int32_t>(RoundToInt64(alt / n));
    item->Wx = wx;
    item->Wy = wy;
    item->Kind = kind;
    return item;
  }
};

// Drift of the circle centres while thermalling (kind 4).
struct TDriftStep {
  int lastCircle = 1;
  double sumLat = 0, sumLon = 0;
  int sumCount = 0;
  bool haveRef = false;
  double refLat = 0, refLon = 0;
  int32_t refTime = 0;  // s of day
  TMeans means;

  void Step(TWindContainer& store, const TFix& f, int c, double t, int formula) {
    if (c <= 0) {
      *this = TDriftStep{};
      return;
    }
    if (c > lastCircle && sumCount > 0) {
      const double cLat = sumLat / sumCount, cLon = sumLon / sumCount;
      if (c == 2) {
        haveRef = true;
        refLat = cLat;
        refLon = cLon;
        refTime = f.tsec;
      } else if (c > 4 && haveRef) {
        double d = 0, crs = 0;
        GetDistanceBearingEx(cLat, cLon, refLat, refLon, d, crs, formula);
        const double dt = static_cast<double>(f.tsec) - refTime;
        if (dt > 0) {
          store.AddMerged(means.Item(std::sin(crs) * d / dt, std::cos(crs) * d / dt, 4));
          means.Restart();
        }
      }
      sumLat = sumLon = 0;
      sumCount = 0;
    }
    means.Add(f, t);
    sumLat += f.la;
    sumLon += f.lo;
    ++sumCount;
    lastCircle = c;
  }
};

// Ground-speed extremes of each circle (kind 3).
struct TCirclingStep {
  double minGsp = 0, maxGsp = 0, trkMin = 0, trkMax = 0;
  int lastCircle = 1;
  TMeans means;

  void Step(TWindContainer& store, const TFix& f, int c, double n, double t) {
    if (n < 20 || !Has(f.gsp) || !Has(f.trk)) return;
    if (c < 1) {
      minGsp = maxGsp = f.gsp;
      trkMin = trkMax = f.trk;
      means.Restart();
      lastCircle = 1;
      return;
    }
    if (c > lastCircle) {
      const double dir = CirclingWindDirection(trkMin, trkMax);
      const double v = (maxGsp - minGsp) / 2;
      store.AddMerged(means.Item(std::sin(dir) * v, std::cos(dir) * v, 3));
      means.Restart();
      minGsp = maxGsp = f.gsp;
      trkMin = trkMax = f.trk;
    }
    means.Add(f, t);
    if (f.gsp < minGsp) {
      minGsp = f.gsp;
      trkMin = f.trk;
    } else if (f.gsp > maxGsp) {
      maxGsp = f.gsp;
      trkMax = f.trk;
    }
    lastCircle = c;
  }
};

// The wind pulled so that ground vector plus wind has the true airspeed (kind 5).
struct TAirspeedStep {
  double wx = NoVal, wy = NoVal;
  double next = 0;

  void Step(TWindContainer& store, const TFix& f, bool takeOff, double t) {
    if (takeOff) {
      wx = wy = 0;
      next = t + 300.0 / 86400;
    }
    if (!Has(f.gsp) || !Has(f.tas) || f.gsp < 5 || f.tas < 5 || !Has(f.trk)) return;
    if (!Has(wx) || !Has(wy)) return;
    const double vx = f.gsp * std::sin(f.trk) + wx;
    const double vy = f.gsp * std::cos(f.trk) + wy;
    const double len = std::hypot(vx, vy);
    if (len > 0) {
      const double k = 0.05 * (len - f.tas) / len;
      wx -= vx * k;
      wy -= vy * k;
    }
    if (t > next) {
      auto item = std::make_unique<TWindItem>();
      item->Time = t;
      item->Lon = static_cast<float>(f.lo);
      item->Lat = static_cast<float>(f.la);
      item->Alt = RoundSingle(f.aa);
      item->Wx = wx;
      item->Wy = wy;
      item->Kind = 5;
      store.AddMerged(std::move(item));
      next = t + 300.0 / 86400;
    }
  }
};

}  // namespace

// --- Items and hashes ------------------------------------------------------------

double TWindItem::DistanceTo(double altM, double dateTime, double latRad, double lonRad) const noexcept {
  double sum = 0;
  if (Has(latRad) && Has(lonRad)) {
    const double x = std::cos((latRad + Lat) / 2) * (Lon - lonRad);
    const double y = Lat - latRad;
    sum += (x * x + y * y) * HorizontalScale * HorizontalScale;
  }
  if (Has(altM)) sum += 25 * (altM - Alt) * (altM - Alt);
  if (Has(dateTime)) {
    const double s = (dateTime - Time) * 86400;
    sum += s * s;
  }
  return std::sqrt(sum);
}

THash THashList::GetItem(int index) const noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)] : THash{};
}

int THashList::Add(const THash& hash) {
  FItems.push_back(hash);
  return Count() - 1;
}

int THashList::IndexOf(const THash& hash) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)] == hash) return i;
  return -1;
}

void THashList::Delete(int index) {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

// --- Container -------------------------------------------------------------------

TWindItem* TWindContainer::GetItem(int index) const noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

int TWindContainer::AddMerged(std::unique_ptr<TWindItem> item) {
  if (!item) return -1;
  int best = -1;
  double bestD = 0;
  for (int i = 0; i < Count(); ++i) {
    const double d = FItems[static_cast<size_t>(i)]->DistanceTo(item->Alt, item->Time, item->Lat, item->Lon);
    if (best < 0 || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  if (best >= 0 && bestD <= MergeDistance) {
    TWindItem& o = *FItems[static_cast<size_t>(best)];
    o.Time = (o.Time + item->Time) / 2;
    o.Lon = (o.Lon + item->Lon) / 2;
    o.Lat = (o.Lat + item->Lat) / 2;
    o.Wx = (o.Wx + item->Wx) / 2;
    o.Wy = (o.Wy + item->Wy) / 2;
    o.Alt = (o.Alt + item->Alt) / 2;  // truncated towards zero
    return best;
  }
  FItems.push_back(std::move(item));
  return Count() - 1;
}

std::optional<std::vector<const TWindItem*>> TWindContainer::SelectBox(const TFix& low, const TFix& high,
                                                                       double day) const {
  try {
    std::vector<const TWindItem*> list;
    const double t0 = day + (static_cast<double>(low.tsec) - BoxMarginSec) / 86400;
    const double t1 = day + (static_cast<double>(high.tsec) + BoxMarginSec) / 86400;
    for (const auto& p : FItems) {
      const TWindItem& w = *p;
      if (w.Lon < low.lo - BoxMarginRad || w.Lon > high.lo + BoxMarginRad) continue;
      if (w.Lat < low.la - BoxMarginRad || w.Lat > high.la + BoxMarginRad) continue;
      if (w.Alt < low.aa - BoxMarginAltM || w.Alt > high.aa + BoxMarginAltM) continue;
      if (w.Time < t0 || w.Time > t1) continue;
      list.push_back(&w);
    }
    return list;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const TWindItem* TWindContainer::FindNearest(double altM, double dateTime, double latRad, double lonRad,
                                             const std::vector<const TWindItem*>* list) const noexcept {
  const TWindItem* best = nullptr;
  double bestD = 0;
  const auto consider = [&](const TWindItem* w) {
    const double d = w->DistanceTo(altM, dateTime, latRad, lonRad);
    if (!best || d < bestD) {
      best = w;
      bestD = d;
    }
  };
  if (list)
    for (const TWindItem* w : *list) consider(w);
  else
    for (const auto& w : FItems) consider(w.get());
  return best && bestD < NearestLimit ? best : nullptr;
}

void TWindContainer::EstimateFlight(const TFlight& flight) {
  const QByteArray& digest = flight.Fingerprint();
  THash hash{};
  std::memcpy(hash.data(), digest.constData(), std::min<size_t>(hash.size(), static_cast<size_t>(digest.size())));
  if (FHashes.IndexOf(hash) >= 0) return;
  FHashes.Add(hash);
  const int n = flight.Count();
  if (n == 0) return;
  const int takeOff = std::clamp(flight.TakeOffIndex(), 0, n - 1);
  const int landing = std::clamp(flight.LandingIndex(), takeOff, n - 1);
  const double date = flight.Header().FlightDate;
  const int formula = flight.Settings().DistCalcFormula;
  const bool airspeed = flight.HasData(fdGSP) && (flight.HasData(fdTRT) || flight.HasData(fdTRM)) &&
                        (flight.HasData(fdIAS) || flight.HasData(fdTAS));

  double signedSum = 0, absSum = 0;
  int steps = 0;
  double lastWx = NoVal, lastWy = NoVal;
  double nextLogged = date + flight.Fix(takeOff).tsec / 86400.0;
  TDriftStep drift;
  TCirclingStep circling;
  TAirspeedStep air;
  for (int i = takeOff; i <= landing; ++i) {
    const TFix& f = flight.Fix(i);
    const double t = f.tsec / 86400.0 + date;
    int c = 0;
    double perCircle = 0;
    if (f.status.Contains(fsCircling) && i >= 1) {
      const double d = AngleDiff(f.trk, flight.Fix(i - 1).trk);
      signedSum += d;
      absSum += std::fabs(d);
      // No turn yet: no figure rather than a division by zero.
      perCircle = absSum != 0 ? 2 * Pi * steps / std::fabs(absSum) : 0;
      c = static_cast<int>(std::trunc(std::fabs(signedSum) / (2 * Pi)));
      ++steps;
    } else {
      signedSum = absSum = 0;
      steps = 0;
    }

    if ((f.wx != lastWx || f.wy != lastWy) && t > nextLogged && (f.wx != 0 || f.wy != 0) && Has(f.wx) &&
        Has(f.wy)) {
      auto item = std::make_unique<TWindItem>();
      item->Time = t;
      item->Lon = static_cast<float>(f.lo);
      item->Lat = static_cast<float>(f.la);
      item->Alt = RoundSingle(f.aa);
      item->Wx = f.wx;
      item->Wy = f.wy;
      item->Kind = 1;
      AddMerged(std::move(item));
      lastWx = f.wx;
      lastWy = f.wy;
      nextLogged = t + 180.0 / 86400;
    }
    drift.Step(*this, f, c, t, formula);
    circling.Step(*this, f, c, perCircle, t);
    if (airspeed) air.Step(*this, f, i == takeOff, t);
  }
}

// --- File ----------------------------------------------------------------------------

void TWindContainer::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(Tr("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  LoadFromStream(file);
}

void TWindContainer::SaveToFile(const QString& fileName) const {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EAppError(Tr("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
  SaveToStream(file);
  if (!CommitWhole(file)) throw EAppError(Tr("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

void TWindContainer::SaveToStream(QIODevice& stream) const {
  const int hashCount = FHashes.Count();
  QByteArray data(HeaderSize + HashRecordSize * hashCount + ItemRecordSize * Count(), '\0');
  TRecordWriter w(data);
  w.PutBytes(0, QByteArrayView(Magic, 4));
  w.Put<int32_t>(4, ItemRecordSize);
  w.Put<int32_t>(8, Count());
  w.Put<int32_t>(12, HeaderSize + HashRecordSize * hashCount);
  w.Put<int32_t>(16, HashRecordSize);
  w.Put<int32_t>(20, hashCount);
  w.Put<int32_t>(24, HeaderSize);
  qsizetype at = HeaderSize;
  for (int i = 0; i < hashCount; ++i, at += HashRecordSize) {
    const THash h = FHashes.GetItem(i);
    w.PutBytes(at, QByteArrayView(reinterpret_cast<const char*>(h.data()), static_cast<qsizetype>(h.size())));
  }
  for (const auto& item : FItems) {
    w.Put<double>(at, item->Time);
    w.Put<float>(at + 8, item->Lon);
    w.Put<float>(at + 12, item->Lat);
    w.Put<int16_t>(at + 16, ToInt16(item->Wx * 100));
    w.Put<int16_t>(at + 18, ToInt16(item->Wy * 100));
    w.Put<int16_t>(at + 20, ToInt16(item->Alt));
    w.Put<uint8_t>(at + 22, item->Kind);
    w.Put<uint8_t>(at + 23, item->Reserved);
    at += ItemRecordSize;
  }
  if (stream.write(data) != data.size()) throw EAppError(Tr("Cannot write the wind store."));
}

void TWindContainer::LoadFromStream(QIODevice& stream) {
  Clear();
  FHashes.Clear();
  const qint64 base = stream.pos();
  const QByteArray head = stream.read(HeaderSize);
  if (head.size() < 4) InvalidStream();
  const TRecordReader h(head);
  int32_t itemSize = 0, itemCount = 0, itemOffset = 0;
  if (head.startsWith(QByteArrayView(Magic, 4))) {
    if (head.size() < HeaderSize) InvalidStream();
    itemSize = h.Get<int32_t>(4);
    itemCount = h.Get<int32_t>(8);
    itemOffset = h.Get<int32_t>(12);
    const int32_t hashSize = h.Get<int32_t>(16);
    const int32_t hashCount = h.Get<int32_t>(20);
    const int32_t hashOffset = h.Get<int32_t>(24);
    if (hashSize < HashRecordSize) InvalidStream();
    CheckFits(stream, base + hashOffset, hashCount, hashSize);
    Seek(stream, base + hashOffset);
    for (int32_t i = 0; i < hashCount; ++i) {
      const QByteArray rec = ReadExactly(stream, hashSize);
      THash hash{};
      std::memcpy(hash.data(), rec.constData(), hash.size());
      FHashes.Add(hash);
    }
  } else if (head.startsWith(QByteArrayView(OldMagic, 4))) {
    if (head.size() < OldHeaderSize) InvalidStream();
    itemSize = h.Get<int32_t>(4);
    itemCount = h.Get<int32_t>(8);
    itemOffset = h.Get<int32_t>(12);
  } else {
    InvalidStream();
  }
  // A larger record is read by its first 24 bytes.
  if (itemSize < ItemRecordSize) InvalidStream();
  CheckFits(stream, base + itemOffset, itemCount, itemSize);
  Seek(stream, base + itemOffset);
  for (int32_t i = 0; i < itemCount; ++i) {
    const QByteArray rec = ReadExactly(stream, itemSize);
    FItems.push_back(DecodeItem(TRecordReader(rec)));
  }
}

// --- Arrow ---------------------------------------------------------------------------

double CirclingWindDirection(double trackAtMinRad, double trackAtMaxRad) noexcept {
  double a = NormalizeAngle(trackAtMaxRad + Pi);
  double b = trackAtMinRad;
  if (a < b - Pi)
    a += 2 * Pi;
  else if (b < a - Pi)
    b += 2 * Pi;
  return NormalizeAngle((a + b) / 2);
}

void WindArrowPoints(const QRect& rect, double direction, double speed, QPointF& tail, QPointF& head) noexcept {
  const double w = rect.width();
  double len = 0;
  int alpha = 0;  // degrees on the screen, counter-clockwise from east
  if (Has(direction) && Has(speed)) {
    len = std::clamp(w * std::sqrt(std::max(speed, 0.0) / 30), w / 2, w);
    const int64_t a = RoundToInt64(360 - direction * 180 / Pi + 90);
    alpha = static_cast<int>(((a % 360) + 360) % 360);
  }
  const double r = len / 2;
  const double rad = alpha * Pi / 180;
  const QPointF c = QRectF(rect).center();
  tail = QPointF(c.x() + r * std::cos(rad), c.y() - r * std::sin(rad));
  head = QPointF(c.x() - r * std::cos(rad), c.y() + r * std::sin(rad));
}

void DrawWindArrow(QPainter& cnv, const QRect& rect, double direction, double speed) {
  QPointF tail, head;
  WindArrowPoints(rect, direction, speed, tail, head);
  const QPointF c = QRectF(rect).center();
  const double rad = std::atan2(-(tail.y() - c.y()), tail.x() - c.x());
  const int p = std::max(1, cnv.fontMetrics().horizontalAdvance(QStringLiteral(".")) / 4);
  cnv.save();
  cnv.setRenderHint(QPainter::Antialiasing, true);
  if (tail == head) {
    cnv.setBrush(Qt::white);
    cnv.setPen(QPen(Qt::white, 5 * p, Qt::SolidLine));
    cnv.drawEllipse(c, 6, 6);
    cnv.setPen(QPen(Qt::black, 3 * p, Qt::SolidLine));
    cnv.drawEllipse(c, 6, 6);
  } else {
    const double stroke = 10.0 * p;
    QPointF ends[2];
    for (int s = 0; s < 2; ++s) {
      const double a = rad + (s == 0 ? 1 : -1) * Pi / 6;
      ends[s] = QPointF(head.x() + stroke * std::cos(a), head.y() - stroke * std::sin(a));
    }
    for (const auto& [color, width] : {std::pair{Qt::white, 5 * p}, std::pair{Qt::black, 3 * p}}) {
      cnv.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
      cnv.drawLine(tail, head);
      cnv.drawLine(head, ends[0]);
      cnv.drawLine(head, ends[1]);
    }
  }
  cnv.restore();
}

// --- The flights' view of the store -------------------------------------------------

void TWindStore::LoadFlightWinds(const TFlight& flight) {
  FContainer.EstimateFlight(flight);
  FSelection.clear();
  FGeneration = FContainer.Generation();
  std::optional<std::vector<const TWindItem*>> box =
      FContainer.SelectBox(flight.MinFix(), flight.MaxFix(), flight.Header().FlightDate);
  if (box) FSelection = std::move(*box);
  FHaveSelection = box.has_value();
}

bool TWindStore::WindAt(float altM, double dateTime, double latRad, double lonRad, float& wx, float& wy) const {
  // Items freed since the selection was made are never touched.
  const bool current = FHaveSelection && FGeneration == FContainer.Generation();
  const TWindItem* w = FContainer.FindNearest(altM, dateTime, latRad, lonRad, current ? &FSelection : nullptr);
  if (!w) return false;
  wx = static_cast<float>(w->Wx);
  wy = static_cast<float>(w->Wy);
  return true;
}
