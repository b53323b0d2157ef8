#include "flights/conv_memory_dump.h"

#include "core/binary_record.h"
#include "core/units.h"
#include "flights/conv_common.h"

namespace {


constexpr int RecordSize = 16;
constexpr int TypeEmpty = 0, TypeStart = 1, TypeLanding = 2, TypeFix = 3, TypeEnlFix = 48, TypeFix49 = 49,
              TypeDate = 50;

bool IsEvent(int type) noexcept { return type >= 4 && type <= 13; }
// Declaration points: the first character of a name in 16, 19, ... 43, the
// rest of it with the position in the record after each.
bool IsNameFirst(int type) noexcept { return type >= 16 && type <= 43 && (type - 16) % 3 == 0; }
bool IsNameRest(int type) noexcept { return type >= 17 && type <= 44 && (type - 17) % 3 == 0; }

// The ring of a dump. Every record is visited, the last one included.
class TRing {
 public:
  TRing(TDumpKind kind, QByteArrayView file) : FKind(kind) {
    FCount = kind == TDumpKind::Lo4 ? Lo4RingRecords : LogRingRecords;
    const qsizetype bytes = qsizetype(FCount) * RecordSize;
    // LO4: the whole dump; LOG: its last 65,536 bytes. Missing bytes count 0.
    FData = kind == TDumpKind::Lo4 || file.size() < bytes ? file.first(std::min(file.size(), bytes))
                                                          : file.last(bytes);
  }

  int Count() const noexcept { return FCount; }
  int Wrap(int64_t i) const noexcept { return static_cast<int>(((i % FCount) + FCount) % FCount); }
  TRecordReader Rec(int64_t i) const noexcept {
    const qsizetype at = qsizetype(Wrap(i)) * RecordSize;
    return TRecordReader(at < FData.size() ? FData.sliced(at, std::min<qsizetype>(RecordSize, FData.size() - at))
                                    : QByteArrayView());
  }
  int Type(int64_t i) const noexcept { return Rec(i).U8(0) & 0x7F; }
  bool Valid(int64_t i) const noexcept { return (Rec(i).U8(0) & 0x80) != 0; }
  double Lon(int64_t i) const noexcept { return Rec(i).Get<float>(1); }  // degrees
  double Lat(int64_t i) const noexcept { return Rec(i).Get<float>(5); }
  int Alt(int64_t i) const noexcept { return Rec(i).GetBE<int16_t>(9); }  // feet, or metres (LOG)
  // LOG: the five characters HHMMS (tens of seconds).
  QString LogTimeText(int64_t i) const { return QString::fromLatin1(Rec(i).Slice(11, 5)).leftJustified(5, u'0'); }
  // Seconds of day; -1 for a LOG time that is not five digits.
  int Time(int64_t i) const {
    if (FKind == TDumpKind::Lo4) return static_cast<int>(Rec(i).GetBE<uint32_t>(11) % 86400);
    const QString t = LogTimeText(i);
    for (QChar c : t)
      if (c < u'0' || c > u'9') return -1;
    return t.left(2).toInt() * 3600 + t.mid(2, 2).toInt() * 60 + t.mid(4, 1).toInt() * 10;
  }
  QString TimeText(int64_t i) const {
    return FKind == TDumpKind::Lo4 ? SecToHHMMSS(Time(i)) : LogTimeText(i) + QLatin1Char('0');
  }
  bool IsListedFix(int type) const noexcept {
    return type == TypeFix || (FKind == TDumpKind::Log && type == TypeLanding);
  }
  // Date text "dd.mm.yy" of a type-50 record as "ddmmyy".
  QString DateOf(int64_t i) const {
    const QString t = QString::fromLatin1(Rec(i).Slice(1, 8));
    return t.mid(0, 2) + t.mid(3, 2) + t.mid(6, 2);
  }

  // The first empty record; -1 when the ring is full.
  int DataEnd() const noexcept {
    for (int i = 0; i < FCount; ++i)
      if (Type(i) == TypeEmpty) return i;
    return -1;
  }
  // The first start record after the data end (wrapping); -1 when none.
  int OldestStart() const noexcept {
    const int end = DataEnd();
    for (int k = 1; k <= FCount; ++k)
      if (Type(end + k) == TypeStart) return Wrap(end + k);
    return -1;
  }

 private:
  TDumpKind FKind;
  int FCount = 0;
  QByteArrayView FData;
};

struct TWalkFlight {
  int start = -1;  // record
  QString name;
  int startSec = -1, endSec = -1;
};

// Walks the ring once from the oldest start; the flights in order.
std::vector<TWalkFlight> WalkFlights(const TRing& ring) {
  std::vector<TWalkFlight> flights;
  const int first = ring.OldestStart();
  if (first < 0) return flights;
  TWalkFlight open;
  bool isOpen = false;
  for (int k = 0; k < ring.Count(); ++k) {
    const int i = ring.Wrap(int64_t(first) + k);
    const int type = ring.Type(i);
    if (type == TypeEmpty) break;
    if (type == TypeStart) {
      if (isOpen) flights.push_back(open);
      open = TWalkFlight{i, QStringLiteral("Unknown"), ring.Time(i), -1};
      isOpen = true;
    } else if (isOpen && ring.IsListedFix(type)) {
      open.endSec = ring.Time(i);
      if (open.startSec < 0) open.startSec = open.endSec;
    } else if (isOpen && type == TypeDate) {
      open.name = conv::CText(ring.Rec(i).Slice(1, 8));
    }
  }
  if (isOpen) flights.push_back(open);
  return flights;
}

QString PointLine(const TRing& ring, int64_t i, const QString& name) {
  return QStringLiteral("C") + conv::LatFromDeg(ring.Lat(i)) + conv::LonFromDeg(ring.Lon(i)) + name;
}

}  // namespace

std::vector<TListedFlight> ListDumpFlights(TDumpKind kind, QByteArrayView file) {
  const TRing ring(kind, file);
  std::vector<TListedFlight> list;
  const QString picture = QStringLiteral("hh:nn:ss");
  for (const TWalkFlight& f : WalkFlights(ring)) {
    const int start = std::max(f.startSec, 0);
    const int end = f.endSec < 0 ? start : f.endSec;
    list.push_back({f.name + u',' + SecToTimeStr(start, picture) + u',' + SecToTimeStr(end, picture) + u',' +
                        SecToTimeStr(end - start, picture),
                    f.start});
  }
  return list;
}

int FindDumpFlight(TDumpKind kind, QByteArrayView file, int n) {
  const TRing ring(kind, file);
  const std::vector<TWalkFlight> flights = WalkFlights(ring);
  if (n >= 0 && static_cast<size_t>(n) < flights.size()) return flights[static_cast<size_t>(n)].start;
  return std::max(ring.DataEnd(), 0);
}

void ConvertDump(TDumpKind kind, QByteArrayView file, int startRecord, QStringList& lines, double altFactor) {
  const TRing ring(kind, file);
  const int64_t s = ring.Wrap(startRecord);
  const bool lo4 = kind == TDumpKind::Lo4;
  bool enl = false;
  QString date;

  // First walk: declaration (LO4), ENL and date.
  QStringList decl;
  bool namePending = false;  // the last declaration entry waits for the rest of its name
  // A name whose position never came is no declaration point.
  auto dropPending = [&] {
    if (namePending) decl.removeLast();
    namePending = false;
  };
  for (int k = 0; k < ring.Count(); ++k) {
    const int64_t i = s + k;
    const int type = ring.Type(i);
    if (lo4) {
      if (type == TypeStart) {
        if (k > 0) break;
        decl.append(PointLine(ring, i, QStringLiteral("TakeOff")));
      } else if (type == TypeEmpty || type == TypeLanding) {
        dropPending();
        decl.append(PointLine(ring, i, QStringLiteral("Landing")));
        break;
      } else if (IsNameFirst(type)) {
        dropPending();
        decl.append(QString::fromLatin1(ring.Rec(i).Slice(15, 1)));
        namePending = true;
      } else if (IsNameRest(type)) {
        const TRecordReader r = ring.Rec(i);
        const float la = r.Get<float>(8), lo = r.Get<float>(12);
        if (namePending && (la != 0 || lo != 0)) {
          decl.last() = QStringLiteral("C") + conv::LatFromDeg(la) + conv::LonFromDeg(lo) + decl.last() +
                        conv::CText(r.Slice(1, 7)).trimmed();
          namePending = false;
        }
      }
    } else if (k > 0 && (type == TypeEmpty || type == TypeStart || type == TypeLanding)) {
      break;
    }
    if (type == TypeEnlFix) enl = true;
    if (type == TypeDate) date = ring.DateOf(i);
  }
  dropPending();

  lines.append(lo4 ? QStringLiteral("AFILLO4") : QStringLiteral("AFILLOG"));
  lines.append(QStringLiteral("HFDTE") + date);
  lines.append(QStringLiteral("HFDTM255GPSDATUM:UNKNOWN"));
  lines.append(lo4 ? QStringLiteral("HFGPSGPS:LO4 to IGC Converter") : QStringLiteral("HFGPSGPS:LOG to IGC Converter"));
  if (enl) lines.append(QStringLiteral("I013638ENL"));
  if (decl.size() > 4) {
    lines.append(QStringLiteral("C") + date + QStringLiteral("000000") + date + QStringLiteral("0001") +
                 QString::number(decl.size() - 4).rightJustified(2, u'0'));
    lines.append(decl);
  }

  // Second walk: events and fixes.
  for (int k = 0; k < ring.Count(); ++k) {
    const int64_t i = s + k;
    const int type = ring.Type(i);
    if (type == TypeEmpty || type == TypeLanding || (type == TypeStart && k > 0)) break;
    if (IsEvent(type)) {
      lines.append(QStringLiteral("E") + ring.TimeText(i) + QStringLiteral("TP") + QString::number(type - 4));
    } else if (type == TypeStart || type == TypeFix || type == TypeEnlFix || type == TypeFix49) {
      const int64_t alt = conv::RoundOrZero(ring.Alt(i) * (lo4 ? LogFeetFactor : altFactor));
      QString b = conv::BRecord(lo4 ? ring.Time(i) : 0, conv::MilliMinOfDeg(ring.Lat(i)),
                                conv::MilliMinOfDeg(ring.Lon(i)), ring.Valid(i) ? 'A' : 'V', alt, alt);
      if (!lo4) b.replace(1, 6, ring.TimeText(i));  // a LOG time goes in as its characters
      if (enl) b += type == TypeEnlFix ? QStringLiteral("999") : QStringLiteral("000");
      lines.append(b);
    }
  }
}

std::vector<TListedFlight> ListLo4Flights(const QString& path) {
  return ListDumpFlights(TDumpKind::Lo4, conv::ReadLogFile(path));
}
std::vector<TListedFlight> ListLogFlights(const QString& path) {
  return ListDumpFlights(TDumpKind::Log, conv::ReadLogFile(path));
}
int FindLo4Flight(const QString& path, int n) { return FindDumpFlight(TDumpKind::Lo4, conv::ReadLogFile(path), n); }
int FindLogFlight(const QString& path, int n) { return FindDumpFlight(TDumpKind::Log, conv::ReadLogFile(path), n); }
void ConvertLo4Log(const QString& path, int startRecord, QStringList& lines) {
  ConvertDump(TDumpKind::Lo4, conv::ReadLogFile(path), startRecord, lines, LogFeetFactor);
}
void ConvertLogLog(const QString& path, int startRecord, QStringList& lines, double altFactor) {
  ConvertDump(TDumpKind::Log, conv::ReadLogFile(path), startRecord, lines, altFactor);
}
