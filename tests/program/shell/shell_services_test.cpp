// Services of the main window that reach the user: notifications, progress in
// the status bar, the picture hint and the error log of exceptions and crashes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <pthread.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "../core/data_root.h"
#include "core/cthread.h"
#include "core/map_data_failures.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "manual_timers.h"
#include "widgets/crash_capture.h"
#include "shell/desktop_alert.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "widgets/picture_hint_window.h"
#include "shell/status_progress.h"

namespace {

class Services : public ::testing::Test {
 protected:
  ~Services() override { SetApplicationClosing(false); }
  TShellEnvironment Env() {
    TShellEnvironment env;
    env.Timers = timers.Factory();
    return env;
  }
  TTestDataRoot root;
  TManualTimers timers;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(Services, AlertsStayByTheirKindAndADelayedOneDiesWithTheProgram) {
  TMainForm form(settings, Env());
  struct TCase {
    bool click;
    int duration;
    int expected;
  } cases[] = {{false, 0, 5000}, {true, 0, 60000}, {true, 30000, 30000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.expected);
    int clicks = 0;
    QPointer<TDesktopAlert> alert =
        form.ShowAlert("Header", "Text", c.duration, 0,
                       c.click ? TMainForm::TAlertHandler([&](TDesktopAlert&) { ++clicks; }) : TMainForm::TAlertHandler());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->Duration(), c.expected);
    EXPECT_TRUE(alert->isVisible());
    timers.Advance(c.expected - 1);
    EXPECT_TRUE(alert->isVisible());
    timers.Advance(1);
    EXPECT_TRUE(!alert || !alert->isVisible());
  }

  QPointer<TDesktopAlert> late = form.ShowAlert("Later", "Text", 0, 10000);
  timers.Advance(2000);
  SetApplicationClosing(true);
  timers.Advance(20000);
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->WasShown());
}

TEST_F(Services, WeatherProgressGoesToTheManagerAndOnlyPositiveCodesToTheStatusBar) {
  TMainForm form(settings, Env());
  qint64 now = form.TickMs() + 1000;
  form.TickMs = [&] { return now += 100; };
  std::vector<int> manager;
  form.OnWeatherManagerProgress = [&](int overall, int, int) { manager.push_back(overall); };
  // Panel 6 is shared with the map-data failure text, which a download
  // started by the form may post at any time on a machine without network.
  SetMapDataFailureSink({});
  QCoreApplication::sendPostedEvents();
  form.StatusPanels().SetText(6, "untouched");

  PostMainMessage(&form, UM_WEATHERPROGRESS, EncodeWeatherProgress(80, 3, 1, 1, 2), -3);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(manager, std::vector<int>{97});
  EXPECT_EQ(form.StatusPanels().Text(6), "untouched");

  PostMainMessage(&form, UM_WEATHERPROGRESS, EncodeWeatherProgress(80, 3, 1, 1, 2), 3);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(form.StatusPanels().Text(6), "Loading weather ...");
  EXPECT_EQ(form.StatusPanels().Gauge(6), 97);

  PostMainMessage(&form, UM_WEATHERPROGRESS, EncodeWeatherProgress(84, 3, 1, 1, 2), 3);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(manager.back(), 98);
  EXPECT_EQ(form.StatusPanels().Text(6), " ");
  EXPECT_EQ(form.StatusPanels().Gauge(6), 0);

  // Within 25 ms of the last one a report below 100 is dropped.
  form.TickMs = [&] { return now += 10; };
  PostMainMessage(&form, UM_WEATHERPROGRESS, EncodeWeatherProgress(10, 3, 1, 0, 2), 3);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(manager.size(), 3u);
}

TEST(WeatherProgress, QuarterCodesAndStepsMakeTheOverallValue) {
  struct TCase {
    int percent, index, count, quarter, overall;
  } cases[] = {{80, 1, 2, -3, 97}, {80, 0, 1, 4, 20}, {80, 0, 1, 2, 70}, {80, 0, 1, 1, 45},
               {80, 0, 1, 7, 80}, {100, 2, 3, 0, 99}, {50, 0, 0, 0, 50}};
  for (const TCase& c : cases) {
    const TWeatherProgress p = DecodeWeatherProgress(EncodeWeatherProgress(c.percent, 9, 4, c.index, c.count), c.quarter);
    EXPECT_EQ(p.Overall, c.overall) << c.percent << " " << c.quarter;
    EXPECT_EQ(p.Area, 9);
    EXPECT_EQ(p.Day, 4);
  }
  EXPECT_EQ(WindProgressValue(80, -6), -1);
  EXPECT_EQ(WindProgressValue(80, -5), 100);
  EXPECT_EQ(WindProgressValue(80, -3), 95);
}

TEST_F(Services, StatusProducersOnOtherThreadsLeaveTheLatestValue) {
  TMainForm form(settings, Env());
  QThread* worker = QThread::create([&] {
    for (int i = 0; i <= 150; ++i) form.SrtmProgress(i, QString("Tile %1").arg(i));
    form.AirspaceProgress(0, "Airspace");
  });
  worker->start();
  worker->wait();
  delete worker;
  QCoreApplication::sendPostedEvents();
  // Panel 5 shows the SRTM text at its clamped value, then the airspace
  // report of 0 clears the text.
  EXPECT_EQ(form.StatusPanels().Text(5), " ");
  EXPECT_EQ(form.StatusPanels().Gauge(5), 0);
  form.SrtmProgress(250, "Tile");
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(form.StatusPanels().Text(5), "Tile");
  EXPECT_EQ(form.StatusPanels().Gauge(5), 100);

  form.ShowProgress(nullptr, 40, "Loading");
  EXPECT_EQ(form.StatusPanels().Text(4), "Loading");
  EXPECT_EQ(form.StatusPanels().Gauge(3), 40);
  form.Commands().Replay->AniMode = 0;
  form.ShowProgress(nullptr, 70, "Ignored");
  EXPECT_EQ(form.StatusPanels().Text(4), "Loading");
}

TEST(PictureHint, TextFirstPicturesAfterTheTimeoutAndTheWheelNeverCancels) {
  TTestDataRoot root;
  QTemporaryDir dir;
  const QString pic = dir.filePath("p.png");
  QImage(40, 30, QImage::Format_RGB32).save(pic);
  for (const bool withPictures : {true, false}) {
    SCOPED_TRACE(withPictures);
    TManualTimers timers;
    TMyHintWindow hint(nullptr, timers.Factory()(), [] { return 5; });
    hint.ActivateHint(QRect(100, 100, 80, 20), "Waypoint");
    if (withPictures) hint.Pages() << pic << pic;
    timers.Advance(199);
    EXPECT_FALSE(hint.Shown());
    timers.Advance(1);
    EXPECT_TRUE(hint.Shown());
    EXPECT_EQ(hint.Hint(), "Waypoint");
    timers.Advance(1199);
    EXPECT_TRUE(hint.Shown());
    EXPECT_FALSE(hint.PictureMode());
    timers.Advance(1);
    EXPECT_EQ(hint.PictureMode(), withPictures);
    EXPECT_EQ(hint.Shown(), withPictures);
    if (!withPictures) continue;
    // The wheel pages; neither it nor the pointer over the hint cancels it.
    EXPECT_FALSE(hint.IsHintMsg(true, QPoint(0, 0)));
    EXPECT_FALSE(hint.IsHintMsg(false, hint.geometry().center()));
    EXPECT_TRUE(hint.IsHintMsg(false, hint.geometry().bottomRight() + QPoint(5, 5)));
    EXPECT_FALSE(hint.PrevPage());
    EXPECT_TRUE(hint.NextPage());
    EXPECT_FALSE(hint.NextPage());
    EXPECT_EQ(hint.Page(), 1);
    EXPECT_TRUE(hint.PrevPage());
    hint.CancelHint();
    EXPECT_FALSE(hint.Shown());
    EXPECT_TRUE(hint.Pages().isEmpty());
  }
}

TEST(ErrorLog, AnExceptionLeavingAControlIsLoggedAgainstItsPanel) {
  TTestDataRoot root;
  QWidget panel;
  panel.setObjectName("PanelA");
  auto* button = new QPushButton(&panel);
  button->setObjectName("ButtonB");
  QWidget form;
  form.setObjectName("MainForm");
  // The button's handler throws while the event is delivered to it.
  EXPECT_FALSE(GuardedDelivery(button, []() -> bool { throw std::runtime_error("X"); }));
  GuardedDelivery(&form, []() -> bool { throw std::runtime_error("Y"); });
  const QStringList lines = QString::fromUtf8(TTestDataRoot::ReadLog("error.log")).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  const QRegularExpression stamp("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d, ");
  EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(", PanelA.ButtonB: X")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(", 0.MainForm: Y")) << lines[1].toStdString();
  QTimer plain;
  EXPECT_EQ(ExceptionLogLine(&plain, "Z", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
            "05.03.2024 07:08:09, QTimer: Z");
}

TEST(CrashCapture, ACrashingChildLeavesItsStackInTheReport) {
  TTestDataRoot root;
  const QString report = GetLogsDir() + "/error.log";
  EXPECT_EQ(ChooseCrashReportFile(), report);
  EXPECT_EXIT(
      {
        InstallCrashCapture(report);
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const QByteArray text = TTestDataRoot::ReadLog("error.log");
  EXPECT_TRUE(text.contains("Native crash: signal 11")) << text.constData();
  EXPECT_TRUE(text.contains("Call stack:"));
  EXPECT_GE(text.count('\n'), 4);
}

}  // namespace

namespace {

// A helper thread that names itself and waits until released.
class ParkedThread {
 public:
  ParkedThread(const char* name, bool blockSignals) {
    worker = std::thread([this, name, blockSignals] {
      pthread_setname_np(pthread_self(), name);
      if (blockSignals) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
      }
      std::unique_lock<std::mutex> lock(mutex);
      parked = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      // Still alive after the interruption: the lock and the wait came back whole.
      finished = true;
    });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return parked; });
  }
  ~ParkedThread() { Release(); }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }
  bool finished = false;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool parked = false, released = false;
  std::thread worker;
};

// The text under a thread's head line, up to the next head.
QString ThreadSection(const QString& report, const QString& name) {
  const qsizetype at = report.indexOf("\"" + name + "\"");
  if (at < 0) return {};
  const qsizetype start = report.indexOf("\r\n", at) + 2;
  const qsizetype end = report.indexOf("\r\nThread ", start);
  return report.mid(start, end < 0 ? -1 : end - start);
}

TEST(CrashCapture, AFreshReportHoldsEveryThreadsStackAndTheProgramGoesOn) {
  ParkedThread first("probe-one", false), second("probe-two", false), deaf("probe-deaf", true);
  char ownName[16] = {0};
  pthread_getname_np(pthread_self(), ownName, sizeof ownName);
  pthread_setname_np(pthread_self(), "probe-main");
  const QString report = AllThreadsStackReport(200, 5000);
  EXPECT_TRUE(report.startsWith("Thread ")) << report.toStdString();
  EXPECT_TRUE(report.contains("\"probe-main\" (current):\r\n"));
  for (const char* name : {"probe-main", "probe-one", "probe-two"}) {
    const QString section = ThreadSection(report, name);
    EXPECT_GE(section.count("\r\n"), 3) << name << "\n" << report.toStdString();
    EXPECT_FALSE(section.startsWith("no answer")) << name;
  }
  // A thread that blocks the signal is named, not waited for.
  EXPECT_EQ(ThreadSection(report, "probe-deaf"), "no answer\r\n");
  // A second report works as the first did.
  EXPECT_GE(ThreadSection(AllThreadsStackReport(200, 5000), "probe-two").count("\r\n"), 3);
  first.Release();
  second.Release();
  deaf.Release();
  pthread_setname_np(pthread_self(), ownName);
  EXPECT_TRUE(first.finished && second.finished && deaf.finished);
}

TEST(CrashCapture, TheTimeBudgetEndsTheCollection) {
  ParkedThread deafA("probe-deaf-a", true), deafB("probe-deaf-b", true);
  // Each deaf thread takes the whole answer time; the budget runs out after the first.
  const QString report = AllThreadsStackReport(300, 250);
  EXPECT_TRUE(report.contains("not asked\r\n")) << report.toStdString();
  EXPECT_TRUE(report.contains("\"probe-deaf-a\"") && report.contains("\"probe-deaf-b\""));
}

}  // namespace
