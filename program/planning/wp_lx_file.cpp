// The fixed-size binary waypoint files of one family of flight computers:
// DA4 (600 waypoints, 100 tasks) and the three ATT variants (100
// turnpoints, 100 airfields, 100 tasks). Floats are little-endian degrees,
// elevations big-endian feet; every file ends with 100 blank records.
#include <QCoreApplication>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ansi_text.h"
#include "core/app_error.h"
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

float GetFloat(const char* p) { return qFromLittleEndian<float>(p); }
int16_t GetElevFeet(const char* p) { return qFromBigEndian<int16_t>(p); }
uint16_t GetIndex(const char* p) { return qFromBigEndian<uint16_t>(p); }
void PutFloat(char* p, double v) { qToLittleEndian<float>(static_cast<float>(v), p); }
void PutU16(char* p, uint16_t v) { qToBigEndian<uint16_t>(v, p); }

int16_t FeetOf(double metres) {
  const double f = std::nearbyint(metres * 3.2808399);
  return static_cast<int16_t>(std::isfinite(f) ? std::clamp(f, -32768.0, 32767.0) : 0);
}

// Up to 9 characters ending at a zero byte, trailing blanks dropped.
QString GetName(const char* p, int size = 9) {
  int n = 0;
  while (n < size && p[n] != 0) ++n;
  QString s = DecodeWindows1252(QByteArrayView(p, n));
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}
// `chars` characters padded with blanks, then a zero byte.
void PutName(char* p, const QString& name, int chars) {
  const QByteArray b = EncodeWindows1252(name).left(chars);
  std::memset(p, ' ', static_cast<size_t>(chars));
  std::memcpy(p, b.constData(), static_cast<size_t>(b.size()));
  p[chars] = 0;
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
void ReadTask(TRteContainer* rtes, const char* rec, int listAt, int indexAt, Lookup lookup) {
  if (!rtes || rec[0] == 0) return;
  std::vector<TWp*> points;
  int counted = 0;
  for (int k = 0; k < TaskPoints; ++k) {
    const uint8_t list = static_cast<uint8_t>(rec[listAt + k]);
    if (list == 0) continue;
    const uint16_t index = GetIndex(rec + indexAt + 2 * k);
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
  const char* data = bytes.constData();
  if (code == wfkDa4) {
    std::vector<TWp*> at(Da4Wps, nullptr);
    for (int i = 0; i < Da4Wps; ++i) {
      const char* r = data + i * l.turnpoint;
      const uint8_t kind = static_cast<uint8_t>(r[0]);
      if (kind == 0) continue;
      auto wp = std::make_unique<TWp>();
      wp->Name = GetName(r + 1);
      wp->Style = kind == 2 ? wsAirportGrass : kind == 3 ? wsOutlanding : wsWaypoint;
      wp->Lat = GetFloat(r + 10) * Deg;
      wp->Lon = GetFloat(r + 14) * Deg;
      wp->Elev = GetElevFeet(r + 18) * 0.3048;
      wp->Freq = FreqText(GetFloat(r + 20));
      wp->RwDir = RunwayDirRad(static_cast<uint8_t>(r[26]));
      at[static_cast<size_t>(i)] = AddWp(std::move(wp), mode);
    }
    const char* tasks = data + Da4Wps * l.turnpoint;
    for (int t = 0; t < Slots; ++t)
      ReadTask(FRteContainer, tasks + t * l.task, 2, 12, [&](uint8_t, uint16_t index, bool&) {
        return index < Da4Wps ? at[index] : nullptr;
      });
    return;
  }
  // ATT: airfields at 0..99, turnpoints at 100..199.
  std::vector<TWp*> at(2 * Slots, nullptr);
  for (int i = 0; i < Slots; ++i) {
    const char* r = data + i * l.turnpoint;
    if (r[0] == 0) continue;
    auto wp = std::make_unique<TWp>();
    wp->Name = GetName(r + 1);
    wp->Style = wsWaypoint;
    wp->Lat = GetFloat(r + 10) * Deg;
    wp->Lon = GetFloat(r + 14) * Deg;
    if (l.turnpoint >= 20) wp->Elev = GetElevFeet(r + 18) * 0.3048;
    at[static_cast<size_t>(Slots + i)] = AddWp(std::move(wp), mode);
  }
  const char* airfields = data + Slots * l.turnpoint;
  const int shift = l.airfield == 35 ? 1 : 0;  // the V6 record has a byte before the name
  for (int i = 0; i < Slots; ++i) {
    const char* r = airfields + i * l.airfield;
    if (r[0] == 0) continue;
    auto wp = std::make_unique<TWp>();
    wp->Name = GetName(r + 1 + shift);
    wp->Code = GetName(r + 10 + shift, 5);
    wp->Lat = GetFloat(r + 15 + shift) * Deg;
    wp->Lon = GetFloat(r + 19 + shift) * Deg;
    wp->Elev = GetElevFeet(r + 23 + shift) * 0.3048;
    const float freq = GetFloat(r + 25 + shift);
    if (freq != 0) wp->Freq = FreqText(freq);
    wp->RwDir = RunwayDirRad(static_cast<int8_t>(r[29 + shift]));
    wp->Style = r[30 + shift] == 'G' ? wsAirportGrass : wsAirportSolid;
    at[static_cast<size_t>(i)] = AddWp(std::move(wp), mode);
  }
  const char* tasks = airfields + Slots * l.airfield;
  const bool lx400 = l.task == 31;
  for (int t = 0; t < Slots; ++t)
    ReadTask(FRteContainer, tasks + t * l.task, lx400 ? 1 : 2, lx400 ? 11 : 12,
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
  char* data = bytes.data();
  const int wpSlots = code == wfkDa4 ? Da4Wps : Slots;

  // The waypoint (turnpoint) block: the selected waypoints in list order.
  std::vector<const TWp*> written;
  for (const auto& w : FItems) {
    if (static_cast<int>(written.size()) >= wpSlots) break;
    if (!w->Selected) continue;
    const QString name = GetWpFileName(*w);
    if (name.isEmpty()) continue;
    char* r = data + static_cast<int>(written.size()) * l.turnpoint;
    const TWp& wp = *w;
    if (code == wfkDa4) {
      r[0] = static_cast<char>(wp.Style == wsAirportGrass || wp.Style == wsGliderSite || wp.Style == wsAirportSolid ? 2
                               : wp.Style == wsOutlanding                                                            ? 3
                                                                                                                     : 1);
    } else {
      r[0] = 2;
    }
    PutName(r + 1, name, 8);
    PutFloat(r + 10, wp.Lat / Deg);
    PutFloat(r + 14, wp.Lon / Deg);
    if (l.turnpoint >= 20) qToBigEndian<int16_t>(FeetOf(wp.Elev), r + 18);
    if (code == wfkDa4) {
      double mhz = 0;
      if (!TryTextToFloat(QStringView(wp.Freq).trimmed(), mhz)) mhz = 0;
      PutFloat(r + 20, mhz);
      const double tens = std::nearbyint(NormalizeRunwayDeg(wp.RwDir) / 10);
      r[26] = static_cast<char>(static_cast<uint8_t>(std::clamp(tens, 0.0, 255.0)));
      r[27] = wp.Style == wsAirportSolid ? 'C' : 'G';
      r[28] = 'I';
    }
    written.push_back(&wp);
  }
  for (int i = static_cast<int>(written.size()); i < wpSlots; ++i) {
    char* r = data + i * l.turnpoint;
    PutName(r + 1, QString(), 8);
    if (code == wfkDa4) {
      r[27] = 'G';
      r[28] = 'I';
    }
  }
  char* next = data + wpSlots * l.turnpoint;
  if (code != wfkDa4) {
    const int shift = l.airfield == 35 ? 1 : 0;
    for (int i = 0; i < Slots; ++i) {
      char* r = next + i * l.airfield;
      PutName(r + 1 + shift, QString(), 8);
      PutName(r + 10 + shift, QString(), 4);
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
      char* r = next + tasks * l.task;
      r[0] = 1;
      const int listAt = lx400 ? 1 : 2;
      const int indexAt = lx400 ? 11 : 12;
      for (size_t k = 0; k < entries.size(); ++k) {
        r[listAt + static_cast<int>(k)] = 2;
        PutU16(r + indexAt + 2 * static_cast<int>(k), entries[k]);
      }
      ++tasks;
    }
  }
  next += Slots * l.task;
  for (int i = 0; i < Slots; ++i) {
    std::memset(next + i * 37, ' ', 36);
    next[i * 37 + 36] = 0;
  }
  return bytes;
}

void TWpContainer::SaveDA4(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkDa4)); }
void TWpContainer::SaveAttLX400(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkAtt12000)); }
void TWpContainer::SaveAttLX4000(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkAtt12300)); }
void TWpContainer::SaveAttV6(const QString& fileName) { WriteWpFileBytes(fileName, LxFileBytes(wfkAtt12400)); }
