#include "core/process_utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

TEST(ProcessUtils, EndsStaleInstancesButNeverTheCaller) {
  QTemporaryDir dir;
  const QString copy = dir.filePath("volantis-stale-instance");
  ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
  QProcess stale, other;
  stale.start(copy, {"30"});
  other.start("/bin/sleep", {"30"});
  ASSERT_TRUE(stale.waitForStarted());
  ASSERT_TRUE(other.waitForStarted());

  EXPECT_TRUE(KillZombieProcesses(copy));
  EXPECT_TRUE(stale.waitForFinished(5000));
  EXPECT_EQ(other.state(), QProcess::Running);  // another program stays

  // Not asked about our own executable here: ctest runs other instances of
  // this test program beside us, and those would rightly be ended.
  EXPECT_FALSE(KillZombieProcesses(QString()));
  other.kill();
  other.waitForFinished();
}

TEST(ProcessUtils, CloudSymbolsPackAndUnpackByteForByte) {
  QTemporaryDir dir;
  const QString pdb = dir.filePath("cloud.pdb"), inf = dir.filePath("cloud.inf");
  QByteArray bytes;
  for (int i = 0; i < 100000; ++i) bytes.append(static_cast<char>((i * 131) ^ (i >> 7)));
  {
    QFile f(pdb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  EXPECT_FALSE(UnpackCloudSymbols(dir.filePath("none.pdb"), dir.filePath("none.inf")));
  ASSERT_TRUE(PackCloudSymbols(pdb, inf));
  EXPECT_FALSE(QFile::exists(pdb));
  EXPECT_FALSE(PackCloudSymbols(pdb, inf));  // nothing left to pack
  ASSERT_TRUE(UnpackCloudSymbols(pdb, inf));
  EXPECT_FALSE(QFile::exists(inf));
  QFile f(pdb);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);

  const QString report = dir.filePath("bugreport.txt");
  ASSERT_TRUE(AppendNativeCrashStack("frame 1", report));
  ASSERT_TRUE(AppendNativeCrashStack("frame 2", report));
  QFile r(report);
  ASSERT_TRUE(r.open(QIODevice::ReadOnly));
  EXPECT_EQ(r.readAll(), "Native C++ exception:\nframe 1\nNative C++ exception:\nframe 2\n");
}
