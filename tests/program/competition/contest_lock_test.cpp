// The class lock between the main thread and a publishing thread: while the
// publisher holds it the flight search's try fails; the cancel flag set on
// the main thread reaches the publisher. Ordered by handshakes only.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "competition/contest.h"

namespace {

TEST(ContestLock, APublishHoldsTheClassAndSeesTheCancel) {
  TContest contest;
  std::promise<void> locked, cancelSeen;
  std::promise<void> mayCancel;
  std::thread publisher([&] {
    QMutexLocker hold(&contest.Lock);
    locked.set_value();
    mayCancel.get_future().wait();
    while (!contest.PublishCancelled.load()) std::this_thread::yield();
    cancelSeen.set_value();
  });
  locked.get_future().wait();
  EXPECT_FALSE(contest.Lock.tryLock()) << "the automatic search gives up";
  contest.PublishCancelled = true;
  mayCancel.set_value();
  cancelSeen.get_future().wait();
  publisher.join();
  ASSERT_TRUE(contest.Lock.tryLock());
  EXPECT_TRUE(contest.Lock.tryLock()) << "the main thread may enter again (window and publish job)";
  contest.Lock.unlock();
  contest.Lock.unlock();
}

}  // namespace
