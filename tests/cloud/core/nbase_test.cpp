#include "core/nbase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "core/applog.h"
#include "core/threads.h"
#include "log_folder.h"

using namespace cloud;

namespace {

struct Tracked : CNBase {
  explicit Tracked(int* destroyed) : FDestroyed(destroyed) {}
  ~Tracked() override { ++*FDestroyed; }
  void Hit(intptr_t a, intptr_t b) { FSum += a + b; }
  int* FDestroyed;
  intptr_t FSum = 0;
};

}  // namespace

TEST(CNBase, CountsAndDestroysAtZero) {
  int destroyed = 0;
  auto* o = new Tracked(&destroyed);
  EXPECT_EQ(o->AddRef(), 2);
  EXPECT_EQ(o->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(o->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(CNBase, QueryInterfaceSupportsNothing) {
  int destroyed = 0;
  auto* o = new Tracked(&destroyed);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(o->QueryInterface(nullptr, nullptr), 1);
  EXPECT_EQ(o->QueryInterface(nullptr, &out), 2);
  EXPECT_EQ(out, nullptr);
  o->Release();
}

// One sequence of lock operations on one object; every step states its result.
TEST(CNBase, LockTable) {
  struct Step {
    char op;  // 'L' TryLock, 'U' Unlock
    uint8_t type;
    int32_t index;
    int16_t expect;  // TryLock result
  };
  const Step steps[] = {
      // seven nested shared locks of one slot, the eighth refused
      {'L', 1, 4, 1}, {'L', 1, 4, 1}, {'L', 1, 4, 1}, {'L', 1, 4, 1},
      {'L', 1, 4, 1}, {'L', 1, 4, 1}, {'L', 1, 4, 1}, {'L', 1, 4, 0},
      {'U', 1, 4, 0}, {'L', 1, 4, 1},  // one released: granted again
      {'L', 2, 3, 0},                  // another slot holds shared: exclusive refused
      {'L', 1, 3, 1},                  // shared beside shared: fine
      {'L', 2, 4, 0},                  // slot 3 holds shared now
      {'U', 1, 3, 0},
      {'L', 2, 4, 1},                  // only its own shared locks: exclusive granted
      {'U', 1, 4, 0},
      {'L', 1, 4, 1},                  // exclusive holder may add shared
      {'L', 1, 5, 0},                  // others are kept out
      {'L', 3, 0, 0},                  // unknown type
      {'U', 3, 0, 0},                  // changes nothing
      {'L', 1, 12, 0},                 // slot 4 holds the exclusive lock
  };
  int destroyed = 0;
  auto* o = new Tracked(&destroyed);
  int n = 0;
  for (const Step& s : steps) {
    ++n;
    if (s.op == 'L') {
      EXPECT_EQ(o->TryLock(s.type, s.index), s.expect) << "step " << n;
    } else {
      o->Unlock(s.type, s.index);
    }
  }
  o->Release();
}

TEST(CNBase, UnregisteredThreadsUseSlotZeroUntilATableExists) {
  int destroyed = 0;
  auto* o = new Tracked(&destroyed);
  ASSERT_EQ(ThreadTableSize(), 0);
  EXPECT_EQ(GetCurrentThreadIndex(), 0);
  EXPECT_EQ(o->TryLock(2, -1), 1);  // slot 0
  o->Unlock(2, -1);
  o->Release();
}

// Registered host threads get slots of 10 and above; the lock must still
// count them, or every program thread would be refused.
TEST(CNBase, RegisteredHostThreadsCanLock) {
  int destroyed = 0;
  auto* o = new Tracked(&destroyed);
  {
    CHostThrd self;
    EXPECT_EQ(GetCurrentThreadIndex(), 10);
    EXPECT_EQ(o->TryLock(2, -1), 1);
    // Another registered thread is kept out while this one holds it.
    std::thread([&] {
      CHostThrd other;
      EXPECT_EQ(GetCurrentThreadIndex(), 11);
      EXPECT_EQ(o->TryLock(1, -1), 0);
      EXPECT_EQ(o->TryLock(2, -1), 0);
    }).join();
    // An unregistered thread gets no slot while the table exists.
    std::thread([&] { EXPECT_EQ(o->TryLock(1, -1), 0); }).join();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(o->TryLock(2, -1), 1);
    EXPECT_EQ(o->TryLock(2, -1), 0);  // nesting depth 7 holds for high slots too
    for (int i = 0; i < 7; ++i) o->Unlock(2, -1);
    std::thread([&] {
      CHostThrd other;
      EXPECT_EQ(o->TryLock(2, -1), 1);
      o->Unlock(2, -1);
    }).join();
  }
  EXPECT_EQ(ThreadTableSize(), 0);
  o->Release();
}

TEST(CDelegate, SkipsDisposedTargetAndCallsPlainFunction) {
  int destroyed = 0;
  auto* target = new Tracked(&destroyed);
  CDelegate* d = CDelegate::Bind<Tracked, &Tracked::Hit>(target);
  EXPECT_EQ(target->RefCount(), 2);  // the delegate holds a reference
  d->Invoke(2, 3);
  EXPECT_EQ(target->FSum, 5);
  target->MarkDisposed();
  EXPECT_EQ(target->IsDisposed(), 1);
  d->Invoke(2, 3);
  EXPECT_EQ(target->FSum, 5);
  d->Release();
  EXPECT_EQ(target->Release(), 0);

  static intptr_t plainSum = 0;
  auto* plain = new CDelegate([](intptr_t a, intptr_t b) { plainSum = a * b; });
  plain->Invoke(6, 7);
  EXPECT_EQ(plainSum, 42);
  plain->Release();
}

TEST(CCS, RecursiveForItsOwner) {
  CCS cs;
  {
    CCSLock a(&cs);
    CCSLock b(&cs);  // same thread: no deadlock
    EXPECT_EQ(cs.FOwner, CurrentThreadId());
  }
  CCSLock none(nullptr);  // a null section is a no-op
}

TEST(CCS, DeadOwnerIsRepairedOnceAndLogged) {
  TestLogFolder logs;
  CCS cs;
  // A thread takes the section and ends without leaving it.
  std::thread([&] { cs.Enter(); }).join();
  {
    CCSLock lock(&cs);  // would block forever without the repair
  }
  {
    CCSLock again(&cs);  // repaired once: no second line
  }
  const std::string log = logs.Read("orphan.log");
  EXPECT_NE(log.find("CCS::Enter: orphaned CS reset (dead owner thread)\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("orphaned", log.find("orphaned") + 1), std::string::npos) << log;
}
