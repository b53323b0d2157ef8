#include "flights/conv_lxn.h"

#include <QVector>
#include <array>
#include <cstdio>

#include "core/binary_record.h"
#include "core/units.h"
#include "flights/conv_common.h"

namespace {


// Payload lengths of the record types the converter knows; -1 for the text
// records (their type byte is their length) and 0 for types taken from the
// log's own table.
struct TLxnType {
  uint8_t type;
  int length;
};
constexpr TLxnType KnownTypes[] = {
    {0x40, 0},   {0x7F, 2},  {0x80, 9},   {0xA0, 12}, {0xBF, 10}, {0xC3, 10}, {0xEF, 131},
    {0xF0, 66},  {0xF1, 9},  {0xF4, 9},   {0xF5, 22}, {0xF6, 9},  {0xF7, 229}, {0xF9, -2},
    {0xFA, -3},  {0xFB, 4},  {0xFD, 118}, {0xFE, 4},  {0xFF, 4},
};

struct TExtDef {
  const char* code;
  int width;
};
// Bits 0..15 of the I and J flag words.
constexpr std::array<TExtDef, 16> ExtDefs = {{{"FXA", 3}, {"VXA", 3}, {"RPM", 5}, {"GSP", 5}, {"IAS", 5},
                                              {"TAS", 5}, {"HDM", 3}, {"HDT", 3}, {"TRM", 3}, {"TRT", 3},
                                              {"TEN", 5}, {"WDI", 3}, {"WVE", 5}, {"ENL", 3}, {"VAR", 5},
                                              {"XX3", 3}}};

QString Fmt(const char* format, int a, int b, int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return QString::fromLatin1(buf);
}

class TLxnConverter {
 public:
  TLxnConverter(QByteArrayView data, QStringList& lines) : FData(data), FLines(lines) {
    // The last 256 bytes give the payload lengths of the other types.
    if (data.size() >= 256) {
      FTable = data.last(256);
      FEnd = data.size() - 256;
    } else {
      FEnd = data.size();
    }
  }

  void Run() {
    qsizetype at = 0;
    while (at < FEnd) {
      const uint8_t type = FData.U8(at);
      if (type == 0) {
        ++at;
        continue;
      }
      if (type == 0x40) break;
      const int length = PayloadLength(type);
      if (at + 1 + length > FEnd) break;  // cut short: keep what is complete
      Record(type, TRecordReader(FData.Slice(at + 1, length)));
      at += 1 + length;
    }
    FlushPendingFix();
  }

 private:
  int PayloadLength(uint8_t type) const {
    if (type < 0x40) return type;
    for (const TLxnType& t : KnownTypes) {
      if (t.type != type) continue;
      if (t.length == -2) return 2 * static_cast<int>(FIWidths.size());
      if (t.length == -3) return 1 + 2 * static_cast<int>(FJWidths.size());
      return t.length;
    }
    return FTable.isEmpty() ? 0 : static_cast<uint8_t>(FTable[type]);
  }

  void Add(const QString& line) { FLines.append(line); }

  void Record(uint8_t type, const TRecordReader& p) {
    if (type < 0x40) {
      Add(conv::CText(p.Slice(0, type)));
      return;
    }
    switch (type) {
      case 0x7F: {
        const int h = p.U8(0), f = p.U8(1);
        Add(QStringLiteral("HFRFWFIRMWAREVERSION:%1.%2").arg(f / 10).arg(f % 10));
        Add(QStringLiteral("HFRHWHARDWAREVERSION:%1.%2").arg(h / 10).arg(h % 10));
        break;
      }
      case 0x80: FFlightNumber = p.U8(8); break;
      case 0xA0:
        FOriginTime = p.GetBE<uint32_t>(0);
        FOriginLat = p.GetBE<int32_t>(4);
        FOriginLon = p.GetBE<int32_t>(8);
        Add(QStringLiteral("L") + FMaker + QStringLiteral("ORIGIN") +
            SecToHHMMSS(static_cast<int>(FOriginTime % 86400)) + conv::LatFromMilliMin(FOriginLat) +
            conv::LonFromMilliMin(FOriginLon));
        break;
      case 0xBF:
      case 0xC3: Fix(p, type == 0xBF); break;
      case 0xEF: Security(QStringLiteral("G3"), p.Slice(1, p.U8(0) + 2)); break;
      case 0xF0: {
        const int kind = p.U8(1);
        if (kind >= 13 && kind <= 15)
          Security(QStringLiteral("G") + QChar(u'0' + (kind - 13)), p.Slice(2, p.U8(0)));
        break;
      }
      case 0xF1:
        if (FHaveInfo && FInfoClass == 7) WriteInfo(conv::CText(p.Slice(0, 9)));
        break;
      case 0xF4: FEvent = conv::CText(p.Slice(0, 9)); FHaveEvent = true; break;
      case 0xF5: Add(QStringLiteral("G") + conv::CText(p.Slice(0, 22))); break;
      case 0xF6: {
        const QString serial = conv::CText(p.Slice(0, 9));
        FMaker = serial.left(3);
        Add(QStringLiteral("A%1FLIGHT:%2").arg(serial).arg(FFlightNumber));
        Add(QStringLiteral("HFDTE") + Fmt("%2.2d%2.2d%2.2d", FDay, FMonth, FYear % 100));
        break;
      }
      case 0xF7: Declaration(p); break;
      case 0xF9: ExtensionValues(p); break;
      case 0xFA: KRecord(p); break;
      case 0xFB: FDay = p.U8(0); FMonth = p.U8(1); FYear = p.GetBE<uint16_t>(2); break;
      case 0xFD: FlightInfo(p); break;
      case 0xFE: ExtensionRecord(p.GetBE<uint16_t>(2), false); break;
      case 0xFF: ExtensionRecord(p.GetBE<uint16_t>(2), true); break;
      default: Unknown(type, p); break;
    }
  }

  void Fix(const TRecordReader& p, bool valid) {
    FlushPendingFix();
    if (!FFixSeen) {
      Add(QString::fromLatin1(LxnConversionLine));
      FFixSeen = true;
    }
    FLastFixTime = FOriginTime + p.GetBE<uint16_t>(0);
    if (FHaveEvent) {
      Add(QStringLiteral("E") + SecToHHMMSS(static_cast<int>(FLastFixTime % 86400)) + FEvent);
      FHaveEvent = false;
    }
    QString b = conv::BRecord(static_cast<int>(FLastFixTime % 86400), int64_t(FOriginLat) + p.GetBE<int16_t>(2),
                              int64_t(FOriginLon) + p.GetBE<int16_t>(4), valid ? 'A' : 'V', p.GetBE<int16_t>(6),
                              p.GetBE<int16_t>(8));
    if (FIWidths.isEmpty()) {
      Add(b);
    } else {
      FPendingFix = std::move(b);
      FHavePendingFix = true;
    }
  }

  // A fix still waiting for its extension values goes out as it is.
  void FlushPendingFix() {
    if (!FHavePendingFix) return;
    Add(FPendingFix);
    FHavePendingFix = false;
  }

  void ExtensionValues(const TRecordReader& p) {
    if (!FHavePendingFix) return;
    QString b = std::move(FPendingFix);
    for (qsizetype i = 0; i < FIWidths.size(); ++i) b += conv::ExtValue(p.GetBE<int16_t>(2 * i), FIWidths[i]);
    FHavePendingFix = false;
    Add(b);
  }

  void KRecord(const TRecordReader& p) {
    QString k = QStringLiteral("K") + SecToHHMMSS(static_cast<int>((FLastFixTime + p.U8(0)) % 86400));
    for (qsizetype i = 0; i < FJWidths.size(); ++i) k += conv::ExtValue(p.GetBE<int16_t>(1 + 2 * i), FJWidths[i]);
    Add(k);
  }

  void ExtensionRecord(uint16_t flags, bool isI) {
    QVector<int>& widths = isI ? FIWidths : FJWidths;
    widths.clear();
    QString defs;
    int column = isI ? 36 : 8;
    for (int bit = 0; bit < 16; ++bit) {
      if (!(flags & (1u << bit))) continue;
      const TExtDef& d = ExtDefs[static_cast<size_t>(bit)];
      defs += Fmt("%2.2d%2.2d", column, column + d.width - 1, 0) + QLatin1String(d.code);
      column += d.width;
      widths.append(d.width);
    }
    if (widths.isEmpty()) return;
    Add(QChar(isI ? u'I' : u'J') + Fmt("%2.2d", static_cast<int>(widths.size()), 0, 0) + defs);
  }

  // G records: the prefix and 31 bytes, then "G" and 32 bytes a line.
  void Security(const QString& prefix, QByteArrayView data) {
    if (data.isEmpty()) return;
    QString line = prefix;
    int room = 31;
    for (const char c : data) {
      if (room == 0) {
        Add(line);
        line = QStringLiteral("G");
        room = 32;
      }
      line += conv::HexPairs(QByteArrayView(&c, 1));
      --room;
    }
    Add(line);
  }

  void Declaration(const TRecordReader& p) {
    const int n = static_cast<int8_t>(p.U8(12));
    Add(QStringLiteral("C") + Fmt("%2.2d%2.2d%2.2d", p.U8(4), p.U8(5), p.U8(6)) +
        SecToHHMMSS(static_cast<int>(p.GetBE<uint32_t>(0) % 86400)) +
        Fmt("%2.2d%2.2d%2.2d", p.U8(7), p.U8(8), p.U8(9)) +
        Fmt("%4.4d", p.GetBE<uint16_t>(10), 0, 0) + Fmt(n < 0 ? "%1.1d" : "%2.2d", n, 0, 0));
    for (int i = 0; i < 12; ++i) {
      if (p.U8(13 + i) == 0) continue;
      Add(QStringLiteral("C") + conv::LatFromMilliMin(p.GetBE<int32_t>(73 + 4 * i)) +
          conv::LonFromMilliMin(p.GetBE<int32_t>(25 + 4 * i)) + conv::CText(p.Slice(121 + 9 * i, 9)));
    }
  }

  void FlightInfo(const TRecordReader& p) {
    FHaveInfo = true;
    FInfoClass = p.U8(45);
    FInfoFxa = p.U8(57);
    FInfoDatum = p.U8(56);
    FInfoPilot = conv::CText(p.Slice(2, 19));
    FInfoGliderType = conv::CText(p.Slice(21, 12));
    FInfoGliderId = conv::CText(p.Slice(33, 8));
    FInfoCompId = conv::CText(p.Slice(41, 4));
    FInfoGps = conv::CText(p.Slice(58, 60));
    if (FInfoClass != 7) WriteInfo(QString());
  }

  // The header lines of the flight info; the class line only from a class record.
  void WriteInfo(const QString& competitionClass) {
    Add(Fmt("HFFXA%3.3d", FInfoFxa, 0, 0));
    Add(QStringLiteral("HFPLTPILOT:") + FInfoPilot);
    Add(QStringLiteral("HFGTYGLIDERTYPE:") + FInfoGliderType);
    Add(QStringLiteral("HFGIDGLIDERID:") + FInfoGliderId);
    Add(FInfoDatum == 255 ? QStringLiteral("HFDTM255GPSDATUM:UNKNOWN") : Fmt("HFDTM%3.3dGPSDATUM:", FInfoDatum, 0, 0));
    Add(QStringLiteral("HFCIDCOMPETITIONID:") + FInfoCompId);
    if (!competitionClass.isNull()) Add(QStringLiteral("HFCCLCOMPETITIONCLASS:") + competitionClass);
    Add(QStringLiteral("HFGPSGPS:") + FInfoGps);
  }

  void Unknown(uint8_t type, const TRecordReader& p) {
    QByteArray all(1, static_cast<char>(type));
    all += p.Slice(0, p.Size()).toByteArray();
    const QString prefix = QStringLiteral("L") + FMaker + QStringLiteral("UNKNOWN");
    for (qsizetype at = 0; at < all.size(); at += 20)
      Add(prefix + conv::HexPairs(QByteArrayView(all).sliced(at, std::min<qsizetype>(20, all.size() - at))));
  }

  TRecordReader FData;
  QStringList& FLines;
  QByteArrayView FTable;
  qsizetype FEnd = 0;

  QString FMaker = QStringLiteral("???");
  int FFlightNumber = 0;
  int FDay = 0, FMonth = 0, FYear = 0;
  uint32_t FOriginTime = 0;  // s
  int32_t FOriginLat = 0, FOriginLon = 0;  // thousandths of a minute
  uint32_t FLastFixTime = 0;               // s
  bool FFixSeen = false;
  bool FHaveEvent = false;
  QString FEvent;
  bool FHavePendingFix = false;
  QString FPendingFix;
  QVector<int> FIWidths, FJWidths;

  bool FHaveInfo = false;
  int FInfoClass = 0, FInfoFxa = 0, FInfoDatum = 0;
  QString FInfoPilot, FInfoGliderType, FInfoGliderId, FInfoCompId, FInfoGps;
};

}  // namespace

void ConvertLxnData(QByteArrayView data, QStringList& lines) { TLxnConverter(data, lines).Run(); }

void ConvertLxnLog(const QString& path, QStringList& lines) {
  const QByteArray data = conv::ReadLogFile(path);
  ConvertLxnData(data, lines);
}
