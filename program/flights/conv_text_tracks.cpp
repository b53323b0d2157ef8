#include "flights/conv_text_tracks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <numbers>

#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/units.h"
#include "flights/conv_common.h"
#include "flights/igc_string_list.h"

namespace {

constexpr double DegPerRad = 180 / std::numbers::pi;
constexpr int64_t DaysTo1990 = 32873;  // 1990-01-01 as days since 1899-12-30

// "ddmmyy" of a day number counted from 1 January 1990.
QString DateFrom1990(int64_t days) {
  const QDate d = QDate(1990, 1, 1).addDays(days);
  return d.toString(QStringLiteral("ddMMyy"));
}

// The fields of a line separated by blanks and tabs.
QStringList SplitBlanks(const QString& line) {
  QStringList fields;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= line.size(); ++i) {
    const bool blank = i == line.size() || line[i] == u' ' || line[i] == u'\t';
    if (blank && start >= 0) {
      fields.append(line.mid(start, i - start));
      start = -1;
    } else if (!blank && start < 0) {
      start = i;
    }
  }
  return fields;
}

bool ReadDouble(const QString& text, double& v) {
  bool ok = false;
  v = text.toDouble(&ok);  // QString::toDouble reads "." whatever the locale
  return ok;
}

}  // namespace

void ConvertCouTraCiData(QByteArrayView data, QStringList& lines) {
  lines.clear();
  QString pilot, glider, gliderId;
  bool headerDone = false;
  const qsizetype count = data.size() / 16;
  for (qsizetype n = 0; n < count; ++n) {
    const TRecordReader r(data.sliced(n * 16, 16));
    const QString text = conv::CText(r.Slice(1, 15)).trimmed();
    switch (r.U8(0)) {
      case 0:
        if (r.Slice(1, 8) != QByteArrayView("CouTraCi")) return;
        break;
      case 0x44: pilot = QStringLiteral("HFPLTPILOT:") + text; break;
      case 0x45: glider = QStringLiteral("HFGTYGLIDERTYPE:") + text; break;
      case 0x46: gliderId = QStringLiteral("HFGIDGLIDERID:") + text; break;
      case 0x88: {
        // Semicircles (pi / 2^31 rad), stored with the opposite sign.
        const double latDeg = -double(r.Get<int32_t>(1)) * 180.0 / 2147483648.0;
        const double lonDeg = -double(r.Get<int32_t>(5)) * 180.0 / 2147483648.0;
        const uint32_t t = r.Get<uint32_t>(9);  // s since 1990-01-01 UTC
        if (!headerDone) {
          headerDone = true;
          lines.append(QStringLiteral("HFDTE") + DateFrom1990(t / 86400));
          for (const QString* h : {&pilot, &glider, &gliderId})
            if (!h->isEmpty()) lines.append(*h);
        }
        lines.append(conv::BRecord(static_cast<int>(t % 86400), conv::MilliMinOfDeg(latDeg),
                                   conv::MilliMinOfDeg(lonDeg), 'A', r.Get<int16_t>(13), r.Get<int16_t>(13)));
        break;
      }
      default: break;
    }
  }
}

void ConvertCouTraCiLog(const QString& path, QStringList& lines) {
  lines.clear();
  ConvertCouTraCiData(conv::ReadLogFile(path), lines);
}

double GarminCoordToRad(const QString& input, int mode) {
  QString text = input.trimmed();
  if (text.isEmpty()) return 0;
  double sign = 1;
  const QChar first = text[0].toUpper();
  if (first == u'E' || first == u'N' || first == u'S' || first == u'W') {
    if (first == u'S' || first == u'W') sign = -1;
    text.remove(0, 1);
  }
  const qsizetype p = text.indexOf(u'.');
  double value = 0, deg = 0, min = 0, sec = 0;
  switch (mode) {
    case 1:
      if (!ReadDouble(text, value)) return 0;
      break;
    case 2:
      if (p < 2 || !ReadDouble(text.left(p - 2), deg) || !ReadDouble(text.mid(p - 2), min)) return 0;
      value = deg + min / 60;
      break;
    case 3:
      if (p < 4 || !ReadDouble(text.left(p - 4), deg) || !ReadDouble(text.mid(p - 4, 2), min) ||
          !ReadDouble(text.mid(p - 2), sec))
        return 0;
      value = deg + min / 60 + sec / 3600;
      break;
    default: return 0;
  }
  return sign * value / DegPerRad;
}

void ConvertGarminText(const QStringList& text, const QString& fileName, QStringList& lines) {
  static const char* const Months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV"};
  int mode = 0;
  QString datum;
  bool headerDone = false;
  for (const QString& line : text) {
    if (line.isEmpty()) continue;
    switch (line[0].unicode()) {
      case 'M': datum = line.mid(5, 16); break;
      case 'U':
        if (!line.contains(QLatin1String("LAT LON")))
          throw EAppError(QCoreApplication::translate("TIgcStringList",
                                                      "Flight %1 is written in coordinate system\nwhich is not "
                                                      "recoginized by Volantis!")
                              .arg(fileName));
        mode = line.contains(QLatin1String("DEG")) ? 1 : line.contains(QLatin1String("DMS")) ? 3 : 2;
        break;
      case 'T': {
        const QStringList f = SplitBlanks(line);
        auto field = [&](int i) { return i < f.size() ? f[i] : QString(); };
        if (!headerDone) {
          headerDone = true;
          const QString date = field(3);
          const QString month = date.mid(3, 3).toUpper();
          int m = 12;
          for (int i = 0; i < 11; ++i)
            if (month == QLatin1String(Months[i])) m = i + 1;
          lines.append(QStringLiteral("AGARUNKNOWN"));
          lines.append(QStringLiteral("HFDTE") + date.left(2) + QString::number(m).rightJustified(2, u'0') +
                       date.right(2));
          lines.append(QStringLiteral("HFFXA100"));
          lines.append(QStringLiteral("HFDTM100DATUM:") + datum.trimmed());
          lines.append(QStringLiteral("HFGPSGPS:GARMIN"));
          lines.append(QStringLiteral("HFFTYFRTYPE:GARMIN,UNKNOWN"));
        }
        double altM = 0;
        if (!ReadDouble(field(5), altM) || altM == -9999) altM = 0;
        const QString alt = conv::Alt5(conv::RoundOrZero(altM));
        lines.append(QStringLiteral("B") + field(4).remove(u':') +
                     conv::LatFromDeg(GarminCoordToRad(field(1), mode) * DegPerRad) +
                     conv::LonFromDeg(GarminCoordToRad(field(2), mode) * DegPerRad) + u'A' + alt + alt);
        break;
      }
      default: break;
    }
  }
}

void ConvertGarminTrack(const QString& path, QStringList& lines) {
  ConvertGarminData(conv::ReadLogFile(path), QFileInfo(path).fileName(), lines);
}

void ConvertGarminData(QByteArrayView data, const QString& fileName, QStringList& lines) {
  TIgcStringList text;
  text.SetIgcText(data);
  ConvertGarminText(text, fileName, lines);
}
