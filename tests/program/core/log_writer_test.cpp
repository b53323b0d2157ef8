#include "core/log_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <thread>

#include "core/scrambler.h"
#include "data_root.h"

namespace {

const QString Stamp = QStringLiteral(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})");

class LogWriter : public ::testing::Test {
 protected:
  void TearDown() override { SetLogLevel(2); }
  TTestDataRoot FRoot;
};

TEST_F(LogWriter, LineFormsCarryTimestampAndThreadId) {
  const QString tid = QString::number(::gettid());
  WriteLog(QStringLiteral("t.log"), QStringLiteral("text"));
  WriteLogValues(QStringLiteral("t.log"), QStringLiteral("text"), {QStringLiteral("12"), QStringLiteral("7")});
  WriteLogValues(QStringLiteral("t.log"), QStringLiteral("bare"), {});
  LogValues(QStringLiteral("t.log"), QStringLiteral("listed"), {QStringLiteral("a")});
  AppendToLog(QStringLiteral("t.log"), QStringLiteral("as is"));

  const QRegularExpression expected(QStringLiteral("^") + Stamp + QStringLiteral(":  \\[tid=") + tid +
                                    QStringLiteral("\\] text\r\n") + Stamp + QStringLiteral(" \\[tid=") + tid +
                                    QStringLiteral("\\] text \\| 12 \\| 7\r\n") + Stamp + QStringLiteral(" \\[tid=") +
                                    tid + QStringLiteral("\\] bare\r\n") + Stamp + QStringLiteral(" \\[tid=") + tid +
                                    QStringLiteral("\\] listed \\| a\r\nas is\r\n$"));
  const QString log = QString::fromUtf8(TTestDataRoot::ReadLog(QStringLiteral("t.log")));
  EXPECT_TRUE(expected.match(log).hasMatch()) << log.toStdString();
  EXPECT_TRUE(GetLogTimestamp().endsWith(QStringLiteral(": ")));
  EXPECT_EQ(GetThreadIdTag(), QStringLiteral(" [tid=") + tid + QLatin1Char(']'));
}

TEST_F(LogWriter, LevelIsClampedAndGatesDetail) {
  const struct {
    int set, stored;
  } cases[] = {{7, 4}, {-1, 0}, {0, 0}, {3, 3}, {4, 4}, {2, 2}};
  for (const auto& c : cases) {
    SetLogLevel(c.set);
    EXPECT_EQ(LogLevel(), c.stored) << c.set;
    EXPECT_TRUE(IsLogLevel(c.stored));
    EXPECT_EQ(IsLogLevel(c.stored + 1), false);
  }
  SetLogLevel(2);
  WriteLogLevel(3, QStringLiteral("lvl.log"), QStringLiteral("detail"));
  WriteLogValuesLevel(3, QStringLiteral("lvl.log"), QStringLiteral("detail"), {QStringLiteral("1")});
  EXPECT_FALSE(QFileInfo::exists(GetLogsDir() + QStringLiteral("/lvl.log")));
  WriteLogLevel(2, QStringLiteral("lvl.log"), QStringLiteral("normal"));
  WriteLogValues(QStringLiteral("lvl.log"), QStringLiteral("values"), {QStringLiteral("1")});
  EXPECT_EQ(TTestDataRoot::ReadLog(QStringLiteral("lvl.log")).count("\r\n"), 2);
}

TEST_F(LogWriter, MissingLogsFolderDropsLinesUntilItExistsAgain) {
  ASSERT_TRUE(QDir(GetLogsDir()).removeRecursively());
  WriteLog(QStringLiteral("gone.log"), QStringLiteral("lost"));
  AppendToLog(QStringLiteral("gone.log"), QStringLiteral("lost"));
  WriteLogValues(QStringLiteral("gone.log"), QStringLiteral("lost"), {QStringLiteral("1")});
  EXPECT_FALSE(QFileInfo::exists(GetLogsDir())) << "logging never creates the folder";
  ASSERT_TRUE(QDir().mkpath(GetLogsDir()));
  WriteLog(QStringLiteral("gone.log"), QStringLiteral("kept"));
  const QByteArray log = TTestDataRoot::ReadLog(QStringLiteral("gone.log"));
  EXPECT_EQ(log.count("\r\n"), 1);
  EXPECT_TRUE(log.contains("kept"));
}

TEST_F(LogWriter, NamesThatLeaveTheLogsFolderAreDropped) {
  for (const QString& name : {QStringLiteral("../escape.log"), QStringLiteral("/tmp/escape.log"),
                              QStringLiteral(".."), QString()})
    AppendToLog(name, QStringLiteral("x"));
  EXPECT_FALSE(QFileInfo::exists(GetDataDir() + QStringLiteral("escape.log")));
}

TEST_F(LogWriter, ConcurrentWritersLeaveWholeSeparateLines) {
  constexpr int PerThread = 10000;
  auto writer = [](char tag) {
    for (int i = 0; i < PerThread; ++i)
      WriteLog(QStringLiteral("shared.log"), QStringLiteral("%1 %2 %3").arg(QChar(tag)).arg(i).arg(QString(40, QChar(tag))));
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();

  const QByteArray log = TTestDataRoot::ReadLog(QStringLiteral("shared.log"));
  ASSERT_TRUE(log.endsWith("\r\n"));
  const QList<QByteArray> lines = log.left(log.size() - 1).split('\n');
  ASSERT_EQ(lines.size(), 2 * PerThread);
  const QRegularExpression form(QStringLiteral("^") + Stamp +
                                QStringLiteral(R"(:  \[tid=\d+\] ([ab]) (\d+) (a{40}|b{40})\r$)"));
  int next[2] = {0, 0};
  for (const QByteArray& line : lines) {
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(line));
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const int who = m.captured(1) == QLatin1String("a") ? 0 : 1;
    ASSERT_EQ(m.captured(3).at(0), m.captured(1).at(0));
    ASSERT_EQ(m.captured(2).toInt(), next[who]) << "lines of one writer stay in order";
    ++next[who];
  }
  EXPECT_EQ(next[0], PerThread);
  EXPECT_EQ(next[1], PerThread);
}

TEST_F(LogWriter, SecretsAreScrambledNeverClear) {
  const QString secret = QStringLiteral("p@ss wörd");
  const QString enc = EncForLog(secret);
  ASSERT_TRUE(enc.startsWith(QStringLiteral("[Enc:")) && enc.endsWith(QLatin1Char(']')));
  EXPECT_FALSE(enc.contains(QStringLiteral("p@ss")));
  const QByteArray inner = enc.mid(5, enc.size() - 6).toLatin1();
  EXPECT_EQ(QString::fromUtf8(DecryptStr(inner, TScramblerKeyUse::LogValue)), secret);
  EXPECT_EQ(EncForLog(secret), enc) << "one fixed key";
}

}  // namespace
