// The program's start-up leaves the upper vector state clean on the main
// thread, after every delivered paint, and in a worker started after Qt drew
// outside any event (a child program started as Volantis starts reports it).
#include <gtest/gtest.h>

#include <QProcess>

TEST(VectorState, CleanAfterStartUpPaintsAndInAFreshWorker) {
  QProcess probe;
  probe.start(QStringLiteral(VECTOR_STATE_PROBE), {});
  ASSERT_TRUE(probe.waitForFinished(120000)) << qPrintable(probe.errorString());
  ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
  const QString out = QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
  const QStringList words = out.split(QLatin1Char(' '));
  ASSERT_EQ(words.size(), 10) << qPrintable(out);
  const auto value = [&](const char* name) { return words.value(words.indexOf(QLatin1String(name)) + 1).toInt(); };
  ASSERT_EQ(value("painted"), 1) << qPrintable(out);
  if (value("started") < 0) GTEST_SKIP() << "the processor does not report the state in use";
  std::printf("%s\n", qPrintable(out));
  EXPECT_EQ(value("started"), 0);
  EXPECT_EQ(value("delivered"), 0);
  EXPECT_EQ(value("worker"), 0);
}
