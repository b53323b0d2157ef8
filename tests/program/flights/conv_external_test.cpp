// The makers' converter programs, played by small scripts in the converter
// folder: offered only when present, called with an argument list in a
// private folder, killed after the time-out without their result being read.
#include <gtest/gtest.h>

#include "lines_support.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../core/data_root.h"
#include "core/app_error.h"
#include "core/file_types.h"
#include "flights/conv_external.h"
#include "flights/flight_loader.h"

namespace {

// A script in the converter folder that writes its working folder and
// arguments to `record`, then runs `body`.
void InstallConverter(const char* name, const QString& record, const QString& body, bool executable = true) {
  QDir().mkpath(GetConDllDir());
  const QString path = QDir(GetConDllDir()).filePath(QLatin1String(name));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; ls -ld \"$PWD\" | cut -c1-10; } > '" + record + "'\n" + body +
           "\n")
              .toUtf8());
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QStringList ReadLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

class ExternalConverters : public testing::Test {
 protected:
  TTestDataRoot Root;
  QString Work = Root.Sibling(QStringLiteral("work"));
  QString Record = Work + QStringLiteral("/args.txt");
};

}  // namespace

TEST_F(ExternalConverters, OfferedOnlyWhenTheProgramIsThere) {
  const QString cai = Work + QStringLiteral("/f.cai"), zan = Work + QStringLiteral("/f.zan");
  WriteFileBytes(cai, "x");
  WriteFileBytes(zan, "x");
  EXPECT_FALSE(IsCaiConverterAvailable());
  EXPECT_EQ(FlightFileKind(cai), 0);
  EXPECT_EQ(FlightFileKind(zan), 0);
  InstallConverter(CaiConverterName, Record, QString(), false);  // not executable
  EXPECT_FALSE(IsCaiConverterAvailable());
  InstallConverter(CaiConverterName, Record, QString());
  InstallConverter(ZanderConverterName, Record, QString());
  EXPECT_TRUE(IsCaiConverterAvailable());
  EXPECT_TRUE(IsZanderConverterAvailable());
  EXPECT_EQ(FlightFileKind(cai), ffkCai);
  EXPECT_EQ(FlightFileKind(zan), ffkZan);
}

TEST_F(ExternalConverters, CaiRunsInAPrivateFolderAndCarriesTheLog) {
  InstallConverter(CaiConverterName, Record,
                   QStringLiteral("printf 'ACAM123\\r\\nB1200004630000N01515000EA0050000500\\r\\nGAAAA\\r\\n"
                                  "GBBBB\\r\\n' > \"$2${3#-n}\""));
  QByteArray log;
  for (int i = 0; i < 100; ++i) log.append(static_cast<char>(i * 7));
  const QString path = Work + QStringLiteral("/My Flight;1.cai");
  WriteFileBytes(path, log);

  QStringList lines;
  ConvertCaiLog(path, lines);
  const QString b64 = QString::fromLatin1(log.toBase64());
  ASSERT_EQ(b64.size(), 136);
  const QStringList expected = {"ACAM123", "B1200004630000N01515000EA0050000500", "LBIN" + b64.left(72),
                                "LBIN" + b64.mid(72)};
  EXPECT_EQ(Joined(lines), Joined(expected));

  const QStringList call = ReadLines(Record);
  ASSERT_EQ(call.size(), 6);
  const QString tmp = call[0];
  EXPECT_EQ(Joined(call.mid(1, 4)), Joined((QStringList{"flight.cai", tmp + "/", "-nflight.igc", "-q"})));
  EXPECT_EQ(call[5], "drwx------");   // nobody else may read or write there
  EXPECT_FALSE(QFileInfo::exists(tmp));  // and it is gone afterwards

  const QStringList steps = QString::fromLatin1(TTestDataRoot::ReadLog(QStringLiteral("CAI.log")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const QStringList expectedSteps = {"tmpPath=" + tmp,
                                     "tmpIgc=" + tmp + "/flight.igc",
                                     "tmpIgcFull=" + tmp + "/flight.igc",
                                     "igc loaded",
                                     "igc deleted",
                                     "open " + path,
                                     "before MimeEncodeStream",
                                     "after MimeEncodeStream",
                                     "end of fillchar"};
  EXPECT_EQ(Joined(steps), Joined(expectedSteps));
}

TEST_F(ExternalConverters, ZanderGetsItsCopyAndSwitches) {
  InstallConverter(ZanderConverterName, Record, QStringLiteral("cp \"$1\" \"${1%.zan}.igc\""));
  const QString path = Work + QStringLiteral("/z.zan");
  WriteFileBytes(path, "AZAN1\r\nB1200004630000N01515000EA0050000500\r\n");
  QStringList lines = {QStringLiteral("kept")};
  ConvertZanderLog(path, lines);
  EXPECT_EQ(Joined(lines), Joined((QStringList{"kept", "AZAN1", "B1200004630000N01515000EA0050000500"})));
  const QStringList call = ReadLines(Record);
  ASSERT_EQ(call.size(), 5);
  EXPECT_EQ(Joined(call.mid(1, 3)), Joined((QStringList{call[0] + "/flight.zan", "/q", "/x1"})));
}

TEST_F(ExternalConverters, MissingOrHangingProgramGivesNoResult) {
  const QString path = Work + QStringLiteral("/late.zan");
  WriteFileBytes(path, "x");
  QStringList lines;
  EXPECT_THROW(ConvertZanderLog(path, lines), EAppError);  // no program at all

  // Writes half a result, then hangs: killed, and the half is never read.
  const QString pidFile = Work + QStringLiteral("/converter.pid");
  InstallConverter(ZanderConverterName, Record,
                   QStringLiteral("printf 'B12' > \"${1%.zan}.igc\"; echo $$ > '%1'; exec sleep 30").arg(pidFile));
  const int old = ConverterTimeoutMs();
  SetConverterTimeoutMs(300);
  try {
    ConvertZanderLog(path, lines);
    ADD_FAILURE() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file late.igc.");
  }
  SetConverterTimeoutMs(old);
  EXPECT_TRUE(lines.isEmpty());
  // The hanging program is gone when the call returns (killed, not waited out).
  const QStringList pid = ReadLines(pidFile);
  ASSERT_EQ(pid.size(), 1);
  EXPECT_NE(::kill(static_cast<pid_t>(pid[0].toLongLong()), 0), 0);
}
