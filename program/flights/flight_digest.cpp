/*
 * Reduces a flight log to its header and task lines and roughly one fix per minute for previews
 * and search. ReadFlightDigest chooses a reader by file kind, filling the IGC line list directly,
 * converting an .igcx in memory or handing other kinds to LoadFlightLog, and then passes the lines
 * through ThinFlightLines.
 */
#include "flights/flight_digest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "core/app_error.h"
#include "core/file_types.h"
#include "flights/flight_loader.h"

QStringList ThinFlightLines(const QStringList& lines) {
  QStringList out;
  // Roughly one line in thirty is expected to remain, plus room for headers: 3600 lines reserve
  // 184.
  out.reserve(lines.size() / 30 + 64);
  QChar lastMinute;
  bool haveB = false;
  for (const QString& line : lines) {
    if (line.isEmpty()) continue;
    switch (line[0].unicode()) {
      case 'B': {
        // In an IGC B record, index 4 is the second digit of the minutes; a shorter line compares
        // as a null character.
        const QChar minute = line.size() > 4 ? line[4] : QChar();
        // Only the digit of the last kept fix counts: 12:01:05 after 12:01:00 is dropped, but so
        // is 12:11:00 when 12:01 was the last one kept.
        if (haveB && minute == lastMinute) break;
        haveB = true;
        lastMinute = minute;
        out << line;
        break;
      }
      case 'A':
      case 'C':
      case 'H':
      case 'L': out << line; break;
      default: break;
    }
  }
  return out;
}

void ReadFlightDigest(TIgcStringList& lines, const QString& path, int position, bool allowConverters) {
  lines.clear();
  const TFlightFileData file = ReadFlightFileData(path, 0);
  switch (file.Kind) {
    case ffkIgc: lines.LoadIgcFile(path); break;
    case ffkIgcx: {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly))
        throw EAppError(QCoreApplication::translate("FlightDigest", "Cannot open file \"%1\". %2")
                            .arg(path, f.errorString()));
      lines.SetIgcText(IgcxFlightText(f.readAll(), QFileInfo(path).fileName()));
      break;
    }
    case ffkCai:
    case ffkZan:
      // Converter kinds raise unless explicitly allowed.
      if (!allowConverters)
        throw EAppError(QCoreApplication::translate("FlightDigest", "File %1 is not a valid flight file.")
                            .arg(QFileInfo(path).fileName()));
      [[fallthrough]];
    default: LoadFlightLog(lines, path, position, file); break;
  }
  const QStringList thin = ThinFlightLines(lines);
  // The thinned copy replaces only the QStringList part of lines; the rest of the TIgcStringList
  // state is left as loaded.
  static_cast<QStringList&>(lines) = thin;
}
