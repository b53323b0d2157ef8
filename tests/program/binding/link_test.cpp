// The program binds the cloud library by name at load time: the library is
// a DT_NEEDED entry, every import is bound before main (BIND_NOW), and a
// library that lacks one imported name stops the start.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <string>

namespace {

// The dynamic section of an ELF file as readelf prints it.
QString DynamicSection(const QString& file) {
  QProcess readelf;
  readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), file});
  if (!readelf.waitForFinished(30000)) return {};
  return QString::fromLocal8Bit(readelf.readAllStandardOutput());
}

QString SonameOfCloud() {
  const QString section = DynamicSection(QStringLiteral(CLOUD_LIBRARY_FILE));
  const qsizetype at = section.indexOf(QLatin1String("Library soname: ["));
  if (at < 0) return {};
  const qsizetype start = at + 17;
  return section.mid(start, section.indexOf(QLatin1Char(']'), start) - start);
}

QString ThisProgram() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

void ExpectBoundToCloudAtLoad(const QString& program) {
  const QString section = DynamicSection(program);
  ASSERT_FALSE(section.isEmpty()) << "readelf read nothing from " << program.toStdString();
  const QString soname = SonameOfCloud();
  ASSERT_TRUE(soname.startsWith(QLatin1String("libcloud.so"))) << soname.toStdString();
  EXPECT_TRUE(section.contains(QRegularExpression(QLatin1String("\\(NEEDED\\)\\s+Shared library: \\[") +
                                                  QRegularExpression::escape(soname) + QLatin1String("\\]"))))
      << section.toStdString();
  EXPECT_TRUE(section.contains(QLatin1String("BIND_NOW")) || section.contains(QLatin1String("Flags: NOW")))
      << section.toStdString();
}

struct TRun {
  bool finished = false;
  int exitCode = -1;
  QString errors;
};

// Starts a program with the given library folder searched first.
TRun RunWithLibraries(const QString& program, const QStringList& arguments, const QString& libraryDir) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryDir);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  TRun run;
  run.finished = process.waitForFinished(60000);
  if (!run.finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  run.exitCode = process.exitCode();
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

}  // namespace

TEST(LoadTimeBinding, TheTestProgramNeedsTheLibraryAndBindsItAtLoad) {
  ExpectBoundToCloudAtLoad(ThisProgram());
}

TEST(LoadTimeBinding, VolantisNeedsTheLibraryAndBindsItAtLoad) {
  if (!QFileInfo::exists(QStringLiteral(VOLANTIS_EXE))) GTEST_SKIP() << "volantis is not built in this tree";
  ExpectBoundToCloudAtLoad(QStringLiteral(VOLANTIS_EXE));
}

TEST(LoadTimeBinding, ALibraryLackingOneImportStopsTheStart) {
  const QString realDir = QFileInfo(QStringLiteral(CLOUD_LIBRARY_FILE)).absolutePath();
  const QStringList listOnly = {QStringLiteral("--gtest_list_tests")};

  // Against the real library the same program starts.
  const TRun control = RunWithLibraries(ThisProgram(), listOnly, realDir);
  ASSERT_TRUE(control.finished);
  EXPECT_EQ(control.exitCode, 0) << control.errors.toStdString();

  // The stand-in has every export but Host_CStringList_GetSize: the loader
  // refuses before any code of the program runs.
  const TRun broken = RunWithLibraries(ThisProgram(), listOnly, QStringLiteral(CLOUD_STANDIN_DIR));
  ASSERT_TRUE(broken.finished);
  EXPECT_NE(broken.exitCode, 0);
  EXPECT_TRUE(broken.errors.contains(QLatin1String("undefined symbol: Host_CStringList_GetSize")))
      << broken.errors.toStdString();
}
