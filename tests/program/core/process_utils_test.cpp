/*
 * Exercises the process helpers: ending running copies of an executable found by its path, moving
 * a symbols file into a packed form and back, appending native crash stacks to a report, choosing
 * a text editor from a list of folders, writing text to a private temporary file and handing it to
 * the desktop, and reading the default printer from the environment. The crash-handler test ties
 * several of these together: symbols packed beforehand are unpacked only when the reported stack
 * names the library. Process-wide state is put back by each test: the file URL handler by
 * TOpenRecorder's destructor, and PRINTER by hand.
 */
#include "core/process_utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "core/app_paths.h"
#include "data_root.h"

TEST(ProcessUtils, EndsStaleInstancesButNeverTheCaller) {
  QTemporaryDir dir;
  const QString copy = dir.filePath("volantis-stale-instance");
  // The copy gives the stale process its own executable path, so the helper can end it while the
  // process running the original /bin/sleep serves as a control that must survive.
  ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
  QProcess stale, other;
  stale.start(copy, {"30"});
  other.start("/bin/sleep", {"30"});
  ASSERT_TRUE(stale.waitForStarted());
  ASSERT_TRUE(other.waitForStarted());

  // True here because the process started from the copied path was found and ended.
  EXPECT_TRUE(KillZombieProcesses(copy));
  // Waits up to 5000 ms for the ended process to be reaped.
  EXPECT_TRUE(stale.waitForFinished(5000));
  EXPECT_EQ(other.state(), QProcess::Running);  // another program stays

  // Not asked about our own executable here: ctest runs other instances of
  // this test program beside us, and those would rightly be ended.
  EXPECT_FALSE(KillZombieProcesses(QString()));
  // The control is ended by the test itself so it does not keep sleeping for its 30 seconds after
  // the checks.
  other.kill();
  other.waitForFinished();
}

TEST(ProcessUtils, CloudSymbolsPackAndUnpackByteForByte) {
  QTemporaryDir dir;
  const QString pdb = dir.filePath("cloud.pdb"), inf = dir.filePath("cloud.inf");
  QByteArray bytes;
  // A non-repeating 100000-byte pattern, so a shifted or dropped byte shows in the comparison: i =
  // 1 gives 131, and i = 128 gives 16768 ^ 1 = 16769, whose low byte is 129.
  for (int i = 0; i < 100000; ++i) bytes.append(static_cast<char>((i * 131) ^ (i >> 7)));
  {
    QFile f(pdb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Unpacking fails when neither the packed nor the plain file exists.
  EXPECT_FALSE(UnpackCloudSymbols(dir.filePath("none.pdb"), dir.filePath("none.inf")));
  // Packing replaces the plain file with the packed one, and unpacking does the reverse, so only
  // one form exists at a time; that is why the second pack fails.
  ASSERT_TRUE(PackCloudSymbols(pdb, inf));
  EXPECT_FALSE(QFile::exists(pdb));
  EXPECT_FALSE(PackCloudSymbols(pdb, inf));  // nothing left to pack
  ASSERT_TRUE(UnpackCloudSymbols(pdb, inf));
  EXPECT_FALSE(QFile::exists(inf));
  QFile f(pdb);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);

  const QString report = dir.filePath("bugreport.txt");
  // Each call appends rather than overwrites, and writes the header line, the stack and a newline,
  // as the expected text below shows; the first call creates the file.
  ASSERT_TRUE(AppendNativeCrashStack("frame 1", report));
  ASSERT_TRUE(AppendNativeCrashStack("frame 2", report));
  QFile r(report);
  ASSERT_TRUE(r.open(QIODevice::ReadOnly));
  EXPECT_EQ(r.readAll(), "Native C++ exception:\nframe 1\nNative C++ exception:\nframe 2\n");
}

namespace {

// Stands in for the desktop: records the files it is asked to open.
class TOpenRecorder : public QObject {
  Q_OBJECT
 public:
  // Routes file URLs handed to QDesktopServices::openUrl to the slot named "open"; the slot must
  // stay a public slot under that exact name, and the moc include at the end of the file is needed
  // for Q_OBJECT. The destructor removes the handler so later code gets normal desktop handling.
  TOpenRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  ~TOpenRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> Opened;
 public Q_SLOTS:
  void open(const QUrl& url) { Opened << url; }
};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // The placeholder makes a failed open show up as a visible mismatch instead of comparing equal
  // to an expected empty content.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void MakeExecutable(const QString& path) {
  WriteFileBytes(path, "#!/bin/sh\n");
  // Sets only owner read, write and execute, so the file counts as an installed program; plain
  // files written for "-" names lack the execute bit.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

TEST(ProcessUtils, TextEditorIsTheFirstInstalledOrTheDesktopOpener) {
  QTemporaryDir a, b;
  struct TCase {
    QStringList installed;  // in folder a; "-name" not executable
    QStringList alsoInB;
    const char* program;
    bool inB;
  };
  // Case 2: both names lie in a, and kate wins, so the helper's own order of names decides, not
  // the order of creation. Case 3: gedit in b beats mousepad in a, so that order of names ranks
  // above the order of folders.
  const TCase cases[] = {
      {{}, {}, "xdg-open", false},
      {{"mousepad", "kate"}, {}, "kate", false},  // the order of the proposals counts
      {{"mousepad"}, {"gedit"}, "gedit", true},
      {{"-gedit"}, {}, "xdg-open", false},        // "-": present but not executable
  };
  for (const TCase& c : cases) {
    // Folders are emptied and recreated per case, otherwise programs from an earlier case would
    // still be found.
    QDir(a.path()).removeRecursively();
    QDir(b.path()).removeRecursively();
    QDir().mkpath(a.path());
    QDir().mkpath(b.path());
    for (const QString& n : c.installed)
      n.startsWith('-') ? WriteFileBytes(a.filePath(n.mid(1)), "x") : MakeExecutable(a.filePath(n));
    for (const QString& n : c.alsoInB) MakeExecutable(b.filePath(n));
    // The "unset" values show that the search writes both outputs in every case, including the
    // fallback.
    QString folder = "unset", program = "unset";
    FindTextEditor(folder, program, {a.path(), b.path()});
    EXPECT_EQ(program, c.program) << c.program;
    // The fallback program is expected in GetSystemDir(); otherwise the folder is the one the case
    // installed the winner into.
    const QString expected = std::string(c.program) == "xdg-open" ? GetSystemDir() : c.inB ? b.path() : a.path();
    EXPECT_EQ(folder, expected) << c.program;
  }
}

TEST(ProcessUtils, ShellOpenTextWritesAPrivateFileAndOpensIt) {
  TOpenRecorder desktop;
  // The process id in the name keeps concurrently running test programs from sharing one file.
  const QString name = QStringLiteral("olc_response-%1.html").arg(QCoreApplication::applicationPid());
  ASSERT_TRUE(ShellOpenText(QString::fromUtf8("first"), name));
  ASSERT_TRUE(ShellOpenText(QString::fromUtf8("<p>Zürich</p>"), name));  // replaces
  ASSERT_EQ(desktop.Opened.size(), 2);
  const QString path = desktop.Opened.last().toLocalFile();
  EXPECT_EQ(QFileInfo(path).fileName(), name);
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(GetPrivateTempDir()).absoluteFilePath());
  // Compared as UTF-8 bytes, so the non-ASCII letter checks the encoding used when writing.
  EXPECT_EQ(ReadAll(path), QString::fromUtf8("<p>Zürich</p>").toUtf8());
  QFile::remove(path);

  // A parent reference, a subfolder or an empty name is refused before anything is opened, which
  // the unchanged count of 2 below confirms.
  for (const char* bad : {"../escape.txt", "sub/x.txt", ""}) EXPECT_FALSE(ShellOpenText("x", bad)) << bad;
  EXPECT_EQ(desktop.Opened.size(), 2);
}

TEST(ProcessUtils, DefaultPrinterFromTheEnvironment) {
  const QByteArray saved = qgetenv("PRINTER");
  qputenv("PRINTER", "office");
  EXPECT_TRUE(HasDefaultPrinter());
  // isNull tells an unset variable from one set to empty, so an originally unset PRINTER is
  // removed again instead of being left empty.
  if (saved.isNull())
    qunsetenv("PRINTER");
  else
    qputenv("PRINTER", saved);
  EXPECT_FALSE(IsWow64());
}

TEST(ProcessUtils, CrashHandlerAddsTheLibraryStackOnlyWhenTheLibraryCrashed) {
  TTestDataRoot root;
  const QByteArray symbols(5000, 's');
  // The no-argument pack works on GetCloudPdbPath and GetCloudInfPath, which lie under the
  // temporary data root.
  WriteFileBytes(GetCloudPdbPath(), symbols);
  ASSERT_TRUE(PackCloudSymbols());
  const QString reportFile = root.Sibling("reports") + "/bugreport.txt";

  TCrashReportInfo report;
  report.HasCrashedThread = true;
  // No frame here names the library, so the handler marks the crash handled but leaves the symbols
  // packed and writes no report.
  report.CallStack = "#00 main (volantis)\n#01 QApplication::exec (libQt6Widgets.so.6)";
  report.ReportFileName = reportFile;
  bool handled = false;
  CloudCrashHandler(report, handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(QFile::exists(GetCloudInfPath())) << "symbols stay packed";
  EXPECT_FALSE(QFile::exists(reportFile));

  // A frame whose module path spells the library in upper case with a version suffix is still
  // recognised, so the handler unpacks the symbols and writes the report.
  report.CallStack += "\n#02 CWebRequest::Get (/opt/volantis/LIBCLOUD.SO.10)";
  // Reset so the following check cannot pass on the value left by the first call.
  handled = false;
  CloudCrashHandler(report, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(ReadAll(GetCloudPdbPath()), symbols);
  EXPECT_FALSE(QFile::exists(GetCloudInfPath()));
  const QByteArray written = ReadAll(reportFile);
  EXPECT_TRUE(written.startsWith("Native C++ exception:\n#00 ")) << written.left(200).constData();
}

#include "process_utils_test.moc"
