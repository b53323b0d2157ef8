// The replay output channel: a file, an unopenable port, and a
// pseudo-terminal pair (socat) at 4800 baud 8N1 get the golden sentences.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "core/app_paths.h"
#include "flights/flight.h"
#include "devices/nmea_channel.h"
#include "../flights/nmea_golden.h"
#include "wait_until.h"

using namespace nmea_golden;

namespace {

QString ErrorLog() {
  QFile f(GetLogsDir() + "/error.log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(NmeaChannel, PortNamesBecomeLinuxDevices) {
  EXPECT_EQ(TNmeaChannel::DevicePath("COM1"), "/dev/ttyS0");
  EXPECT_EQ(TNmeaChannel::DevicePath("com12"), "/dev/ttyS11");
  EXPECT_EQ(TNmeaChannel::DevicePath("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(TNmeaChannel::DevicePath("/dev/pts/3"), "/dev/pts/3");
}

TEST(NmeaChannel, FileGetsTheBytesAndNoPortIsTouched) {
  QTemporaryDir dir;
  TFlightNmeaOutput::TSettings settings;
  settings.Port = "ttyDoesNotExist";
  settings.FilePath = dir.filePath("nmea.txt");
  ASSERT_TRUE(QDir().mkpath(GetLogsDir()));
  const QString logBefore = ErrorLog();
  TFlight flight;
  TFlightNmeaOutput out;
  out.OpenNmeaPort(settings);
  EXPECT_TRUE(out.Channel().IsOpen());
  EXPECT_FALSE(out.Channel().IsPort());
  const QString text = TFlightNmeaOutput::BuildNmeaSentences(flight) + NmeaSentence("PFLAU,1");
  EXPECT_TRUE(out.Write(text));
  EXPECT_EQ(out.GetNmeaQueueLength(), 0);
  out.LastSent = 500;
  out.CloseNmeaPort();
  EXPECT_EQ(out.LastSent, 0);
  EXPECT_FALSE(out.Write(text));
  QFile f(settings.FilePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), text.toLatin1());
  EXPECT_EQ(ErrorLog(), logBefore);
}

TEST(NmeaChannel, AnUnopenablePortIsLoggedOnceAndStaysClosed) {
  ASSERT_TRUE(QDir().mkpath(GetLogsDir()));
  const qsizetype before = ErrorLog().count("NMEA output");
  TNmeaChannel channel;
  EXPECT_FALSE(channel.Open("ttyDoesNotExist", QString(), 4800));
  EXPECT_FALSE(channel.Open("ttyDoesNotExist", QString(), 4800));
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_FALSE(channel.Write("$X*58\r\n"));
  EXPECT_EQ(channel.QueueLength(), 0);
  EXPECT_EQ(ErrorLog().count("NMEA output"), before + 1);
}

TEST(NmeaChannel, PseudoTerminalReceivesTheSameBytes) {
  const QString socat = QStandardPaths::findExecutable("socat");
  if (socat.isEmpty()) GTEST_SKIP() << "socat is not installed";
  QTemporaryDir dir;
  const QString a = dir.filePath("a"), b = dir.filePath("b");
  QProcess pair;
  pair.start(socat, {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
  ASSERT_TRUE(pair.waitForStarted(5000));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(a) && QFile::exists(b); }));

  const int reader = ::open(QFile::encodeName(b).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TNmeaChannel channel;
  ASSERT_TRUE(channel.Open(a, QString(), 4800));
  EXPECT_TRUE(channel.IsPort());
  const QByteArray bytes = BuildNmeaSentences(GoldenFix()).toLatin1();
  ASSERT_TRUE(channel.Write(bytes));
  ASSERT_TRUE(channel.Flush(3000));
  QByteArray got;
  for (int i = 0; i < 100 && got.size() < bytes.size(); ++i) {
    pollfd p{reader, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(reader, buf, sizeof buf);
    if (n > 0) got.append(buf, n);
  }
  EXPECT_EQ(got, bytes);
  channel.Close();
  ::close(reader);
  pair.terminate();
  pair.waitForFinished(3000);
}
