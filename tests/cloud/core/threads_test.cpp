#include "core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <condition_variable>
#include <thread>

#include "wait_until.h"

using namespace cloud;
using namespace std::chrono_literals;

namespace {

// A thread that runs steps on request, so several threads can hold
// registrations at once in a known order.
class Worker {
 public:
  Worker() : FThread([this] { Loop(); }) {}
  ~Worker() {
    Do([this] {
      FQuit = true;
      return 0;
    });
    FThread.join();
  }
  template <class F>
  auto Do(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(f);
    auto result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FJob = [&task] { task(); };
    }
    FCv.notify_all();
    return result.get();
  }

 private:
  void Loop() {
    while (!FQuit) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FCv.wait(lock, [this] { return static_cast<bool>(FJob); });
        job = std::move(FJob);
        FJob = nullptr;
      }
      job();
    }
  }
  std::mutex FMutex;
  std::condition_variable FCv;
  std::function<void()> FJob;
  bool FQuit = false;
  std::thread FThread;
};

}  // namespace

TEST(ThreadTable, HostThreadsGetSlotsFromTenAndReuseThem) {
  ASSERT_EQ(ThreadTableSize(), 0);
  Worker a, b, c;
  CHostThrd* ha = a.Do([] { return new CHostThrd(); });
  EXPECT_EQ(a.Do([] { return GetCurrentThreadIndex(); }), 10);
  EXPECT_EQ(ThreadTableSize(), 11);
  CHostThrd* hb = b.Do([] { return new CHostThrd(); });
  EXPECT_EQ(b.Do([] { return GetCurrentThreadIndex(); }), 11);
  EXPECT_EQ(ThreadTableSize(), 12);
  EXPECT_EQ(GetCurrentThreadIndex(), -1);  // this thread is not registered
  a.Do([ha] { delete ha; return 0; });
  CHostThrd* hc = c.Do([] { return new CHostThrd(); });
  EXPECT_EQ(c.Do([] { return GetCurrentThreadIndex(); }), 10);
  b.Do([hb] { delete hb; return 0; });
  EXPECT_EQ(ThreadTableSize(), 12);  // the table does not shrink
  c.Do([hc] { delete hc; return 0; });
  // The last unregistration deletes the table: every thread answers 0 again.
  EXPECT_EQ(ThreadTableSize(), 0);
  EXPECT_EQ(GetCurrentThreadIndex(), 0);
  EXPECT_EQ(a.Do([] { return GetCurrentThreadIndex(); }), 0);
}

TEST(ThreadTable, TwoRegistrationsOnOneThreadShareASlot) {
  Worker w;
  w.Do([] {
    auto* first = new CHostThrd();
    auto* second = new CHostThrd();  // same name: the first's slot, nothing stored
    EXPECT_EQ(GetCurrentThreadIndex(), 10);
    EXPECT_EQ(RegisterThread(second, -1), 10);
    EXPECT_EQ(RegisterThread(second, 12), -1);  // registered elsewhere already
    delete second;                               // clears the shared slot
    EXPECT_EQ(ThreadTableSize(), 0);
    EXPECT_EQ(UnregisterThread(first), -1);
    delete first;
    return 0;
  });
  EXPECT_EQ(ThreadTableSize(), 0);
}

TEST(ThreadTable, AskedSlotReplacesItsEntry) {
  CThrd one("one"), two("two");
  EXPECT_EQ(RegisterThread(nullptr, 3), -1);
  EXPECT_EQ(RegisterThread(&one, 3), 3);
  EXPECT_EQ(ThreadTableSize(), 4);
  EXPECT_EQ(RegisterThread(&two, 3), 3);  // replaces "one"
  EXPECT_EQ(RegisterThread(&one, -1), 10);
  EXPECT_EQ(UnregisterThread(&two), 3);  // both have thread id 0: the first match goes
  EXPECT_EQ(UnregisterThread(&one), 10);
  EXPECT_EQ(ThreadTableSize(), 0);
}

namespace {

std::atomic<int> g_plainCalls{0};
void PlainCall(intptr_t a, intptr_t b) { g_plainCalls += static_cast<int>(a + b); }

class Counter : public CNBase {
 public:
  void Hit(intptr_t a, intptr_t) { hits += static_cast<int>(a); }
  std::atomic<int> hits{0};
};

class Stepper : public CThrd {
 public:
  explicit Stepper(const char* name) : CThrd(name) {}
  ~Stepper() override { Stop(); }
  void Run() override {
    slotSeen = GetCurrentThreadIndex();
    if (++steps == 3) throw 42;  // swallowed by the loop
  }
  std::atomic<int> steps{0};
  std::atomic<int> slotSeen{-99};
};

}  // namespace

TEST(LibraryThread, RunsStepsAndPostedCallsUntilStopped) {
  g_plainCalls = 0;
  auto* t = new Stepper("stepper");
  t->Stop();  // never started: returns at once
  EXPECT_FALSE(t->IsRunning());
  auto* counter = new Counter();
  CDelegate* toCounter = CDelegate::Bind<Counter, &Counter::Hit>(counter);
  CDelegate* plain = new CDelegate(&PlainCall);
  auto* call1 = new CPostedCall(toCounter, 5, 0);
  auto* call2 = new CPostedCall(plain, 2, 3);
  call1->AddRef();  // keep one to look at its done flag
  t->GetPump()->Post(kPumpCall, call1);
  t->GetPump()->Post(kPumpCall, call2);
  EXPECT_TRUE(t->GetPump()->IsQueued(toCounter));
  ASSERT_NE(t->Start(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return t->steps.load() >= 5; }));
  EXPECT_EQ(t->slotSeen.load(), 10);  // the loop registered itself
  EXPECT_EQ(t->Slot(), 10);
  EXPECT_TRUE(call1->IsDone());
  EXPECT_EQ(counter->hits.load(), 5);
  EXPECT_EQ(g_plainCalls.load(), 5);
  EXPECT_FALSE(t->GetPump()->IsQueued(toCounter));
  EXPECT_EQ(RunningThreadCount(), 1);
  t->Stop();
  EXPECT_TRUE(t->IsStopped());
  EXPECT_EQ(ThreadTableSize(), 0);  // unregistered at the end of the loop
  EXPECT_EQ(RunningThreadCount(), 0);
  // A restart runs again.
  const int before = t->steps.load();
  ASSERT_NE(t->Start(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return t->steps.load() > before; }));
  call1->Release();
  toCounter->Release();
  plain->Release();
  counter->Release();
  t->Release();  // the destructor stops and joins
  EXPECT_EQ(RunningThreadCount(), 0);
}

TEST(LibraryThread, CallToDisposedTargetIsDroppedButMarkedDone) {
  auto* t = new CThrd("disposed-target");
  auto* counter = new Counter();
  CDelegate* d = CDelegate::Bind<Counter, &Counter::Hit>(counter);
  counter->MarkDisposed();
  auto* call = new CPostedCall(d, 1, 0);
  call->AddRef();
  t->GetPump()->Post(kPumpCall, call);
  // A node of another kind is taken and dropped without running.
  t->GetPump()->Post(7, new CPostedCall(d, 100, 0));
  t->Start();
  ASSERT_TRUE(WaitUntil([&] { return call->IsDone(); }));
  EXPECT_EQ(counter->hits.load(), 0);
  EXPECT_EQ(call->RefCount(), 1);  // the queue released its reference
  t->Stop();
  call->Release();
  d->Release();
  counter->Release();
  t->Release();
}

TEST(LibraryThread, LoopWithARefusedRegistrationStopsAtOnce) {
  CThrd holder("taken");
  ASSERT_EQ(RegisterThread(&holder, 4), 4);
  auto* t = new Stepper("taken");
  t->SetSlot(6);  // the name is registered under 4
  t->Start();
  t->Stop();
  EXPECT_EQ(t->steps.load(), 0);
  EXPECT_TRUE(t->IsStopped());
  EXPECT_EQ(UnregisterThread(&holder), 4);
  t->Release();
}

TEST(LibraryThread, ReleaseAtEndAndStopAll) {
  auto* t = new Stepper("self-release");
  t->SetReleaseAtEnd(true);
  t->AddRef();  // ours, besides the one the thread releases
  t->Start();
  ASSERT_TRUE(WaitUntil([&] { return t->steps.load() > 0; }));
  EXPECT_EQ(StopAllThreads(2000), 0);
  EXPECT_EQ(t->RefCount(), 1);
  EXPECT_TRUE(t->IsStopped());
  t->Release();

  // The thread may release the last reference itself.
  auto* solo = new Stepper("solo");
  solo->SetReleaseAtEnd(true);
  solo->Start();
  EXPECT_EQ(StopAllThreads(2000), 0);
  EXPECT_EQ(ThreadTableSize(), 0);
}
