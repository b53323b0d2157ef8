// Every glider flight of the shared data folder runs through all default
// contest rule sets without error; prints the distance of every result and
// the run time. Skipped without the folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "contests/contest_flight_results.h"
#include "core/app_error.h"
#include "flights/flight.h"
#include "../flights/igc_test_support.h"  // readable QString parameters

namespace {

// Collects .igc and .IGC files recursively under two folders of the shared data. Sorting keeps the
// test order and names stable, and an empty path is added when nothing is found so the suite still
// has one test, which skips.
QStringList GliderFlights() {
  QStringList files;
  for (const char* sub : {"igc/glider", "competition"}) {
    const QString root = QStringLiteral(VOLANTIS_SHARED_DATA "/") + QLatin1String(sub);
    if (!QDir(root).exists()) continue;
    QDirIterator it(root, {QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
  }
  files.sort();
  if (files.isEmpty()) files.append(QString());
  return files;
}

// Short labels for the printed row; unknown kinds print "?".
const char* KindName(TOptKind k) {
  switch (k) {
    case TOptKind::OLCplus: return "OLC+";
    case TOptKind::FaiGoal: return "Goal";
    case TOptKind::FaiOutAndReturn: return "O&R";
    case TOptKind::FaiFree: return "FAI3TP";
    case TOptKind::FaiTriangle: return "FAItri";
    case TOptKind::OLCtriangle: return "HGtri";
    case TOptKind::OLCtriangleFAI: return "HGfai";
    case TOptKind::OLCfree: return "HGfree";
    case TOptKind::DMSTfree: return "DMfree";
    case TOptKind::DMSTtriangleFAI: return "DMfai";
    case TOptKind::DMSTdeclared: return "DMdecl";
    case TOptKind::Sis: return "SIS";
    default: return "?";
  }
}

}  // namespace

class ContestSharedData : public testing::TestWithParam<QString> {};

TEST_P(ContestSharedData, AllDefaultRuleSetsRun) {
  const QString path = GetParam();
  if (path.isEmpty()) GTEST_SKIP() << "no shared glider flights";
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(path);
  // The file is loaded and then parsed with the max-gain and task flags. A parse error is reported
  // with its message, and FAIL returns from the test.
  flight.Lines().LoadIgcFile(path);
  try {
    flight.ParseIgc(ffMaxGain | ffTask);
  } catch (const EAppError& e) {
    FAIL() << e.Message().toStdString();
  }
  const TContestSettings settings;
  auto list = CreateOptList(settings);
  QElapsedTimer timer;
  // Timing covers building the run input and the search, not the list creation.
  timer.start();
  const auto input = MakeOptRunInput(flight, settings, true);
  // The callback returns true for every call it gets.
  TOptimizeSearch search(*input, [](int) { return true; });
  ASSERT_TRUE(search.Run(*list, {}));
  const qint64 ms = timer.elapsed();

  std::string row = QFileInfo(path).fileName().toStdString();
  // The file name is padded or cut to 26 characters so the printed columns line up.
  row.resize(26, ' ');
  char cell[48];
  // snprintf truncates to the 48-byte buffer instead of overrunning it.
  std::snprintf(cell, sizeof cell, "%6zu fixes %6lld ms |", input->Fixes.size(), static_cast<long long>(ms));
  row += cell;
  for (int g = 0; g < list->Count(); ++g)
    for (int i = 0; i < list->GetItem(g)->Count(); ++i) {
      const TOpt* r = list->GetItem(g)->GetItem(i);
      // After the run, no result may remain in state osNone.
      EXPECT_NE(r->State, osNone) << KindName(r->Kind());
      if (r->State == osFound) {
        EXPECT_GE(r->Distance, 0);
        std::snprintf(cell, sizeof cell, " %s %.1f", KindName(r->Kind()), r->Distance / 1000);
      } else {
        std::snprintf(cell, sizeof cell, " %s -", KindName(r->Kind()));
      }
      row += cell;
    }
  // Rows start with "CONTEST" so they can be picked out of the test output.
  std::printf("CONTEST %s\n", row.c_str());
}

INSTANTIATE_TEST_SUITE_P(Flights, ContestSharedData, testing::ValuesIn(GliderFlights()),
                         [](const testing::TestParamInfo<QString>& info) {
                           // Test names keep only letters and digits (others become '_'), and the
                           // index prefix keeps them unique when base names repeat across folders.
                           // The empty path is named "none".
                           QString name = QFileInfo(info.param).completeBaseName();
                           if (name.isEmpty()) return std::string("none");
                           for (QChar& c : name)
                             if (!c.isLetterOrNumber()) c = u'_';
                           return QStringLiteral("%1_%2").arg(info.index).arg(name).toStdString();
                         });
