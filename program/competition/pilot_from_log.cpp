#include "competition/pilot_from_log.h"

#include <QRegularExpression>

#include "core/app_error.h"
#include "core/log_writer.h"
#include "core/text_utils.h"
#include "flights/flight.h"
#include "flights/flight_loader.h"

namespace {

struct TMakerLetter {
  const char* Code;
  char Letter;
};

constexpr TMakerLetter kMakerLetters[] = {
    {"GCS", 'A'}, {"CAM", 'C'}, {"DSX", 'D'}, {"EWA", 'E'}, {"FIL", 'F'}, {"FLA", 'G'}, {"SCH", 'H'},
    {"ACT", 'I'}, {"NKL", 'K'}, {"LXN", 'L'}, {"IMI", 'M'}, {"NTE", 'N'}, {"PES", 'P'}, {"PRT", 'R'},
    {"SDI", 'S'}, {"TRI", 'T'}, {"LXV", 'V'}, {"WES", 'W'}, {"ZAN", 'Z'},
};

}  // namespace

QChar IgcMakerLetter(const QString& makerCode) {
  for (const TMakerLetter& m : kMakerLetters)
    if (makerCode.compare(QLatin1String(m.Code), Qt::CaseInsensitive) == 0) return QLatin1Char(m.Letter);
  return QLatin1Char('X');
}

QString RecorderIdsOf(const QString& makerCode, int64_t serial, const QString& serialText) {
  if (makerCode == QLatin1String("PEL")) return makerCode + QLatin1Char('-') + serialText;
  const QString serial36 = IntToBase36(serial);
  return IgcMakerLetter(makerCode) + serial36 + QLatin1Char(',') + makerCode + QLatin1Char('-') + serial36;
}

QStringList ThinFlightLogLines(const QStringList& lines, QString* makerCode) {
  QStringList kept;
  QChar lastMinuteDigit;
  for (const QString& line : lines) {
    if (line.isEmpty()) continue;
    const QChar kind = line.at(0);
    if (kind == QLatin1Char('A')) {
      if (line.size() >= 4 && makerCode) *makerCode = line.mid(1, 3);
    } else if (kind == QLatin1Char('B')) {
      if (line.size() < 5 || line.at(4) == lastMinuteDigit) continue;
      lastMinuteDigit = line.at(4);
    } else if (kind != QLatin1Char('C') && kind != QLatin1Char('H') && kind != QLatin1Char('L')) {
      continue;
    }
    kept << line;
  }
  return kept;
}

void SplitLogPilotName(const QString& name, QString& givenName, QString& lastName) {
  int at = name.indexOf(QLatin1Char(' '));
  if (at < 0) at = name.indexOf(QLatin1Char('.'));
  if (at < 0) {
    givenName.clear();
    lastName = name.trimmed();
    return;
  }
  givenName = name.left(at).trimmed();
  lastName = name.mid(at + 1, 255).trimmed();
}

TFlightLogPilot PilotFromFlightLogLines(QStringList lines) {
  TFlightLogPilot pilot;
  // A log read as one piece of text still carries its line breaks.
  if (lines.size() == 1) {
    QString text = lines.front();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = text.split(QLatin1Char('\n'));
  }
  QString maker;
  TFlight flight;
  static_cast<QStringList&>(flight.Lines()) = ThinFlightLogLines(lines, &maker);
  try {
    flight.ParseIgc(ffNoRecalc);
  } catch (const std::exception& e) {
    // The header is read before the fixes are judged; what was read stays.
    WriteLog(QStringLiteral("error.log"), QStringLiteral("Pilot from flight log: ") + QString::fromLocal8Bit(e.what()));
  }
  const TFlightHeader& h = flight.Header();
  SplitLogPilotName(h.Pilot, pilot.GivenName, pilot.LastName);
  pilot.GliderType = h.GliderType;
  pilot.Registration = h.GliderId;
  pilot.CompId = h.CompetitionId;
  pilot.PureGlider = h.PureGlider;
  if (!maker.isEmpty()) pilot.RecorderIds = RecorderIdsOf(maker, h.Serial, h.ARecordText);
  return pilot;
}

bool ReadPilotFromFlightLog(const QString& path, TFlightLogPilot& pilot, QString* error) {
  TIgcStringList lines;
  try {
    LoadFlightLog(lines, path, 0);
  } catch (const EAppError& e) {
    if (error) *error = e.Message();
    pilot = {};
    return false;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromLocal8Bit(e.what());
    pilot = {};
    return false;
  }
  if (lines.isEmpty()) {
    pilot = {};
    return false;
  }
  pilot = PilotFromFlightLogLines(lines);
  return true;
}
