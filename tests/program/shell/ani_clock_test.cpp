// The replay clock: time keeping, the end of the replay, stepping, the speed
// list and the single NMEA output with the FLARM status of the nearest traffic.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <memory>
#include <vector>

#include "../flights/igc_test_support.h"
#include "core/setting.h"
#include "devices/nmea_channel.h"
#include "flightviews/flight_view_state.h"
#include "shell/ani_clock.h"

namespace {

constexpr double kMPerDegLat = 6371000.0 * flight_test::Deg;

// A flight of `fixes` fixes one second apart at a fixed place, `northM`
// north of the reference point.
std::unique_ptr<TFlight> StillFlight(int fixes, double northM = 0, int startSec = 36000, int altM = 800) {
  QStringList lines{QStringLiteral("AXXXABC")};
  for (int i = 0; i < fixes; ++i)
    lines << flight_test::BRecord(startSec + i, 46.5 + northM / kMPerDegLat, 15.0, altM, altM);
  auto f = flight_test::MakeFlight(lines);
  f->ParseIgc({});
  return f;
}

struct TFakeWindow : IAniWindow {
  TFlightViewState State;
  bool Animated = false;
  int Syncs = 0;
  const TFlightViewState& AniState() const override { return State; }
  void AniSynchronize() override { ++Syncs; }
  void SetAnimated(bool on) override { Animated = on; }
};

struct AniClockTest : ::testing::Test {
  TSettingValues Settings;
  std::unique_ptr<TAniClock> Clock;
  std::vector<std::unique_ptr<TFlight>> Flights;
  TFakeWindow Window;
  int64_t Now = 1000;
  bool Timer = false;
  int64_t Queue = 0;
  QByteArray Written;
  QStringList Logged;

  void SetUp() override {
    Settings.AniSpeed = 40;
    Clock = std::make_unique<TAniClock>(Settings);
    Clock->TickMs = [this] { return Now; };
    Clock->SetTimerEnabled = [this](bool on) { Timer = on; };
    Clock->OutputQueue = [this] { return Queue; };
    Clock->WriteOutput = [this](const QByteArray& b) {
      Written += b;
      return true;
    };
    Clock->LogLine = [this](const QString& line) { Logged << line; };
  }
  void Add(std::unique_ptr<TFlight> f) {
    Window.State.Flights.push_back(f.get());
    if (Window.State.ActiveIndex < 0) Window.State.ActiveIndex = 0;
    Flights.push_back(std::move(f));
  }
  void Tick(int ms) {
    Now += ms;
    Clock->Tick();
  }
};

bool ValidSentence(const QString& line) {
  static const QRegularExpression form(QStringLiteral("^\\$([^*$]*)\\*([0-9A-F]{2})$"));
  const auto m = form.match(line);
  if (!m.hasMatch()) return false;
  int sum = 0;
  for (QChar c : m.captured(1)) sum ^= c.toLatin1();
  return m.captured(2).toInt(nullptr, 16) == sum;
}

TEST_F(AniClockTest, AdvancesBySpeedTimesRealTimeAndRestartsOrPausesAtTheEnd) {
  Add(StillFlight(100));
  Flights[0]->SetCurrentFix(10);
  Clock->SetMode(kAniPlay, &Window);
  EXPECT_TRUE(Window.Animated);
  EXPECT_TRUE(Timer);
  EXPECT_EQ(Window.Syncs, 1);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 36010);
  Tick(40);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 36011.6);
  EXPECT_EQ(Clock->ClockText(), QStringLiteral("10:00:12"));

  // The end with AniRepeat: from the first fix again, still playing.
  Settings.AniRepeat = true;
  Clock->SetClock(36200);
  EXPECT_EQ(Clock->Mode(), kAniPlay);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 36000);
  EXPECT_TRUE(Window.Animated);
  // Without it the replay pauses there.
  Settings.AniRepeat = false;
  Clock->SetClock(36200);
  EXPECT_EQ(Clock->Mode(), kAniPause);
  EXPECT_FALSE(Timer);

  Clock->SetMode(kAniStop, &Window);
  EXPECT_FALSE(Window.Animated);
  EXPECT_EQ(Clock->Window(), nullptr);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 0);
}

TEST_F(AniClockTest, TakeOffSynchronisedReplayNeverStartsBeforeTakeOff) {
  Add(StillFlight(100));
  Window.State.SyncMode = 1;
  Window.State.Sync[Flights[0].get()].Shift = 36050;  // take-off at fix 50
  Flights[0]->SetCurrentFix(10);
  Clock->SetMode(kAniPlay, &Window);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 0);
  Clock->SetClock(-5);
  EXPECT_EQ(Clock->ClockText(), QStringLiteral("Take off: -00:00:05"));
}

TEST_F(AniClockTest, SpeedListAndSteppingOnTheLastFix) {
  EXPECT_EQ(TAniClock::NextSpeed(200), 1);
  EXPECT_EQ(TAniClock::NextSpeed(40), 100);
  EXPECT_EQ(TAniClock::NextSpeed(7), 1);
  Clock->SetSpeed(0);
  EXPECT_EQ(Clock->Speed(), 1);
  EXPECT_EQ(Settings.AniSpeed, 1);

  Add(StillFlight(20));
  Flights[0]->SetCurrentFix(19);
  Clock->StepPosition(&Window, true);
  EXPECT_EQ(Clock->Mode(), kAniPause);
  EXPECT_EQ(static_cast<int>(Flights[0]->CurrentFix().d), 19);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 36019);
  Clock->StepPosition(&Window, false);
  EXPECT_DOUBLE_EQ(Clock->Clock(), 36018);
  EXPECT_EQ(static_cast<int>(Flights[0]->CurrentFix().d), 18);
}

TEST_F(AniClockTest, SingleOutputReportsTheNearestTrafficWithItsAlarm) {
  Settings.NmeaEnable = true;
  Settings.SingleNmea = true;
  Add(StillFlight(100));
  Add(StillFlight(100, 900));
  Add(StillFlight(100, 150));
  Clock->SetMode(kAniPlay, &Window);
  Clock->SetClock(36005);
  const QStringList lines = QString::fromLatin1(Written).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(QString::fromLatin1(Written).endsWith(QStringLiteral("\r\n")));
  for (const QString& line : lines) EXPECT_TRUE(ValidSentence(line)) << line.toStdString();
  EXPECT_EQ(Logged, lines);
  EXPECT_EQ(lines.filter(QStringLiteral("$PFLAA")).size(), 2);
  const QString status = lines.last();
  ASSERT_TRUE(status.startsWith(QStringLiteral("$PFLAU,2,1,2,1,3,"))) << status.toStdString();
  const QStringList f = status.section(u'*', 0, 0).split(u',');
  EXPECT_EQ(f[6], QStringLiteral("0"));   // bearing: straight north
  EXPECT_EQ(f[8], QStringLiteral("0"));   // same altitude
  EXPECT_NEAR(f[9].toDouble(), 150, 3);   // distance of the near one

  // The same fix is not sent twice; a queue still holding data skips the fix.
  Written.clear();
  Clock->SetClock(36005.2);
  EXPECT_TRUE(Written.isEmpty());
  Queue = 10;
  Clock->SetClock(36007);
  EXPECT_TRUE(Written.isEmpty());
}

TEST_F(AniClockTest, TrafficBeyond500mGivesNoAlarm) {
  Settings.NmeaEnable = true;
  Add(StillFlight(100));
  Add(StillFlight(100, 600));
  Add(StillFlight(100, 20000));  // out of range: not counted
  Clock->SetMode(kAniPlay, &Window);
  Clock->SetClock(36005);
  const QStringList lines = QString::fromLatin1(Written).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  // Receivers compare the checksum with upper-case digits.
  EXPECT_EQ(lines.last(), QStringLiteral("$PFLAU,1,1,2,1,0,,,,,*7D"));
  EXPECT_EQ(Logged, lines);
  EXPECT_EQ(TAniClock::StatusBody(0, 2147483647.0, 0, 0, QString()), QStringLiteral("PFLAU,0,1,2,1,0,,,,,"));
  EXPECT_EQ(TAniClock::StatusBody(1, 300, -45, 12, QStringLiteral("AB")), QStringLiteral("PFLAU,1,1,2,1,2,-45,2,12,300,AB"));
}

TEST_F(AniClockTest, PausedOrStoppedReplayWritesNothing) {
  Settings.NmeaEnable = true;
  Add(StillFlight(100));
  Clock->SetMode(kAniPause, &Window);
  EXPECT_EQ(Clock->Mode(), kAniPause);
  EXPECT_TRUE(Window.Animated);
  Clock->SetClock(36005);
  EXPECT_TRUE(Written.isEmpty());
  // The window going away stops the replay without touching it again.
  Clock->WindowGone(&Window);
  EXPECT_EQ(Clock->Mode(), kAniStop);
}

// Real competition flights replayed into a pseudo-terminal through the
// serial channel: the far end reads exactly the bytes written, and every line
// is a sentence with a valid checksum.
TEST_F(AniClockTest, CompetitionFlightsReachAPseudoTerminalWithValidChecksums) {
  QDir day(QStringLiteral(VOLANTIS_SHARED_DATA "/competition/2018-05-30-open"));
  const QStringList names = day.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDir::Name);
  if (names.size() < 3) GTEST_SKIP() << "no shared competition day";
  for (int i = 0; i < 3; ++i) {
    auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
    f->SetFilePath(day.filePath(names[i]));
    f->Lines().LoadIgcFile(f->FilePath());
    f->ParseIgc(flight_test::AllSteps);
    ASSERT_GT(f->Count(), 0) << names[i].toStdString();
    Add(std::move(f));
  }
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TNmeaChannel channel;
  ASSERT_TRUE(channel.Open(QString::fromLocal8Bit(name), QString(), 38400));
  Clock->OutputQueue = [&channel] { return static_cast<int64_t>(channel.QueueLength()); };
  Clock->WriteOutput = [this, &channel](const QByteArray& b) {
    Written += b;
    return channel.Write(b);
  };
  QByteArray received;
  const auto drain = [&] {
    while (true) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return;
      received.append(buffer, static_cast<int>(n));
    }
  };

  Settings.NmeaEnable = true;
  Settings.SingleNmea = true;
  Settings.AniRepeat = false;
  Clock->SetMode(kAniPlay, &Window);
  int32_t from = 0, to = 86400 * 2;
  for (const auto& f : Flights) {
    from = std::max(from, f->Fix(0).tsec);
    to = std::min(to, f->Fix(f->Count() - 1).tsec);
  }
  if (to <= from) to = from + 600;
  for (double t = from; t <= to && Clock->Mode() == kAniPlay; t += 4) {
    Clock->SetClock(t);
    ASSERT_TRUE(channel.Flush(5000));
    drain();
  }
  for (int round = 0; round < 40 && received.size() < Written.size(); ++round) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) drain();
  }
  channel.Close();
  close(slave);
  close(master);

  ASSERT_FALSE(Written.isEmpty());
  EXPECT_EQ(received.size(), Written.size());
  EXPECT_TRUE(received == Written);
  ASSERT_TRUE(received.endsWith("\r\n"));
  const QStringList lines = QString::fromLatin1(received).split(QStringLiteral("\r\n"));
  int bad = 0, traffic = 0;
  for (int i = 0; i + 1 < lines.size(); ++i) {
    if (!ValidSentence(lines[i]) && ++bad <= 5) ADD_FAILURE() << lines[i].toStdString();
    traffic += lines[i].startsWith(QStringLiteral("$PFLAA"));
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(lines.size(), 100);
  RecordProperty("traffic", traffic);
}

}  // namespace
