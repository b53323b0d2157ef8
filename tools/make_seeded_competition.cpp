// Writes the seeded competition container: the shared data's 2018-05-30
// open-class day (one class, a contestant per flight file with pilot and
// glider from the IGC headers, the day's racing task and script, every
// flight evaluated and scored) as a .qzcx, for the hand-run fake scoring
// service and a look at the competition windows.
//
//   make_seeded_competition OUT.qzcx [IGC_FOLDER]
//
// The flights are kept in the container's folder as the program keeps them
// (a day folder and "Original IGC Files"), so the folder is complete.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "seeded_competition.h"
#include "shared_flights.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: make_seeded_competition OUT.qzcx [IGC_FOLDER]\n");
    return 2;
  }
  const QString out = QFileInfo(args[1]).absoluteFilePath();
  const QDir igc(args.size() > 2 ? args[2] : SharedDataRoot() + QStringLiteral("/competition/2018-05-30-open"));
  const int files = seeded::DayFlightFiles(igc).size();
  if (files == 0) {
    std::fprintf(stderr, "no flight files in %s\n", qPrintable(igc.absolutePath()));
    return 1;
  }
  if (!QDir().mkpath(QFileInfo(out).absolutePath())) {
    std::fprintf(stderr, "cannot make the folder of %s\n", qPrintable(out));
    return 1;
  }
  TRPDB db;
  db.FFileName = out;
  const int evaluated = seeded::BuildDay(db, igc);
  if (!db.SaveToFile(out)) {
    std::fprintf(stderr, "cannot write %s (see rp2.log)\n", qPrintable(out));
    return 1;
  }
  if (const TContestDay* day = db.GetClass(0) ? db.GetClass(0)->GetDay(0) : nullptr)
    for (int i = 0; i < day->Count(); ++i) {
      const TcdEntry& e = *day->GetEntry(i);
      std::printf("%4d %-4s %6.0f  %s\n", e.rank, qPrintable(e.contestant->Glider->CompId), e.points,
                  qPrintable(e.GetFlightFile()));
    }
  std::printf("%s: class \"Open\", %d contestants, %d of %d flights evaluated\n", qPrintable(out),
              db.GetClass(0) ? db.GetClass(0)->Contestants().Count() : 0, evaluated, files);
  return evaluated == files ? 0 : 1;
}
