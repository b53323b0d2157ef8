// The main window's services: the NMEA output on a pseudo-terminal, the
// reload of growing flight files on a hand-moved clock, the mouse mode, the
// language table and the new waypoint-and-task file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "manual_timers.h"
#include "shell/command_modules.h"
#include "shell/language.h"
#include "shell/main_form.h"
#include "devices/nmea_channel.h"
#include "igc_text.h"

namespace {

void Flush() { QCoreApplication::sendPostedEvents(); }

void Append(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(bytes);
}

class MainServices : public ::testing::Test {
 protected:
  TShellEnvironment Env() {
    TShellEnvironment env;
    env.Store = &store;
    env.Timers = timers.Factory();
    return env;
  }
  QTemporaryDir dir;
  QSettings store{dir.filePath("store.ini"), QSettings::IniFormat};
  TManualTimers timers;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(MainServices, NmeaReachesAPseudoTerminalIntactAt19200EightNOne) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  settings.SingleNmea = true;
  settings.NmeaPort = QString::fromLocal8Bit(name);
  settings.MainBaudRate = 19200;
  TMainForm form(settings, Env());
  ASSERT_TRUE(form.Commands().Replay->OpenNmeaOutput());

  termios line{};
  ASSERT_EQ(tcgetattr(slave, &line), 0);
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B19200));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & PARENB, 0u);
  EXPECT_EQ(line.c_cflag & CSTOPB, 0u);

  QByteArray sent;
  for (int i = 0; i < 40; ++i)
    sent += QStringLiteral("$GPRMC,1200%1,A,4700.000,N,01100.000,E,050.0,090.0,150623,,,A*%2\r\n")
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .arg(i, 2, 16, QLatin1Char('0'))
                .toLatin1();
  ASSERT_TRUE(form.Commands().Replay->NmeaOutput()->Write(sent));
  EXPECT_TRUE(form.Commands().Replay->NmeaOutput()->Flush(5000));
  EXPECT_EQ(form.Commands().Replay->NmeaOutputPending(), 0);
  QByteArray received;
  for (int round = 0; round < 100 && received.size() < sent.size(); ++round) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) received.append(buffer, static_cast<int>(n));
  }
  EXPECT_EQ(received, sent);
  form.Commands().Replay->CloseNmeaOutput();
  close(master);
  close(slave);
}

TEST_F(MainServices, NmeaToAFileHasNothingPending) {
  settings.SingleNmea = true;
  settings.NmeaFilePath = dir.filePath("nmea.txt");
  {
    QFile old(settings.NmeaFilePath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older replay, much longer than the new one\r\n");
  }
  TMainForm form(settings, Env());
  ASSERT_TRUE(form.Commands().Replay->OpenNmeaOutput());
  ASSERT_TRUE(form.Commands().Replay->NmeaOutput()->Write("$GPGGA\r\n"));
  EXPECT_EQ(form.Commands().Replay->NmeaOutputPending(), 0);
  form.Commands().Replay->CloseNmeaOutput();
  QFile f(settings.NmeaFilePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "$GPGGA\r\n");
  // Without the single output the flights keep their own.
  settings.SingleNmea = false;
  EXPECT_FALSE(form.Commands().Replay->OpenNmeaOutput());
}

TEST_F(MainServices, GrowingFlightsAreReReadOncePerIntervalAndTheEndIsFollowed) {
  const QString path = dir.filePath("growing.igc");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(IgcText({.Pilot = "Anna"}));
  }
  store.setValue("ReloadIGC", 10);
  store.setValue("ReloadJPG", dir.filePath("P"));
  TMainForm form(settings, Env());
  form.show();
  Flush();
  ASSERT_TRUE(form.OpenFileList({path}, false));
  ASSERT_TRUE(form.OpenFileList({path}, false));  // a second window on the same flight
  Flush();
  ASSERT_EQ(form.FlightContainer().Count(), 1);
  TFlight* flight = form.FlightContainer().GetFlights(0);
  const int first = flight->Count();
  flight->SetCurrentFix(first - 1);
  form.Commands().Replay->AniMode = 2;
  form.Commands().Flights->SetupReloadTimer();

  timers.Advance(5000);
  Append(path, IgcFixes({.FirstFix = 30}));
  timers.Advance(4999);
  EXPECT_EQ(flight->Count(), first);
  timers.Advance(1);
  const int second = flight->Count();
  EXPECT_GT(second, first);
  EXPECT_EQ(flight->CurrentFix().index, second - 1);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("P_0.jpg")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("P_1.jpg")));

  // Two growths within one interval: one re-read at its end. A cursor
  // inside the flight stays where it is.
  flight->SetCurrentFix(5);
  timers.Advance(2000);
  Append(path, IgcFixes({.Fixes = 10, .FirstFix = 60}));
  timers.Advance(5000);
  Append(path, IgcFixes({.Fixes = 10, .FirstFix = 70}));
  timers.Advance(2999);
  EXPECT_EQ(flight->Count(), second);
  timers.Advance(1);
  EXPECT_GT(flight->Count(), second);
  EXPECT_EQ(flight->CurrentFix().index, 5);

  // A playing replay is left alone.
  const int third = flight->Count();
  form.Commands().Replay->AniMode = 0;
  Append(path, IgcFixes({.Fixes = 10, .FirstFix = 80}));
  timers.Advance(10000);
  EXPECT_EQ(flight->Count(), third);
}

TEST_F(MainServices, MouseModeStepsBackAndOn) {
  settings.MapMouseMode = 0;
  TMainForm form(settings, Env());
  form.Action("ActionStdMapModeBack")->trigger();
  EXPECT_EQ(settings.MapMouseMode, 2);
  EXPECT_TRUE(form.Action("MapMode2")->isChecked());
  QAction* next = form.Action("ActionStdMapMode");
  std::vector<int> modes;
  for (int i = 0; i < 3; ++i) {
    next->trigger();
    modes.push_back(settings.MapMouseMode);
  }
  EXPECT_EQ(modes, (std::vector<int>{0, 1, 2}));
  form.Action("MapMode1")->trigger();
  EXPECT_EQ(settings.MapMouseMode, 1);
}

TEST(Languages, CodesNamesAndIndexesOfTheMenu) {
  EXPECT_EQ(LanguageIndex("DE"), 3);
  EXPECT_EQ(LanguageIndex("sl_si"), 2);
  EXPECT_EQ(LanguageIndex("xx"), 0);
  EXPECT_EQ(LanguageCodeByIndex(20), "ru");
  EXPECT_EQ(LanguageCodeByIndex(21), "");
  EXPECT_EQ(LanguageCodeByIndex(0), "");
  EXPECT_EQ(LanguageName("xx"), "<Default>");
  EXPECT_EQ(LanguageName("FR"), QString::fromUtf8("Fran\u00e7ais"));
  EXPECT_EQ(LanguageCode("deutsch"), "de");
  EXPECT_EQ(LanguageCode("Klingon"), "");
}

TEST_F(MainServices, ANewWaypointFileReplacesAnOldOneOnlyWhenAsked) {
  const QString old = dir.filePath("mine.qzp");
  {
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's points");
  }
  TMainForm form(settings, Env());
  form.Commands().WpTask->AskSaveFileName = [&](const QString&, const QString&, const QString&) {
    return dir.filePath("mine.qzpx");
  };
  prompt.Push(mrNo);
  form.Commands().WpTask->NewWpTskFileCommand();
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(prompt.Questions[0], "mine.qzp already exists.\rDo you want to replace it?");
  EXPECT_EQ(QFileInfo(old).size(), 17);
  EXPECT_EQ(settings.LastUsedFolder, QFileInfo(old).absolutePath());

  prompt.Push(mrYes);
  form.Commands().WpTask->NewWpTskFileCommand();
  EXPECT_EQ(QFileInfo(old).size(), 0);
  EXPECT_EQ(settings.WpOpenProc, 0);  // restored after the opening
}

}  // namespace
