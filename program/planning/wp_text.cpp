#include "planning/wp_text.h"

#include <array>
#include <cstdint>

#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/units.h"
#include "planning/planning_text.h"

namespace {

struct TColumn {
  TWpField field;
  const char* shortName;
  const char* longName;  // also accepted by readers; nullptr none
};

constexpr std::array<TColumn, 14> Columns = {{
    {wfName, "name", "title"},
    {wfCode, "code", nullptr},
    {wfCountry, "country", nullptr},
    {wfLat, "lat", "latitude"},
    {wfLon, "lon", "longitude"},
    {wfElev, "elev", "elevation"},
    {wfStyle, "style", nullptr},
    {wfRwDir, "rwdir", "direction"},
    {wfRwLen, "rwlen", "length"},
    {wfRwWidth, "rwwidth", nullptr},
    {wfFreq, "freq", "frequency"},
    {wfDesc, "desc", "description"},
    {wfUser, "userdata", nullptr},
    {wfPics, "pics", nullptr},
}};

constexpr qsizetype MaxItemLength = 1000;

QString Metres(double m) { return FormatValue(QStringLiteral("%.1f"), m) + QLatin1Char('m'); }

int ReadInt(const QString& item) {
  int64_t v = 0;
  if (!TryTextToInt(item, v) || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value.").arg(item));
  return static_cast<int>(v);
}

QString RenamePictures(const QString& pics, const TPictureRenames* renames) {
  if (!renames || renames->isEmpty()) return pics;
  QStringList names = pics.split(QLatin1Char(';'));
  for (QString& n : names) {
    const auto it = renames->constFind(n);
    if (it != renames->constEnd()) n = it.value();
  }
  return names.join(QLatin1Char(';'));
}

void StoreItem(TWp& wp, TWpField field, const QString& item, const TPictureRenames* renames) {
  switch (field) {
    case wfName: wp.Name = item; break;
    case wfCode: wp.Code = item; break;
    case wfCountry: wp.Country = item; break;
    case wfFreq: wp.Freq = item; break;
    case wfDesc: wp.Description = item; break;
    case wfUser: wp.UserData = item; break;
    case wfPics: wp.Pics = RenamePictures(item, renames); break;
    case wfLat: wp.Lat = IgcStrToLat(item); break;
    case wfLon: wp.Lon = IgcStrToLon(item); break;
    case wfElev: wp.Elev = StrToDistance(item, 1); break;
    case wfRwLen: wp.RwLen = StrToDistance(item, 1); break;
    case wfRwWidth: wp.RwWidth = StrToDistance(item, 1); break;
    case wfStyle: {
      const int s = ReadInt(item);
      wp.Style = static_cast<uint8_t>(s >= 1 && s <= 17 ? s : 0);
      break;
    }
    case wfRwDir: wp.RwDir = DegToRad(ReadInt(item)); break;
    case wfUnknown: break;
  }
}

}  // namespace

QString DefaultWpHeader() {
  return QStringLiteral("name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc,userdata,pics");
}

QString WpTaskSeparator() { return QStringLiteral("-----Related Tasks-----"); }

TWpFields ParseWpHeader(const QString& header, QString& text, bool aliases) {
  const QString h = header.isEmpty() ? DefaultWpHeader() : header;
  const QStringList names = SplitDelimited(h, u',', true);
  TWpFields fields;
  QStringList kept;
  fields.reserve(static_cast<size_t>(names.size()));
  for (const QString& raw : names) {
    const QString n = raw.trimmed().toLower();
    TWpField f = wfUnknown;
    for (const TColumn& c : Columns) {
      if (n == QLatin1String(c.shortName) || (aliases && c.longName && n == QLatin1String(c.longName))) {
        f = c.field;
        kept << QLatin1String(c.shortName);
        break;
      }
    }
    fields.push_back(f);
  }
  text = kept.join(QLatin1Char(','));
  return fields;
}

TWpFields KnownWpFields(const TWpFields& fields) {
  TWpFields known;
  for (TWpField f : fields)
    if (f != wfUnknown) known.push_back(f);
  return known;
}

std::unique_ptr<TWp> ReadWpItems(const QStringList& items, int first, const TWpFields& fields,
                                 const TPictureRenames* renames) {
  auto wp = std::make_unique<TWp>();
  wp->Style = wsWaypoint;
  for (size_t c = 0; c < fields.size(); ++c) {
    const qsizetype i = first + static_cast<qsizetype>(c);
    if (i >= items.size()) break;
    QString item = items[i];
    if (item.isEmpty() || fields[c] == wfUnknown) continue;
    if (item.size() > MaxItemLength) {
      item = KeepPlainChars(item);
      if (item.size() > MaxItemLength) continue;
    }
    StoreItem(*wp, fields[c], item, renames);
  }
  return wp;
}

QString QuoteWpText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String(" "));
  t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  t.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

QString QuoteWpTextIfNeeded(const QString& text) {
  const QString t = text.trimmed();
  if (t.contains(QLatin1Char(',')) || t.startsWith(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
      text.contains(QLatin1Char('\r')))
    return QuoteWpText(text);
  return text;
}

QString KeepPlainChars(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) out += c;
  }
  return out;
}

// --- TWp::WriteLine lives here with the codec it mirrors.

QString TWp::WriteLine(const TWpFields& fields) const {
  QString line;
  bool first = true;
  const bool landable = IsLandable();
  for (TWpField f : fields) {
    QString v;
    switch (f) {
      case wfName: v = QuoteWpText(GetWpFileName(*this)); break;
      case wfCode: v = QuoteWpTextIfNeeded(Code); break;
      case wfCountry: v = QuoteWpTextIfNeeded(Country); break;
      case wfLat: v = FormatLatDDMM(Lat, true, false); break;
      case wfLon: v = FormatLonDDDMM(Lon, true, false); break;
      case wfElev: v = Metres(Elev); break;
      case wfStyle: {
        const int s = Style & 0x7F;
        v = QString::number(s <= 17 ? s : 1);
        break;
      }
      case wfRwDir:
        if (landable) v = FormatValue(QStringLiteral("%.0f"), RadToDeg(RwDir));
        break;
      case wfRwLen:
        if (landable) v = Metres(RwLen);
        break;
      case wfRwWidth:
        if (landable && RwWidth != 0) v = Metres(RwWidth);
        break;
      case wfFreq:
        if (landable && !Freq.isEmpty()) v = QuoteWpText(Freq);
        break;
      case wfDesc:
        if (!Description.isEmpty()) v = QuoteWpText(Description);
        break;
      case wfUser:
        if (!UserData.isEmpty()) v = QuoteWpText(UserData);
        break;
      case wfPics:
        if (!Pics.isEmpty()) v = QuoteWpText(ExportedPics.isEmpty() ? Pics : ExportedPics);
        break;
      case wfUnknown: continue;
    }
    if (!first) line += QLatin1Char(',');
    line += v;
    first = false;
  }
  return line;
}
