// Calls handed from workers to the main thread: order, waiting, failures and
// a queue that goes away with calls still waiting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/call_queue.h"
#include "pump_until.h"

TEST(CallQueue, CallsFromWorkersRunOnTheMainThreadInOrder) {
  TCallQueue queue;
  std::vector<int> seen;  // touched on the main thread only
  std::atomic<bool> wrongThread{false};
  QThread* const main = QThread::currentThread();
  std::thread worker([&] {
    for (int i = 0; i < 500; ++i)
      queue.Post([&, i] {
        if (QThread::currentThread() != main) wrongThread = true;
        seen.push_back(i);
      });
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 500; }));
  EXPECT_FALSE(wrongThread.load());
  for (int i = 0; i < 500; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(CallQueue, PostAndWaitRunsTheCallAndBringsBackItsFailure) {
  TCallQueue queue;
  int value = 0;  // written on the main thread, read by the worker after the wait
  std::atomic<int> outcome{0};
  std::thread worker([&] {
    const bool ran = queue.PostAndWait([&] { value = 42; });
    int seenValue = ran ? value : -1;
    try {
      queue.PostAndWait([] { throw std::runtime_error("no"); });
    } catch (const std::runtime_error&) {
      seenValue += 1000;
    }
    outcome = seenValue;
  });
  ASSERT_TRUE(PumpUntil([&] { return outcome.load() != 0; }));
  worker.join();
  EXPECT_EQ(outcome.load(), 1042);

  // On the queue's own thread the call runs at once.
  bool ranHere = false;
  EXPECT_TRUE(queue.PostAndWait([&] { ranHere = true; }));
  EXPECT_TRUE(ranHere);
}

TEST(CallQueue, AQueueThatGoesAwayDropsItsCallsAndReleasesWaiters) {
  auto* queue = new TCallQueue();
  bool ran = false;
  queue->Post([&] { ran = true; });
  std::atomic<int> waited{0};  // 1 ran, 2 dropped
  std::thread worker([&] { waited = queue->PostAndWait([] {}) ? 1 : 2; });
  ASSERT_TRUE(WaitUntil([&] { return queue->Pending() == 2; }));
  delete queue;  // before the main loop ever ran
  worker.join();
  EXPECT_EQ(waited.load(), 2);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(CallQueue, TheMainThreadQueueLivesOnTheApplicationThread) {
  TCallQueue* fromWorker = nullptr;
  std::thread worker([&] { fromWorker = MainThreadCalls(); });
  worker.join();
  ASSERT_NE(fromWorker, nullptr);
  EXPECT_EQ(fromWorker, MainThreadCalls());
  EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
}
