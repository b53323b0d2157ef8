// Program entry: one instance per user with the hand-over of a second start,
// the library version check and the floating-point mask.
#include "shell/program_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <functional>
#include <thread>

#include "core/prompt.h"
#include "shell/desktop_alert.h"
#include "shell/file_associations.h"
#include "core/setting.h"
#include "shell/main_form.h"
#include "shell/single_instance.h"
#include "pump_until.h"

namespace {

TEST(HandOverFrame, RoundTripsParametersInOneFrame) {
  const QByteArray frame = TSingleInstance::EncodeFrame({"a.igc", "b \u00e4.qzp"});
  // kind 1, byte count, UTF-16 text with CR LF after every parameter
  EXPECT_EQ(frame.left(8), QByteArray("\x01\0\0\0\x20\0\0\0", 8));
  QByteArray buffer = frame + frame.left(5);
  uint32_t kind = 0;
  QStringList lines;
  ASSERT_TRUE(TSingleInstance::DecodeFrame(buffer, kind, lines));
  EXPECT_EQ(kind, 1u);
  EXPECT_EQ(lines, (QStringList{"a.igc", "b \u00e4.qzp"}));
  EXPECT_FALSE(TSingleInstance::DecodeFrame(buffer, kind, lines));  // the rest is incomplete
  QByteArray empty = TSingleInstance::EncodeFrame({});
  ASSERT_TRUE(TSingleInstance::DecodeFrame(empty, kind, lines));
  EXPECT_TRUE(lines.isEmpty());
}

TEST(HandOverFrame, LinesSplitAtEveryBreak) {
  EXPECT_EQ(TSingleInstance::SplitLines("a\r\nb\rc\nd\r\n"), (QStringList{"a", "b", "c", "d"}));
  EXPECT_TRUE(TSingleInstance::SplitLines("").isEmpty());
  EXPECT_EQ(TSingleInstance::SplitLines("\n\r\n"), (QStringList{"", ""}));
}

TEST(HandOverFrame, ALoneSurrogateStaysInItsLine) {
  // Text that is not valid UTF-16 still splits at its breaks (a pattern
  // match gave up on it and took the whole text as one line).
  const QString lone = QString(QChar(0xDB64)) + QStringLiteral("a.igc");
  QByteArray frame = TSingleInstance::EncodeFrame({lone, "b.igc"});
  uint32_t kind = 0;
  QStringList lines;
  ASSERT_TRUE(TSingleInstance::DecodeFrame(frame, kind, lines));
  EXPECT_EQ(lines, (QStringList{lone, "b.igc"}));
}

// The data-package downloader's notice becomes the main window's alert:
// header, text, the default display time and the notice's delay; with the
// window gone it is dropped.
TEST(DataPackageNotice, ReachesTheMainWindowsAlert) {
  TSettingValues settings;
  auto form = std::make_unique<TMainForm>(settings);
  auto holder = std::make_shared<QPointer<TMainForm>>(form.get());
  const TUpdateNoticeSink sink = MainWindowNoticeSink(holder);
  sink(TAutomaticDownloader::NoticeHeader(), "Polars have been updated", TAutomaticDownloader::NoticeDelayMs);
  const QList<TDesktopAlert*> alerts = form->findChildren<TDesktopAlert*>();
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts[0]->Header(), "Automatic updates");
  EXPECT_EQ(alerts[0]->Message(), "Polars have been updated");
  EXPECT_EQ(alerts[0]->Duration(), 5000) << "ShowAlert's duration 0: the default";
  EXPECT_EQ(alerts[0]->DelayLeft(), 30000);
  EXPECT_FALSE(alerts[0]->WasShown());
  form.reset();
  sink(TAutomaticDownloader::NoticeHeader(), "Polars have been updated", TAutomaticDownloader::NoticeDelayMs);
}

TEST(DataPackageNotice, StartUpLeavesTheThirdPartyComponentsOut) {
  const TAutomaticDownloads items = StartupDataPackages();
  EXPECT_EQ(items.count(ad3rdParty), 0u);
  EXPECT_EQ(items, (TAutomaticDownloads{adVali, adModels, adCon, adPts, adPlr, adGdx, adContest, adLabels0}));
}

TEST(SingleInstance, SecondLockIsRefusedInTheSameFolder) {
  QTemporaryDir dir;
  TSingleInstance first(dir.path());
  EXPECT_EQ(first.Acquire(), TSingleInstance::TRole::First);
  TSingleInstance second(dir.path());
  EXPECT_EQ(second.Acquire(), TSingleInstance::TRole::Second);
}

// A message box that stays open: while it is up, the event loop runs as in
// a modal dialog until `openUntil` holds (bounded), then the user closes it.
class TLingeringPrompt final : public IPrompt {
 public:
  int Ask(TPromptKind kind, const QString& text, TPromptButtons) override {
    Tell(kind, text);
    return mrOk;
  }
  void Tell(TPromptKind, const QString& text) override {
    Messages.push_back(text);
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (openUntil() || clock.elapsed() > 30000) loop.quit();
    });
    poll.start(10);
    loop.exec();
    WhenClosed();
  }
  std::function<bool()> openUntil = [] { return true; };
  std::function<void()> WhenClosed = [] {};
  std::vector<QString> Messages;
};

TEST(SingleInstance, SenderGoneWhileAMessageOfTheHandOverIsOpen) {
  QTemporaryDir dir;
  TSingleInstance first(dir.path());
  ASSERT_EQ(first.Acquire(), TSingleInstance::TRole::First);
  TSettingValues settings;
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  QObject::connect(&first, &TSingleInstance::HandedOver, &form, &TMainForm::HandOver);

  // The second instance ends once its parameters are acknowledged; the
  // message below stays open until it has gone, as for a user away from the desk.
  std::atomic_bool secondEnded{false};
  std::atomic_bool secondDelivered{false};
  const QString missing = dir.filePath("missing.igc");
  std::thread second([&] {
    TSingleInstance sender(dir.path());
    secondDelivered = sender.HandOver({missing});
    secondEnded = true;
  });

  TLingeringPrompt prompt;
  TPromptScope scope(&prompt);
  bool socketsGoneWhileOpen = false;
  prompt.openUntil = [&] { return secondEnded && first.findChildren<QLocalSocket*>().isEmpty(); };
  prompt.WhenClosed = [&] { socketsGoneWhileOpen = first.findChildren<QLocalSocket*>().isEmpty(); };

  PumpUntil([&] { return !prompt.Messages.empty(); });
  second.join();
  // Whatever the closed message leaves to the event loop runs now.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_TRUE(secondDelivered);
  EXPECT_TRUE(socketsGoneWhileOpen);
  EXPECT_EQ(prompt.Messages, (std::vector<QString>{"Open error: missing.igc"}));
}

struct TChild {
  bool finished = false;
  int exitCode = -1;
  QString errors;
};

QProcessEnvironment ChildEnvironment(const QString& home, const QString& libraryDir = QString()) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home);
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("VOLANTIS_OFFLINE", "1");
  if (!libraryDir.isEmpty()) env.insert("LD_LIBRARY_PATH", libraryDir);
  return env;
}

// Runs the program to its end while this process's event loop serves the socket.
TChild RunVolantis(const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 60000) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VOLANTIS_EXE), args);
  TChild run;
  PumpUntil([&] { return process.waitForFinished(20) || process.state() == QProcess::NotRunning; }, timeoutMs);
  run.finished = process.state() == QProcess::NotRunning;
  if (!run.finished) {
    process.kill();
    process.waitForFinished(5000);
  }
  run.exitCode = process.exitCode();
  run.errors = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

class Instances : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFileInfo::exists(QStringLiteral(VOLANTIS_EXE))) GTEST_SKIP() << "volantis is not built";
    ASSERT_TRUE(QDir().mkpath(home.path() + "/run"));
    QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QTemporaryDir home;
};

TEST_F(Instances, SecondStartHandsOverItsParametersInOneFrameAndEnds) {
  // This test is the running instance: it holds the lock and listens.
  TSingleInstance first(home.path() + "/run");
  ASSERT_EQ(first.Acquire(), TSingleInstance::TRole::First);
  QList<QStringList> frames;
  QObject::connect(&first, &TSingleInstance::HandedOver, [&](const QStringList& p) { frames.append(p); });
  // The second start uses a library of another version: it must not look.
  const TChild second = RunVolantis({"a.igc", "b.qzp"}, ChildEnvironment(home.path(), CLOUD_STUB_VERSION_DIR));
  ASSERT_TRUE(second.finished) << second.errors.toStdString();
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  EXPECT_FALSE(second.errors.contains("DLL version")) << second.errors.toStdString();
  ASSERT_EQ(frames.size(), 1);
  EXPECT_EQ(frames.at(0), (QStringList{"a.igc", "b.qzp"}));

  const TChild bare = RunVolantis({}, ChildEnvironment(home.path()));
  EXPECT_EQ(bare.exitCode, 0) << bare.errors.toStdString();
  ASSERT_EQ(frames.size(), 2);
  EXPECT_TRUE(frames.at(1).isEmpty());
}

TEST_F(Instances, TheRealProgramTakesTheHandOverOfASecondStart) {
  QProcess first;
  first.setProcessEnvironment(ChildEnvironment(home.path()));
  first.start(QStringLiteral(VOLANTIS_EXE), {});
  const QString socket = home.path() + "/run/VOLANTIS.socket";
  const auto ended = [&] { return first.waitForFinished(100) || first.state() == QProcess::NotRunning; };
  WaitUntil([&] { return QFileInfo::exists(socket) || ended(); });
  ASSERT_TRUE(QFileInfo::exists(socket)) << first.readAllStandardError().toStdString();
  // The listener answers from the event loop, which runs once the start-up
  // has finished; on a slow machine that can take longer than the socket.
  const auto startedUp = [&] {
    QDirIterator logs(home.path(), {QStringLiteral("startup.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
      QFile log(logs.next());
      if (log.open(QIODevice::ReadOnly) && log.readAll().contains("--- Startup finished ---")) return true;
    }
    return false;
  };
  WaitUntil([&] { return startedUp() || ended(); });
  ASSERT_TRUE(startedUp()) << first.readAllStandardError().toStdString();
  // A file of no known kind: the first instance skips it without a question.
  QFile plain(home.filePath("plain.xyz"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const TChild second = RunVolantis({plain.fileName()}, ChildEnvironment(home.path()));
  EXPECT_TRUE(second.finished);
  // The second instance ends well only when the first acknowledged the parameters.
  EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
  EXPECT_FALSE(second.errors.contains("did not answer")) << second.errors.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  if (!first.waitForFinished(10000)) first.kill();
  first.waitForFinished(5000);
  // The first instance registered the program's file types in its own folders.
  EXPECT_TRUE(QFileInfo::exists(home.path() + "/data/applications/volantis.desktop"));
}

TEST_F(Instances, ALibraryOfAnotherVersionIsRefused) {
  QProcess process;
  process.setProcessEnvironment(ChildEnvironment(home.path(), CLOUD_STUB_VERSION_DIR));
  process.start(QStringLiteral(VOLANTIS_EXE), {});
  QByteArray errors;
  WaitUntil([&] {
    process.waitForReadyRead(200);
    errors += process.readAllStandardError();
    return errors.contains("Fatal error") || process.state() == QProcess::NotRunning;
  });
  process.kill();
  process.waitForFinished(5000);
  EXPECT_TRUE(errors.contains("Fatal error: DLL version incorrect!")) << errors.toStdString();
}

TEST(ProgramEntry, VersionCompareIgnoresCaseOnly) {
  EXPECT_TRUE(IsAcceptedLibraryVersion("10.76"));
  for (const char* wrong : {"10.760", "10.76 ", " 10.76", "10.77", "", "10,76"})
    EXPECT_FALSE(IsAcceptedLibraryVersion(wrong)) << wrong;
  EXPECT_EQ(CloudLibraryVersion(), QStringLiteral("10.76"));
}

TEST(ProgramEntry, WrongLibraryShowsTheFatalMessageAndNoWindow) {
  QTemporaryDir dir;
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  TEntryOptions options;
  options.instanceFolder = dir.path();
  options.libraryVersion = [] { return QStringLiteral("10.77"); };
  options.runLoop = false;
  EXPECT_EQ(RunProgram({}, options), 0);
  EXPECT_EQ(prompt.Messages, (std::vector<QString>{"Fatal error: DLL version incorrect!"}));
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TMainForm*>(w), nullptr);
}

TEST(ProgramEntry, DivisionByZeroGivesInfinityNotASignal) {
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  MaskFloatingPointExceptions();
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  EXPECT_EQ(fegetexcept() & (FE_DIVBYZERO | FE_INVALID), 0);
}

TEST(FileAssociations, RegisteredOnceAndOthersLeftAlone) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config");
  QDir().mkpath(config);
  {
    QFile apps(config + "/mimeapps.list");
    apps.open(QIODevice::WriteOnly);
    apps.write("[Default Applications]\napplication/x-volantis-qzp=other.desktop\n");
  }
  TFileAssociations assoc("/opt/Volantis/volantis", dir.filePath("data"), config);
  assoc.RunUpdateTools = false;
  EXPECT_FALSE(assoc.IsIgcAssociated());
  EXPECT_TRUE(assoc.RegisterMissing());
  EXPECT_TRUE(assoc.IsQzcAssociated());
  EXPECT_TRUE(assoc.IsQzpAssociated());
  EXPECT_TRUE(assoc.IsIgcAssociated());
  QFile apps(config + "/mimeapps.list");
  ASSERT_TRUE(apps.open(QIODevice::ReadOnly));
  const QString list = QString::fromUtf8(apps.readAll());
  EXPECT_TRUE(list.contains("application/x-volantis-qzp=other.desktop"));
  EXPECT_FALSE(list.contains("application/x-volantis-qzp=volantis.desktop"));
  EXPECT_TRUE(list.contains("application/x-volantis-qzc=volantis.desktop"));
  // A program path in another letter case still counts as this program.
  EXPECT_TRUE(TFileAssociations("/OPT/volantis/VOLANTIS", dir.filePath("data"), config).IsIgcAssociated());
  EXPECT_FALSE(TFileAssociations("/usr/bin/other", dir.filePath("data"), config).IsIgcAssociated());
}

// Unticking "Default viewer for IGC" takes IGC off this program only: the
// other groups stay associated and another program's default stays named.
TEST(FileAssociations, UnregisteringIgcLeavesTheRestAlone) {
  QTemporaryDir dir;
  const QString config = dir.filePath("config");
  TFileAssociations assoc("/opt/Volantis/volantis", dir.filePath("data"), config);
  assoc.RunUpdateTools = false;
  ASSERT_TRUE(assoc.RegisterMissing());
  {
    QFile apps(config + "/mimeapps.list");
    ASSERT_TRUE(apps.open(QIODevice::Append));
    apps.write("[Added Associations]\napplication/x-volantis-igcx=other.desktop;volantis.desktop;\n");
  }
  ASSERT_TRUE(assoc.IsIgcAssociated());
  EXPECT_TRUE(assoc.Unregister(TFileAssociations::agIgc));
  EXPECT_FALSE(assoc.IsIgcAssociated());
  EXPECT_TRUE(assoc.IsQzcAssociated());
  EXPECT_TRUE(assoc.IsQzpAssociated());
  QFile apps(config + "/mimeapps.list");
  ASSERT_TRUE(apps.open(QIODevice::ReadOnly));
  const QString list = QString::fromUtf8(apps.readAll());
  EXPECT_FALSE(list.contains("application/x-volantis-igc=volantis.desktop"));
  EXPECT_TRUE(list.contains("application/x-volantis-igcx=other.desktop;\n"));
  EXPECT_TRUE(list.contains("application/x-volantis-qzc=volantis.desktop"));
  // Ticking it again brings it back.
  EXPECT_TRUE(assoc.Register(TFileAssociations::agIgc));
  EXPECT_TRUE(assoc.IsIgcAssociated());
}

}  // namespace

// The terms-of-use form reads its text from beside the program: the built
// program must find one there, or the form shows an empty box.
TEST(ProgramFolder, TheTermsOfUseShipNextToTheProgram) {
  if (!QFileInfo::exists(QStringLiteral(VOLANTIS_EXE))) GTEST_SKIP() << "volantis is not built";
  QFile terms(QFileInfo(QStringLiteral(VOLANTIS_EXE)).dir().filePath(QStringLiteral("license.txt")));
  ASSERT_TRUE(terms.open(QIODevice::ReadOnly));
  EXPECT_TRUE(terms.readAll().contains("TERMS OF USE"));
}
