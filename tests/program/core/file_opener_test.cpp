// The file opener: dispatch by kind, missing files, file lists and record lists.
#include "core/file_opener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "core/prompt.h"

namespace {

// Records what the opener asked of the windows; flights and waypoint files open.
struct TRecordingTargets : IOpenTargets {
  QStringList calls;
  QStringList recent;
  QStringList events;
  int finished = 0;
  TOpenResult OpenFlight(const QString& path) override {
    calls << QStringLiteral("flight:") + QFileInfo(path).fileName();
    return TOpenResult::Opened;
  }
  TOpenResult OpenWaypointFile(const QString& path, int kind) override {
    calls << QStringLiteral("wp:") + QFileInfo(path).fileName();
    return TOpenResult::Opened;
  }
  void AddRecentFile(const QString& path) override { recent << QFileInfo(path).fileName(); }
  void TrackFileEvent(const QString& action) override { events << action; }
  void FinishOpening(const TOpenSummary&) override { ++finished; }
};

class FileOpener : public ::testing::Test {
 protected:
  QString Make(const QString& name, const QByteArray& bytes = "x") {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir dir;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TRecordingTargets targets;
  TFileOpener opener{targets};
};

TEST(OpenList, SplitsAtSeparatorDroppingEmptyItems) {
  EXPECT_EQ(SplitOpenList(QStringLiteral("a\x01\x01" "b c\x01")), (QStringList{"a", "b c"}));
  EXPECT_EQ(JoinOpenList({"a", "b"}), QStringLiteral("a\x01" "b\x01"));
}

TEST(FileKinds, ByExtensionAndContent) {
  QTemporaryDir dir;
  const auto make = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QLatin1String(name)));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  };
  EXPECT_EQ(FlightFileKind(make("a.IGC", "x")), 1);
  EXPECT_EQ(FlightFileKind(make("a.igcx", "x")), 12);
  EXPECT_EQ(FlightFileKind(make("t.gpx", "<trk>")), 11);
  EXPECT_EQ(WpFileKind(dir.filePath("t.gpx")), 0);
  EXPECT_EQ(WpFileKind(make("w.gpx", "<wpt/><trk>")), 14);
  EXPECT_EQ(FlightFileKind(dir.filePath("w.gpx")), 11);  // opened both ways
  EXPECT_EQ(WpFileKind(make("a.Qzp", "x")), 1);
  EXPECT_EQ(WpFileKind(make("a.da4", "short")), 0);  // only by its exact size
  EXPECT_EQ(FlightFileKind(make("a.log", "short")), 0);
  EXPECT_TRUE(IsAirspaceFileName("x.TXT"));
  EXPECT_TRUE(IsMulFileName("x.mul"));
  EXPECT_TRUE(IsContestContainerFileName("x.qzcx"));
  EXPECT_FALSE(IsContestContainerFileName("x.qzc"));
}

TEST_F(FileOpener, MissingFileIsReportedOnceAndTheOthersOpen) {
  const QString a = Make("a.igc");
  const QString b = Make("b.qzp");
  const bool result = opener.OpenFiles(JoinOpenList({a, dir.filePath("gone.igc"), b}), true);
  EXPECT_TRUE(result);
  EXPECT_EQ(prompt.Messages, (std::vector<QString>{"Open error: gone.igc"}));
  EXPECT_EQ(targets.calls, (QStringList{"flight:a.igc", "wp:b.qzp"}));
  EXPECT_EQ(targets.recent, (QStringList{"a.igc", "b.qzp"}));
  EXPECT_EQ(targets.events, (QStringList{"open_multiple_flights"}));
  EXPECT_EQ(targets.finished, 1);
}

TEST_F(FileOpener, KindsWithoutAWindowSayNotYetOpenableAndAreNotRecent) {
  IOpenTargets none;
  TFileOpener plain(none);
  const QString c = Make("cup.qzcx");
  const QString s = Make("space.air");
  const QString u = Make("unknown.xyz");
  EXPECT_FALSE(plain.OpenFiles(JoinOpenList({c, s, u}), true));
  EXPECT_EQ(prompt.Messages, (std::vector<QString>{"Not yet openable: cup.qzcx", "Not yet openable: space.air"}));
}

TEST_F(FileOpener, FileListOpensInReverseLineOrderAndSkipsItself) {
  Make("one.igc");
  Make("two.igc");
  const QString list = Make("list.mul", "one.igc\nlist.mul\nmissing.igc\r\ntwo.igc\n");
  EXPECT_TRUE(opener.OpenFiles(JoinOpenList({list}), true));
  EXPECT_EQ(targets.calls, (QStringList{"flight:two.igc", "flight:one.igc"}));
  // The nested opening does not add its files; the list itself is recent.
  EXPECT_EQ(targets.recent, (QStringList{"list.mul"}));
  EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(FileOpener, FileListsNamingEachOtherEnd) {
  Make("f.igc");
  Make("a.mul", "b.mul\nf.igc\n");
  Make("b.mul", "a.mul\n");
  const QString self = Make("self.mul", QDir(dir.path()).filePath("self.mul").toUtf8() + "\n");
  opener.OpenFiles(JoinOpenList({dir.filePath("a.mul")}), false);
  EXPECT_EQ(targets.calls, (QStringList{"flight:f.igc"}));
  EXPECT_FALSE(opener.OpenFiles(JoinOpenList({self}), false));
}

QByteArray TlbRecord(const char* name, float lat, float lon, uint16_t status) {
  QByteArray r(44, '\0');
  std::memcpy(r.data(), name, std::min<size_t>(strlen(name), 34));
  std::memcpy(r.data() + 34, &lat, 4);
  std::memcpy(r.data() + 38, &lon, 4);
  std::memcpy(r.data() + 42, &status, 2);
  return r;
}

TEST_F(FileOpener, RecordListBecomesTextLinesAndAFragmentEndsIt) {
  const QByteArray full34(34, 'N');
  const QString tlb = Make("recs.TLB", TlbRecord("Alpha\xe9", 0.5f, -1.25f, 7) +
                                           TlbRecord(full34.constData(), 1.0f, 2.0f, 65535) + "frag");
  opener.OpenFiles(JoinOpenList({tlb}), true);
  QFile out(dir.filePath("recs.txt"));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Name: Alpha\u00e9; Lat:0.500000000; Lon:-1.250000000; Status:7"));
  EXPECT_EQ(lines[1], QStringLiteral("Name: ") + QString(34, 'N') +
                          QStringLiteral("; Lat:1.000000000; Lon:2.000000000; Status:65535"));
  EXPECT_TRUE(targets.calls.isEmpty());
  EXPECT_TRUE(targets.recent.isEmpty());
}

}  // namespace
