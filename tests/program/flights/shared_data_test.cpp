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
