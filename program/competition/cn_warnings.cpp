#include "competition/cn_warnings.h"

#include <QStringList>

#include "core/units.h"
#include "core/xml_writer.h"

void TCnWarnings::SetDefaults() noexcept {
  MinFinAlt = 0;
  MaxFinAlt = 10000;
  MaxStartAlt = 0;
  MaxAlt = 0;
  StartGsp = 0;
  MaxAltCorr = 50;
  AsViolate = true;
  FixRate = 10;
  HighEnl = 300;
  AltTimeout = 0;
  ValFailed = true;
}

void TCnWarnings::Assign(const TCnWarnings& s) noexcept {
  MinFinAlt = s.MinFinAlt;
  MaxFinAlt = s.MaxFinAlt;
  MaxStartAlt = s.MaxStartAlt;
  MaxAlt = s.MaxAlt;
  StartGsp = s.StartGsp;
  MaxAltCorr = s.MaxAltCorr;
  AsViolate = s.AsViolate;
  FixRate = s.FixRate;
  HighEnl = s.HighEnl;
  AltTimeout = s.AltTimeout;
  ValFailed = s.ValFailed;
}

bool TCnWarnings::Equals(const TCnWarnings& o) const noexcept {
  return MinFinAlt == o.MinFinAlt && MaxFinAlt == o.MaxFinAlt && MaxStartAlt == o.MaxStartAlt && MaxAlt == o.MaxAlt &&
         StartGsp == o.StartGsp && MaxAltCorr == o.MaxAltCorr && AsViolate == o.AsViolate && FixRate == o.FixRate &&
         HighEnl == o.HighEnl && AltTimeout == o.AltTimeout && ValFailed == o.ValFailed;
}

QString TCnWarnings::GetText(const QString& separator, const TUnitSettings& units) const {
  const auto yesNo = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
  const auto alt = [&](const char* format, double m) {
    return FormatAltitude(QLatin1String(format), true, false, static_cast<float>(m), units);
  };
  const QStringList pairs{
      QStringLiteral("HighEnl=") + QString::number(HighEnl),
      QStringLiteral("AsViolate=") + yesNo(AsViolate),
      QStringLiteral("MinFinAlt=") + alt("%.0f", MinFinAlt),
      QStringLiteral("MaxFinAlt=") + alt("%.0f", MaxFinAlt),
      QStringLiteral("MaxStartAlt=") + alt("%.0f", MaxStartAlt),
      QStringLiteral("MaxAlt=") + alt("%.0f", MaxAlt),
      QStringLiteral("MaxAltCorr=") + alt("%.1f", MaxAltCorr),
      QStringLiteral("AltTimeout=") + QString::number(AltTimeout),
      QStringLiteral("StartGsp=") + FormatSpeed(QStringLiteral("%.0f"), true, static_cast<float>(StartGsp), units),
      QStringLiteral("FixRate=") + QString::number(FixRate),
      QStringLiteral("ValFailed=") + yesNo(ValFailed),
  };
  return pairs.join(separator);
}

void TCnWarnings::WriteXml(TXMLStream& strm) const {
  strm.BeginSection(QStringLiteral("warnings"));
  strm.WriteInteger(QStringLiteral("highenl"), HighEnl);
  strm.WriteBool(QStringLiteral("asviolate"), AsViolate);
  strm.WriteDouble(QStringLiteral("minfinalt"), MinFinAlt);
  strm.WriteDouble(QStringLiteral("maxfinalt"), MaxFinAlt);
  strm.WriteDouble(QStringLiteral("maxstartalt"), MaxStartAlt);
  strm.WriteDouble(QStringLiteral("maxaltcorr"), MaxAltCorr);
  strm.WriteDouble(QStringLiteral("maxalt"), MaxAlt);
  strm.WriteInteger(QStringLiteral("alttimeout"), AltTimeout);
  strm.WriteDouble(QStringLiteral("startgsp"), StartGsp);
  strm.WriteInteger(QStringLiteral("fixrate"), FixRate);
  strm.WriteBool(QStringLiteral("valfailed"), ValFailed);
  strm.EndSection(false);
}
