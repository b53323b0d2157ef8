// IGC text for tests that open or append to flight logs: the header, an
// optional declared task, then B records from 12:00:00 on 15.06.2023 moving
// north-east from 47°N 11°E (10 thousandths of a minute per fix in latitude
// and longitude).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

struct TIgcText {
  int Fixes = 30;             // generated B records
  int FirstFix = 0;           // number of the first generated fix (a log that grows)
  int StepSec = 1;            // s between fixes
  int ClimbM = 1;             // m gained from fix to fix, from 1000 m at fix 0
  QByteArray Pilot;           // "HFPLTPILOTINCHARGE" line when not empty
  bool Extensions = false;    // every fix carries an exhaust gas temperature and a value of an unknown code
  bool DeclaredTask = false;  // C records: take-off, start, one turn point, finish, landing
  QByteArray Date = "150623";  // DDMMYY of the HFDTE line
  QStringList Records;        // given B records in place of the generated ones
};

// Only the B records of the description.
inline QByteArray IgcFixes(const TIgcText& d) {
  QByteArray text;
  if (!d.Records.isEmpty()) {
    for (const QString& line : d.Records) text += line.toLatin1() + "\r\n";
    return text;
  }
  for (int i = d.FirstFix; i < d.FirstFix + d.Fixes; ++i) {
    const int t = 43200 + i * d.StepSec;
    text += QString::asprintf("B%02d%02d%02d47%05dN011%05dEA%05d%05d", t / 3600, t / 60 % 60, t % 60, i * 10, i * 10,
                              1000 + i * d.ClimbM, 1000 + i * d.ClimbM)
                .toLatin1();
    if (d.Extensions) text += QString::asprintf("%03d%04d", 300 + i % 100, i).toLatin1();
    text += "\r\n";
  }
  return text;
}

// The whole log.
inline QByteArray IgcText(const TIgcText& d = {}) {
  QByteArray text = "AXXX001\r\nHFDTE" + d.Date + "\r\n";
  if (!d.Pilot.isEmpty()) text += "HFPLTPILOTINCHARGE:" + d.Pilot + "\r\n";
  if (d.Extensions) text += "I023638EGT3942XYZ\r\n";
  if (d.DeclaredTask)
    text += "C" + d.Date + "120000" + d.Date + "000104\r\n"
            "C4700000N01100000ETakeoff\r\n"
            "C4700000N01100000EStart\r\n"
            "C4710000N01110000ETurn\r\n"
            "C4700000N01100000EFinish\r\n"
            "C4700000N01100000ELanding\r\n";
  return text + IgcFixes(d);
}

// Writes the log to path; the path, or empty when it could not be written.
inline QString WriteIgcFile(const QString& path, const TIgcText& d = {}) {
  QFile file(path);
  const QByteArray text = IgcText(d);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? path : QString();
}
