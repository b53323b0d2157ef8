#include "services/request_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "core/applog.h"
#include "log_folder.h"
#include "service_test_util.h"

using namespace cloud;

namespace {

// A clock whose sleeps run a step of the test first.
class SteppingEnv : public service_test::FakeEnv {
 public:
  void SleepMs(uint32_t ms) noexcept override {
    if (onSleep) onSleep();
    FakeEnv::SleepMs(ms);
  }
  std::function<void()> onSleep;
};

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct PoolFixture : ::testing::Test {
  CCS lock;
  CRequestPool pool{lock, "rp2.log", true};
  SteppingEnv env;
  CRPostRequest* held[CRPostRequests::kSlots] = {};
  void SetUp() override { pool.SetEnv(&env); }
  // A holder serves one take and one give-back.
  void TakeAll() {
    for (auto& h : held) {
      h = nullptr;
      ASSERT_TRUE(pool.GetReq(h));
    }
  }
  void GiveBackAll() {
    for (auto& h : held) {
      if (h) CRequestPool::ReleaseReq(h);
      h = nullptr;
    }
  }
};

}  // namespace

TEST_F(PoolFixture, LowerFreeSlotFirstAndTheWaiterTakesTheLowestFreedAtItsNextScan) {
  TestLogFolder log;
  CAppLog::SetLevel(4);
  TakeAll();
  for (int i = 0; i < CRPostRequests::kSlots; ++i) EXPECT_EQ(held[i], pool.Requests().GetAt(i));
  env.onSleep = [&] {
    if (env.sleeps.load() == 0) {
      CRequestPool::ReleaseReq(held[9]);
      CRequestPool::ReleaseReq(held[5]);
    }
  };
  CRPostRequest* waiter = nullptr;
  ASSERT_TRUE(pool.GetReq(waiter));
  EXPECT_EQ(waiter, pool.Requests().GetAt(5));
  EXPECT_EQ(env.sleeps.load(), 1);
  const std::string text = log.Read("rp2.log");
  EXPECT_NE(text.find("RPost::GetReq: slot 0 acquired after 0 ms"), std::string::npos);
  EXPECT_NE(text.find("RPost::GetReq: slot 5 acquired after 1000 ms"), std::string::npos);
  EXPECT_EQ(Count(text, "all slots busy, waiting..."), 1);
  CRequestPool::ReleaseReq(waiter);
  held[5] = held[9] = nullptr;
  GiveBackAll();
}

TEST_F(PoolFixture, AllSlotsBusyGivesUpAfterThirtySecondsLoggingOnceAtLevelFour) {
  for (int level : {3, 4}) {
    TestLogFolder log;
    CAppLog::SetLevel(level);
    TakeAll();
    CRPostRequest* holder = held[0];
    holder->AddRef();  // a holder that already holds a request keeps it on failure
    const int sleepsBefore = env.sleeps.load();
    EXPECT_FALSE(pool.GetReq(holder));
    EXPECT_EQ(holder, held[0]);
    EXPECT_EQ(env.sleeps.load() - sleepsBefore, 30);
    holder->Release();
    const std::string text = log.Read("rp2.log");
    if (level == 4) {
      EXPECT_EQ(Count(text, "RPost::GetReq: all slots busy, waiting..."), 1);
      EXPECT_EQ(Count(text, "RPost::GetReq: TIMEOUT after 30000 ms"), 1);
    } else {
      EXPECT_EQ(text, "");
    }
    GiveBackAll();
  }
}

TEST_F(PoolFixture, ATickWrapNeitherEndsTheWaitEarlyNorMakesItEndless) {
  TakeAll();
  env.tick = 0xFFFFFFFFu - 2500u;
  CRPostRequest* holder = nullptr;
  EXPECT_FALSE(pool.GetReq(holder));
  EXPECT_EQ(env.sleeps.load(), 30);
  EXPECT_EQ(holder, nullptr);
  GiveBackAll();
}

TEST_F(PoolFixture, ARequestHandedOutOutlivesItsSlotAndItsPool) {
  CRPostRequests requests;
  requests.Fill();
  for (int i = 0; i < 4; ++i) requests.Add(new CRPostRequest());
  CRPostRequest* late = requests.GetAt(18);
  late->AddRef();  // handed out
  late->Busy = 1;
  requests.Fill();
  EXPECT_EQ(requests.GetSize(), 16);
  requests.Fill();
  EXPECT_EQ(requests.GetSize(), 16);
  EXPECT_EQ(late->RefCount(), 1);  // only the holder's reference is left
  CRequestPool::ReleaseReq(late);  // frees it (the sanitizer sees any misuse)

  auto* other = new CRequestPool(lock, nullptr, false);
  CRPostRequest* holder = nullptr;
  ASSERT_TRUE(other->GetReq(holder));
  delete other;
  EXPECT_EQ(holder->Busy.load(), 1);
  CRequestPool::ReleaseReq(holder);
}

// A real second thread frees a slot while the waiter sleeps.
TEST_F(PoolFixture, ThreadsWaitForASlotFreedByAnotherThread) {
  TakeAll();
  std::mutex m;
  std::condition_variable cv;
  bool waiting = false, freed = false;
  env.onSleep = [&] {
    std::unique_lock<std::mutex> l(m);
    waiting = true;
    cv.notify_all();
    cv.wait_for(l, std::chrono::seconds(10), [&] { return freed; });
  };
  CRPostRequest* got = nullptr;
  bool ok = false;
  std::thread waiter([&] { ok = pool.GetReq(got); });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, std::chrono::seconds(10), [&] { return waiting; });
  }
  std::thread freer([&] {
    CRequestPool::ReleaseReq(held[3]);
    std::lock_guard<std::mutex> l(m);
    freed = true;
    cv.notify_all();
  });
  freer.join();
  waiter.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(got, pool.Requests().GetAt(3));
  CRequestPool::ReleaseReq(got);
  held[3] = nullptr;
  GiveBackAll();
}
