// Every IGC log of the shared data folder loads, recalculates the same way
// twice and survives a save and a reload unchanged. Skipped without the folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <cctype>

#include "core/app_error.h"
#include "igc_test_support.h"

using namespace flight_test;

namespace {

QStringList SharedIgcFiles() {
  QStringList files;
  const QString root = QStringLiteral(VOLANTIS_SHARED_DATA);
  if (!QDir(root).exists()) return files;
  QDirIterator it(root, {QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(it.next());
  files.sort();
  return files;
}

QByteArray Save(TFlight& flight) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  flight.SaveToStream(buffer, flight.FilePath(), true);
  return buffer.data();
}

}  // namespace

// One test per log, so that they run side by side; a single skipped one
// without the folder.
class SharedIgcData : public testing::TestWithParam<QString> {};

TEST_P(SharedIgcData, LoadsRecalculatesAndRoundTrips) {
  const QString path = GetParam();
  if (path.isEmpty()) GTEST_SKIP() << "no shared flight logs";
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(path);
  flight.Lines().LoadIgcFile(path);
  try {
    flight.ParseIgc(AllSteps);
  } catch (const EAppError& e) {
    FAIL() << e.Message().toStdString();
  }
  EXPECT_GT(flight.Count(), 0);
  EXPECT_LE(flight.TakeOffIndex(), flight.LandingIndex());
  const std::vector<TFix> first(flight.Fixes().begin(), flight.Fixes().end());
  flight.Recalculate(AllButAltCorrection);
  ASSERT_EQ(flight.Count(), static_cast<int>(first.size()));
  int differing = 0;
  for (int i = 0; i < flight.Count(); ++i) differing += !SameFix(first[static_cast<size_t>(i)], flight.Fix(i));
  EXPECT_EQ(differing, 0);

  const QByteArray saved = Save(flight);
  TFlight reloaded(TFlightSettings{}, TFlightServices::None());
  reloaded.SetFilePath(path);
  reloaded.Lines().SetIgcText(saved);
  reloaded.ParseIgc(AllSteps);
  EXPECT_EQ(reloaded.Count(), flight.Count());
  EXPECT_EQ(Save(reloaded), saved);
}

INSTANTIATE_TEST_SUITE_P(Logs, SharedIgcData, testing::ValuesIn([] {
                           const QStringList files = SharedIgcFiles();
                           return files.isEmpty() ? QStringList{QString()} : files;
                         }()),
                         [](const testing::TestParamInfo<QString>& info) {
                           if (info.param.isEmpty()) return std::string("none");
                           std::string name = QFileInfo(info.param).dir().dirName().toStdString() + "_" +
                                              QFileInfo(info.param).completeBaseName().toStdString() + "_" +
                                              QFileInfo(info.param).suffix().toStdString();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// --- Releases of the real glider flights
// ----------------------------------------

namespace {

// The shared data folder beside the source tree, or where the environment says.
QString SharedDataRoot() { return qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)); }

QStringList GliderLogs() {
  QStringList files;
  for (const char* sub : {"/igc/glider", "/competition/2018-05-30-open"}) {
    const QDir dir(SharedDataRoot() + QLatin1String(sub));
    for (const QString& name : dir.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files))
      files.append(dir.filePath(name));
  }
  return files;
}

int FirstFreeFix(const TFlight& flight) {
  int i = flight.TakeOffIndex();
  while (i < flight.LandingIndex() && flight.Fix(i).status.Contains(fsNoSoaring)) ++i;
  return i;
}

}  // namespace

TEST(SharedGliderLaunches, ReleaseEndsTheTow) {
  const QStringList files = GliderLogs();
  if (files.isEmpty()) GTEST_SKIP() << "no shared glider logs";
  int towPlaneHeard = 0;
  for (const QString& path : files) {
    SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    flight.SetFilePath(path);
    flight.Lines().LoadIgcFile(path);
    flight.ParseIgc(AllSteps);
    const int release = flight.ReleaseIndex();
    ASSERT_GT(release, flight.TakeOffIndex());
    ASSERT_LT(release, flight.LandingIndex());
    const TFix& r = flight.Fix(release);
    EXPECT_GT(r.aa, flight.TakeOff().aa + 20);
    EXPECT_GE(FirstFreeFix(flight), release);

    // 9crx3101: the pull-up after the release from tow at 02:17:09 UTC, after a
    // sinking turn on tow at 02:15:49.
    if (QFileInfo(path).fileName() == QLatin1String("9crx3101.igc")) {
      const int free = FirstFreeFix(flight);
      EXPECT_NEAR(flight.FixUtcTime(free), 2 * 3600 + 17 * 60 + 9, 15);
    }
    // Where the engine-noise sensor hears the tow plane from the take-off on,
    // the release comes before its noise ends, or with it. (It can come
    // earlier: the walk stops at circling, and tow planes circle in thermals.)
    int runFirst = -1, runEnd = -1;
    for (int i = flight.TakeOffIndex(); i <= flight.LandingIndex(); ++i) {
      if (flight.Fix(i).status.Contains(fsEngineOn)) {
        if (runFirst < 0) runFirst = i;
      } else if (runFirst >= 0) {
        runEnd = i;
        break;
      }
    }
    const int takeOffSec = flight.Fix(flight.TakeOffIndex()).tsec;
    if (runFirst >= 0 && runEnd > 0 && flight.Fix(runFirst).tsec - takeOffSec <= 10 &&
        flight.Fix(runEnd).tsec - takeOffSec < 600) {
      ++towPlaneHeard;
      EXPECT_LE(r.tsec, flight.Fix(runEnd).tsec + 15);
    }
  }
  EXPECT_GT(towPlaneHeard, 0);
}
