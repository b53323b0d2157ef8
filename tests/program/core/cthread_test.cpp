#include "core/cthread.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "binding/string_list.h"
#include "pump_until.h"

namespace {

using TReports = std::vector<std::pair<int64_t, int64_t>>;

TEST(CProgress, ForwardsTheLargestCountsAndPassesStepMarkersOn) {
  const struct {
    const char* what;
    TReports reports;
    TReports forwarded;
  } cases[] = {
      {"total 0 is ignored", {{7, 0}, {1, 4}, {9, 0}}, {{1, 4}}},
      {"never backwards", {{5, 10}, {3, 8}}, {{5, 10}, {5, 10}}},
      {"second phase restarts low", {{90, 100}, {10, 100}, {95, 120}}, {{90, 100}, {90, 100}, {95, 120}}},
      {"step markers as they come", {{5, 10}, {50, -1}, {3, 8}}, {{5, 10}, {50, -1}, {3, 8}}},
      {"large 64-bit values", {{int64_t(1) << 40, int64_t(1) << 41}}, {{int64_t(1) << 40, int64_t(1) << 41}}},
  };
  for (const auto& c : cases) {
    TReports got;
    TCProgress bridge([&got](int64_t done, int64_t total) { got.emplace_back(done, total); }, false);
    for (const auto& [done, total] : c.reports) EXPECT_TRUE(bridge.Progress(done, total)) << c.what;
    EXPECT_EQ(got, c.forwarded) << c.what;
  }
  TCProgress silent({}, true);
  EXPECT_TRUE(silent.Progress(3, 4));
  EXPECT_EQ(silent.LastCount(), 3);
  EXPECT_EQ(silent.LastSize(), 4);
}

TEST(CProgress, SynchronisedReportsRunOnTheMainThreadAndWaitForIt) {
  QThread* main = QThread::currentThread();
  std::atomic<int> onMain{0}, elsewhere{0};
  TCProgress bridge(
      [&](int64_t, int64_t) { (QThread::currentThread() == main ? onMain : elsewhere).fetch_add(1); }, true);
  EXPECT_TRUE(bridge.Progress(1, 2)) << "on the main thread itself: a direct call";
  std::atomic<bool> done{false};
  std::thread worker([&] {
    bridge.Progress(2, 4);
    EXPECT_EQ(onMain.load(), 2) << "the report has run when Progress returns";
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(onMain.load(), 2);
  EXPECT_EQ(elsewhere.load(), 0);

  TCProgress failing([](int64_t, int64_t) { throw std::runtime_error("shown"); }, true);
  std::atomic<bool> raised{false};
  std::thread other([&] {
    try {
      failing.Progress(1, 2);
    } catch (const std::runtime_error&) {
      raised = true;
    }
  });
  EXPECT_TRUE(PumpUntil([&] { return raised.load(); }));
  other.join();
}

TEST(CThread, AnonymousProgressJobReportsOnItsOwnThreadAndFreesItself) {
  EXPECT_EQ(TCThread::AnonProgress(), nullptr) << "the main thread is no TCThread";
  QThread* main = QThread::currentThread();
  std::atomic<bool> reportedOnWorker{false}, sawBridge{false};
  std::atomic<int> registrations{-1}, listSize{0};
  QPointer<TCThread> job = TCThread::CreateAnonymousThreadProgress(
      [&] {
        registrations = TCThread::LiveRegistrations();
        ICProgress* progress = TCThread::AnonProgress();
        sawBridge = progress != nullptr;
        if (progress) progress->Progress(10, 20);
        TCStringList list;  // the library knows this thread
        list.Add(QStringLiteral("x"));
        listSize = list.GetSize();
      },
      [&](int64_t done, int64_t total) {
        reportedOnWorker = QThread::currentThread() != main && done == 10 && total == 20;
      });
  job->start();
  EXPECT_TRUE(PumpUntil([&] { return job.isNull(); })) << "the job frees its thread";
  EXPECT_TRUE(sawBridge);
  EXPECT_TRUE(reportedOnWorker);
  EXPECT_EQ(registrations.load(), 1);
  EXPECT_EQ(listSize.load(), 1);
  EXPECT_EQ(TCThread::LiveRegistrations(), 0);
}

TEST(CThread, AThrowingJobLeavesNoRegistrationBehind) {
  std::atomic<int> during{-1};
  QPointer<TCThread> job = TCThread::CreateAnonymousThread([&] {
    during = TCThread::LiveRegistrations();
    EXPECT_EQ(TCThread::AnonProgress(), nullptr) << "no bridge was asked for";
    throw std::runtime_error("job failed");
  });
  job->start();
  EXPECT_TRUE(PumpUntil([&] { return job.isNull(); }));
  EXPECT_EQ(during.load(), 1);
  EXPECT_EQ(TCThread::LiveRegistrations(), 0);
}

TEST(CThread, JobsStartedFromAWorkerAreFreedToo) {
  std::atomic<bool> ran{false};
  QPointer<TCThread> job;
  std::thread creator([&] {
    TCThread* t = TCThread::CreateAnonymousThread([&] { ran = true; });
    job = t;
    t->start();
  });
  creator.join();
  EXPECT_TRUE(PumpUntil([&] { return ran.load() && job.isNull(); }));
}

class TDedicated final : public TCThread {
 public:
  std::atomic<bool> sawBridge{true};
  std::atomic<int> registrations{-1};

 protected:
  void Execute() override {
    sawBridge = AnonProgress() != nullptr;
    registrations = LiveRegistrations();
  }
};

TEST(CThread, DedicatedThreadsRunTheirOwnBodyUnregistered) {
  TDedicated thread;
  thread.start();
  ASSERT_TRUE(thread.wait(10000));
  EXPECT_FALSE(thread.sawBridge);
  EXPECT_EQ(thread.registrations.load(), 0);
}

TEST(CThread, ClosingFlag) {
  EXPECT_FALSE(ApplicationClosing());
  SetApplicationClosing(true);
  EXPECT_TRUE(ApplicationClosing());
  SetApplicationClosing(false);
}

}  // namespace
