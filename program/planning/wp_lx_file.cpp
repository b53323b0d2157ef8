// The fixed-size binary waypoint files of one family of flight computers:
// DA4 (600 waypoints, 100 tasks) and the three ATT variants (100
// turnpoints, 100 airfields, 100 tasks). Floats are little-endian degrees,
// elevations big-endian feet; every file ends with 100 blank records.
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/file_types.h"
#include "core/units.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/wp_file_io.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }

constexpr double Deg = std::numbers::pi / 180;
constexpr int Da4Wps = 600;
constexpr int Slots = 100;
constexpr int TaskPoints = 10;

// Record sizes of one variant.
struct TLayout {
  int code;
  int fileSize;
  int turnpoint;  // DA4: the waypoint record
  int airfield;   // 0 for DA4
  int task;
};
constexpr TLayout kLayouts[] = {
    {wfkDa4, 25500, 31, 0, 32},
    {wfkAtt12000, 12000, 18, 34, 31},
    {wfkAtt12300, 12300, 20, 34, 32},
    {wfkAtt12400, 12400, 20, 35, 32},
};
const TLayout& LayoutOf(int code) {
  for (const TLayout& l : kLayouts)
    if (l.code == code) return l;
  return kLayouts[0];
}

double ElevM(const TRecordReader& r, qsizetype at) { return r.GetBE<int16_t>(at) * 0.3048; }

int16_t FeetOf(double metres) {
  const double f = std::nearbyint(metres * 3.2808399);
  return static_cast<int16_t>(std::isfinite(f) ? std::clamp(f, -32768.0, 32767.0) : 0);
}

// Up to 9 characters ending at a zero byte, trailing blanks dropped.
QString GetName(const TRecordReader& r, qsizetype at, int size = 9) {
  QByteArrayView field = r.Slice(at, size);
  if (const qsizetype zero = field.indexOf('\0'); zero >= 0) field = field.first(zero);
  QString s = DecodeWindows1252(field);
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}
// `chars` characters padded with blanks, then a zero byte.
void PutName(TRecordWriter& w, qsizetype at, const QString& name, int chars) {
  w.PutBytes(at, QByteArray(chars, ' '));
  w.PutBytes(at, EncodeWindows1252(name).left(chars));
  w.Put<uint8_t>(at + chars, 0);
}

QString FreqText(float mhz) { return QString::asprintf("%6.3f", static_cast<double>(mhz)); }

// Degrees 0..360 of a runway direction; 0 for no value.
double NormalizeRunwayDeg(double rad) {
  if (!std::isfinite(rad) || rad == NoValue) return 0;
  double d = std::fmod(rad / Deg, 360);
  if (d < 0) d += 360;
  return d;
}

double RunwayDirRad(double tensOfDeg) { return tensOfDeg * 10 * Deg; }

// The task entries of a record as waypoints (nullptr left out): DA4 by
// index into the waypoint block, ATT by list byte and index.
template <class Lookup>
void ReadTask(TRteContainer* rtes, const TRecordReader& rec, int listAt, int indexAt, Lookup lookup) {
  if (!rtes || rec.U8(0) == 0) return;
  std::vector<TWp*> points;
  int counted = 0;
  for (int k = 0; k < TaskPoints; ++k) {
    const uint8_t list = rec.U8(listAt + k);
    if (list == 0) continue;
    const uint16_t index = rec.GetBE<uint16_t>(indexAt + 2 * k);
    bool counts = true;
    TWp* wp = lookup(list, index, counts);
    if (!counts) continue;
    ++counted;
    if (wp) points.push_back(wp);
  }
  if (counted <= 1) return;
  auto rte = std::make_unique<TRte>(rtes, counted + 2);
  for (size_t i = 0; i < points.size(); ++i) rte->PutPts(static_cast<int>(i) + 1, points[i]);
  rtes->Add(std::move(rte));
}

}  // namespace

void TWpContainer::LoadLxData(const QByteArray& bytes, int code, TDuplicateMode& mode) {
  const TLayout& l = LayoutOf(code);
  if (bytes.size() < l.fileSize)
    throw EAppError(Tr("The waypoint file is damaged: %1 bytes instead of %2.").arg(bytes.size()).arg(l.fileSize));
  const TRecordReader data(bytes);
  if (code == wfkDa4) {
    std::vector<TWp*> at(Da4Wps, nullptr);
    for (int i = 0; i < Da4Wps; ++i) {
      const TRecordReader r = data.Record(i * l.turnpoint, l.turnpoint);
      const uint8_t kind = r.U8(0);
      if (kind == 0) continue;
      auto wp = std::make_unique<TWp>();
      wp->Name = GetName(r, 1);
      wp->Style = kind == 2 ? wsAirportGrass : kind == 3 ? wsOutlanding : wsWaypoint;
      wp->Lat = r.Get<float>(10) * Deg;
      wp->Lon = r.Get<float>(14) * Deg;
      wp->Elev = ElevM(r, 18);
      wp->Freq = FreqText(r.Get<float>(20));
      wp->RwDir = RunwayDirRad(r.U8(26));
      at[static_cast<size_t>(i)] = AddWp(std::move(wp), mode);
    }
    const qsizetype tasks = Da4Wps * l.turnpoint;
    for (int t = 0; t < Slots; ++t)
      ReadTask(FRteContainer, data.Record(tasks + t * l.task, l.task), 2, 12, [&](uint8_t, uint16_t index, bool&) {
        return index < Da4Wps ? at[index] : nullptr;
      });
    return;
  }
  // ATT: airfields at 0..99, turnpoints at 100..199.
  std::vector<TWp*> at(2 * Slots, nullptr);
  for (int i = 0; i < Slots; ++i) {
    const TRecordReader r = data.Record(i * l.turnpoint, l.turnpoint);
    if (r.U8(0) == 0) continue;
    auto wp = std::make_unique<TWp>();
    wp->Name = GetName(r, 1);
    wp->Style = wsWaypoint;
    wp->Lat = r.Get<float>(10) * Deg;
    wp->Lon = r.Get<float>(14) * Deg;
    if (l.turnpoint >= 20) wp->Elev = ElevM(r, 18);
    at[static_cast<size_t>(Slots + i)] = AddWp(std::move(wp), mode);
  }
  const qsizetype airfields = Slots * l.turnpoint;
  const int shift = l.airfield == 35 ? 1 : 0;  // the V6 record has a byte before the name
  for (int i = 0; i < Slots; ++i) {
    const TRecordReader r = data.Record(airfields + i * l.airfield, l.airfield);
    if (r.U8(0) == 0) continue;
    auto wp = std::make_unique<TWp>();
    wp->Name = GetName(r, 1 + shift);
    wp->Code = GetName(r, 10 + shift, 5);
    wp->Lat = r.Get<float>(15 + shift) * Deg;
    wp->Lon = r.Get<float>(19 + shift) * Deg;
    wp->Elev = ElevM(r, 23 + shift);
    const float freq = r.Get<float>(25 + shift);
    if (freq != 0) wp->Freq = FreqText(freq);
    wp->RwDir = RunwayDirRad(r.Get<int8_t>(29 + shift));
    wp->Style = r.U8(30 + shift) == 'G' ? wsAirportGrass : wsAirportSolid;
    at[static_cast<size_t>(i)] = AddWp(std::move(wp), mode);
  }
  const qsizetype tasks = airfields + Slots * l.airfield;
  const bool lx400 = l.task == 31;
  for (int t = 0; t < Slots; ++t)
    ReadTask(FRteContainer, data.Record(tasks + t * l.task, l.task), lx400 ? 1 : 2, lx400 ? 11 : 12,
             [&](uint8_t list, uint16_t index, bool& counts) -> TWp* {
               counts = index < Slots;
               if (!counts || (list != 1 && list != 2)) return nullptr;
               return at[static_cast<size_t>(list * Slots + index - Slots)];
             });
}

void TWpContainer::LoadDA4(const QString& fileName, TDuplicateMode& mode) {
  LoadLxData(ReadWpFileBytes(fileName), wfkDa4, mode);
}
void TWpContainer::LoadAttLX400(const QString& fileName, TDuplicateMode& mode) {
  LoadLxData(ReadWpFileBytes(fileName), wfkAtt12000, mode);
}
void TWpContainer::LoadAttLX4000(const QString& fileName, TDuplicateMode& mode) {
  LoadLxData(ReadWpFileBytes(fileName), wfkAtt12300, mode);
}
void TWpContainer::LoadAttV6(const QString& fileName, TDuplicateMode& mode) {
  LoadLxData(ReadWpFileBytes(fileName), wfkAtt12400, mode);
}

QByteArray TWpContainer::LxFileBytes(int code) {
  const TLayout& l = LayoutOf(code);
  QByteArray bytes(l.fileSize, '\0');
  TRecordWriter w(bytes);
  const int wpSlots = code == wfkDa4 ? Da4Wps : Slots;

  // The waypoint (turnpoint) block: the selected waypoints in list order.
  std::vector<const TWp*> written;
  for (const auto& item : FItems) {
    if (static_cast<int>(written.size()) >= wpSlots) break;
    if (!item->Selected) continue;
    const QString name = GetWpFileName(*item);
    if (name.isEmpty()) continue;
    const qsizetype r = static_cast<qsizetype>(written.size()) * l.turnpoint;
    const TWp& wp = *item;
    if (code == wfkDa4) {
      w.Put<uint8_t>(r, wp.Style == wsAirportGrass || wp.Style == wsGliderSite || wp.Style == wsAirportSolid ? 2
                        : wp.Style == wsOutlanding                                                            ? 3
                                                                                                              : 1);
    } else {
      w.Put<uint8_t>(r, 2);
    }
    PutName(w, r + 1, name, 8);
    w.Put<float>(r + 10, static_cast<float>(wp.Lat / Deg));
    w.Put<float>(r + 14, static_cast<float>(wp.Lon / Deg));
    if (l.turnpoint >= 20) w.PutBE<int16_t>(r + 18, FeetOf(wp.Elev));
    if (code == wfkDa4) {
      double mhz = 0;
      if (!TryTextToFloat(QStringView(wp.Freq).trimmed(), mhz)) mhz = 0;
      w.Put<float>(r + 20, static_cast<float>(mhz));
      const double tens = std::nearbyint(NormalizeRunwayDeg(wp.RwDir) / 10);
      w.Put<uint8_t>(r + 26, static_cast<uint8_t>(std::clamp(tens, 0.0, 255.0)));
      w.Put<uint8_t>(r + 27, wp.Style == wsAirportSolid ? 'C' : 'G');
      w.Put<uint8_t>(r + 28, 'I');
    }
    written.push_back(&wp);
  }
  for (int i = static_cast<int>(written.size()); i < wpSlots; ++i) {
    const qsizetype r = static_cast<qsizetype>(i) * l.turnpoint;
    PutName(w, r + 1, QString(), 8);
    if (code == wfkDa4) w.PutBytes(r + 27, "GI");
  }
  qsizetype next = static_cast<qsizetype>(wpSlots) * l.turnpoint;
  if (code != wfkDa4) {
    const int shift = l.airfield == 35 ? 1 : 0;
    for (int i = 0; i < Slots; ++i) {
      const qsizetype r = next + static_cast<qsizetype>(i) * l.airfield;
      PutName(w, r + 1 + shift, QString(), 8);
      PutName(w, r + 10 + shift, QString(), 4);
    }
    next += Slots * l.airfield;
  }

  // The task block: selected routes with task points among the written waypoints.
  const bool lx400 = code == wfkAtt12000;
  int tasks = 0;
  if (FRteContainer) {
    for (int i = 0; i < FRteContainer->Count() && tasks < Slots; ++i) {
      const TRte& rte = *FRteContainer->GetRte(i);
      if (!rte.Selected() || rte.Count() <= 3) continue;
      std::vector<uint16_t> entries;
      bool all = true;
      for (int k = 1; k <= rte.Count() - 2 && k <= TaskPoints; ++k) {
        const TWp* wp = rte.GetPts(k);
        const auto it = std::find(written.begin(), written.end(), wp);
        if (wp && it != written.end()) entries.push_back(static_cast<uint16_t>(it - written.begin()));
        else all = false;
      }
      if (entries.size() <= 1 || (lx400 && !all)) continue;
      const qsizetype r = next + static_cast<qsizetype>(tasks) * l.task;
      w.Put<uint8_t>(r, 1);
      const int listAt = lx400 ? 1 : 2;
      const int indexAt = lx400 ? 11 : 12;
      for (size_t k = 0; k < entries.size(); ++k) {
        w.Put<uint8_t>(r + listAt + static_cast<int>(k), 2);
        w.PutBE<uint16_t>(r + indexAt + 2 * static_cast<int>(k), entries[k]);
      }
      ++tasks;
    }
  }
  next += Slots * l.task;
  for (int i = 0; i < Slots; ++i) w.PutBytes(next + i * 37, QByteArray(36, ' '));  // the 37th byte stays 0
  return bytes;
}

void TWpContainer::SaveDA4(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkDa4)); }
void TWpContainer::SaveAttLX400(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkAtt12000)); }
void TWpContainer::SaveAttLX4000(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkAtt12300)); }
void TWpContainer::SaveAttV6(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkAtt12400)); }
