// Writing a flight back as IGC: the recorder's lines unchanged and in their
// order (G records included), followed by the program's own records.
#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

#include "core/save_file.h"
#include "core/angles.h"
#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/atmosphere.h"
#include "core/number_utils.h"
#include "core/units.h"
#include "flights/flight.h"

// Builds the program's own records from the header, the altitude offset, time zone, soaring
// window, declared task and wind fixes. SaveToStream removes every older LVOLANTIS and LQZ:: line
// first, so these replace them.
void TFlight::AppendOwnRecords(QStringList& lines) const {
  const QString unknown = QStringLiteral("Unknown");
  const QString pilot = FHeader.Pilot.trimmed();
  const QString gliderType = FHeader.GliderType.trimmed();
  const QString gliderId = FHeader.GliderId.trimmed();
  const QString compClass = FHeader.CompetitionClass.trimmed();
  const QString compId = FHeader.CompetitionId.trimmed();
  // Fields that read "Unknown" after trimming are left out. An empty pilot, glider or class still
  // writes a record with nothing after the colon, while an empty competition ID writes none.
  if (pilot != unknown) lines.append(QStringLiteral("LQZ::HPPLTPILOT:") + pilot);
  if (gliderType != unknown) lines.append(QStringLiteral("LQZ::HPGTYGLIDERTYPE:") + gliderType);
  if (gliderId != unknown) lines.append(QStringLiteral("LQZ::HPGIDGLIDERID:") + gliderId);
  if (compClass != unknown) lines.append(QStringLiteral("LQZ::HPCCLCOMPETITIONCLASS:") + compClass);
  if (!compId.isEmpty()) lines.append(QStringLiteral("LQZ::HPCIDCOMPETITIONID:") + compId);
  if (FAltOffset != 0) {
    // The QNH that reproduces the offset, in hundredths of hPa, at the fix
    // the field elevation belongs to (as the reader applies it).
    const double t = ElevationReference().aa;
    // The stored QNH is reused while the offset is still the one it produced. Otherwise it is
    // derived as 1013.25 hPa plus the pressure difference between t - offset and t. A QNH of
    // 1013.25 is written as 101325.
    const double qnh = FQnhApplied > 0 && FAltOffset == FQnhAppliedOffset
                           ? FQnhApplied
                           : AltitudeToPressure(t - FAltOffset) - AltitudeToPressure(t) + 1013.25;
    lines.append(QStringLiteral("LQZ::HPATS:") + QString::number(RoundToInt64(qnh * 100)));
  }
  if (FHeader.FieldElevation != NoValue)
    lines.append(QStringLiteral("LQZ::HPELVELEVATION:") + QString::number(RoundToInt64(FHeader.FieldElevation)));
  // Hours with their decimals, so that half-hour zones survive a save.
  if (FTimeZone != 0)
    lines.append(QStringLiteral("LQZ::HPTZNTIMEZONE:") +
                 QString::number(FTimeZone / 3600.0, 'g', QLocale::FloatingPointShortest));
  lines.append(QStringLiteral("LVOLANTIS PureGlider=") +
               (FHeader.PureGlider ? QStringLiteral("True") : QStringLiteral("False")));
  // The soaring bounds are written only when either one differs from its computed value.
  if (FSoaringBegin != FSoaringBeginComputed || FSoaringEnd != FSoaringEndComputed) {
    lines.append(QStringLiteral("LVOLANTIS SoaringBegin=") + QString::number(FSoaringBegin));
    lines.append(QStringLiteral("LVOLANTIS SoaringEnd=") + QString::number(FSoaringEnd));
  }
  if (FDeclaredTask->PointCount() > 1)
    FDeclaredTask->SaveToIGCStrings(lines, QStringLiteral("LQZ::C"), QStringLiteral("LVOLANTIS "));
  for (const TFix& f : Fixes()) {
    if (!f.status.Contains(fsWind)) continue;
    double dirRad = 0, speed = 0;
    VectorToPolar(dirRad, speed, f.wx, f.wy);
    if (dirRad == NoValue) continue;
    // Radians become whole degrees, and the modulo folds 360 to 0. The value is padded to three
    // digits, so 5 degrees is written "005".
    const int deg = static_cast<int>(RoundToInt64(NormalizeAngle(dirRad) * 180 / 3.14159265358979323846)) % 360;
    lines.append(QStringLiteral("LQZ::W") + SecToHHMMSS(f.tsec) + QLatin1Char(',') +
                 QStringLiteral("%1").arg(deg, 3, 10, QLatin1Char('0')) + QLatin1Char(',') +
                 QString::number(speed, 'f', 2));
  }
}

void TFlight::SaveToStream(QIODevice& stream, const QString& path, bool withPhotos) {
  FFileName = path;
  // Walks backwards so that removeAt does not shift lines that are still to be checked.
  for (qsizetype i = FLines.size() - 1; i >= 0; --i) {
    const QString& line = FLines[i];
    if (!line.isEmpty() && (line.contains(QLatin1String("LVOLANTIS")) || line.contains(QLatin1String("LQZ::"))))
      FLines.removeAt(i);
  }
  AppendOwnRecords(FLines);
  if (withPhotos) FPhotos->WriteIgcRecords(FLines, QStringLiteral("LQZ::"), QStringLiteral("P"));
  QByteArray bytes;
  for (const QString& line : FLines) {
    // Each line is encoded as Windows-1252 and ended with CR LF.
    bytes += EncodeWindows1252(line);
    bytes += "\r\n";
  }
  if (stream.write(bytes) != bytes.size())
    throw EAppError(QCoreApplication::translate("TFlight", "Cannot write file %1.").arg(path));
}

void TFlight::SaveToFile(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw EAppError(QCoreApplication::translate("TFlight", "Cannot create file %1.").arg(path));
  SaveToStream(file, path, true);
  // The file at path is replaced only by a successful commit; otherwise EAppError is raised.
  if (!CommitWhole(file)) throw EAppError(QCoreApplication::translate("TFlight", "Cannot write file %1.").arg(path));
}
