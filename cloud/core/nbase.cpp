/*
 * Implements the counted base with its non-blocking per-slot lock counts, the recursive robust
 * critical section with its scoped lock, and delegate calls. TryLock, Unlock and MarkDisposed
 * change an object's lock words only while holding the one process-wide object lock section, so
 * the holds of all objects are serialised by a single mutex. IsDisposed reads its bit atomically
 * without that section.
 */
#include "core/nbase.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "core/applog.h"
#include "core/threads.h"

namespace cloud {

namespace {

// Bit 31 sits outside the counter mask, so adding or removing holds never touches the disposed
// flag.
constexpr uint32_t kDisposedBit = 0x80000000u;
constexpr uint32_t kCounterMask = 0x3FFFFFFFu;  // ten 3-bit counters
// Seven is the largest value a 3-bit field holds. TryLock refuses deeper nesting so that a count
// cannot carry into the next slot.
constexpr uint8_t kMaxDepth = 7;

// Slot i occupies bits 3i..3i+2. For example, slot 2 in the word 0x1C0 gives 7.
inline uint8_t LowCount(uint32_t word, int32_t i) { return (word >> (3 * i)) & 7u; }

}  // namespace

struct CNBase::HighSlots {
  std::vector<HighSlot> slots;
};

uint32_t CurrentThreadId() noexcept { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

CCS& GetObjectLockCS() noexcept {
  static CCS* cs = new CCS();  // never destroyed: objects may be unlocked during exit
  return *cs;
}

// ---- CNBase ----

CNBase::~CNBase() { delete FHigh; }

int32_t CNBase::AddRef() noexcept { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t CNBase::Release() noexcept {
  const int32_t n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

// The caller's own slot is masked out, so a thread may nest its own holds. A shared request is
// blocked only by other threads' exclusive holds. An exclusive request is blocked by any other
// thread's hold. For index 10 or above, own is 0, so every low slot counts as another thread.
bool CNBase::OthersHold(int32_t index, bool exclusiveOnly) const noexcept {
  uint32_t own = index < 10 ? (7u << (3 * index)) : 0u;
  uint32_t others = FExclusiveWord & kCounterMask & ~own;
  if (!exclusiveOnly) others |= FSharedWord & kCounterMask & ~own;
  if (others) return true;
  if (FHigh) {
    for (const HighSlot& h : FHigh->slots) {
      if (h.index == index) continue;
      if (h.exclusive || (!exclusiveOnly && h.shared)) return true;
    }
  }
  return false;
}

// Does a linear search of the side table. With create false it never allocates. A failed
// allocation returns null, which TryLock treats as a refusal.
uint8_t* CNBase::CounterFor(int32_t index, uint8_t type, bool create) noexcept {
  if (!FHigh) {
    if (!create) return nullptr;
    FHigh = new (std::nothrow) HighSlots();
    if (!FHigh) return nullptr;
  }
  for (HighSlot& h : FHigh->slots) {
    if (h.index == index) return type == 1 ? &h.shared : &h.exclusive;
  }
  if (!create) return nullptr;
  try {
    FHigh->slots.push_back(HighSlot{index, 0, 0});
  } catch (...) {
    return nullptr;
  }
  HighSlot& h = FHigh->slots.back();
  return type == 1 ? &h.shared : &h.exclusive;
}

// Returns 1 when the hold was taken and 0 when refused. A caller without a thread slot, or with a
// type other than 1 or 2, is always refused.
int16_t CNBase::TryLock(uint8_t type, int32_t index) noexcept {
  if (index < 0) index = GetCurrentThreadIndex();
  if (index < 0) return 0;
  if (type != 1 && type != 2) return 0;
  CCSLock lock(&GetObjectLockCS());
  if (OthersHold(index, type == 1)) return 0;
  if (index < 10) {
    uint32_t& word = type == 1 ? FSharedWord : FExclusiveWord;
    if (LowCount(word, index) >= kMaxDepth) return 0;
    word += 1u << (3 * index);
    return 1;
  }
  uint8_t* counter = CounterFor(index, type, true);
  if (!counter || *counter >= kMaxDepth) return 0;
  ++*counter;
  return 1;
}

void CNBase::Unlock(uint8_t type, int32_t index) noexcept {
  if (index < 0) index = GetCurrentThreadIndex();
  if (index < 0 || (type != 1 && type != 2)) return;
  CCSLock lock(&GetObjectLockCS());
  if (index < 10) {
    uint32_t& word = type == 1 ? FSharedWord : FExclusiveWord;
    // An unlock with a zero count is ignored rather than borrowing from the neighbouring slot.
    if (LowCount(word, index) > 0) word -= 1u << (3 * index);
    return;
  }
  uint8_t* counter = CounterFor(index, type, false);
  if (counter && *counter > 0) --*counter;
}

void CNBase::MarkDisposed() noexcept {
  CCSLock lock(&GetObjectLockCS());
  // The section keeps this update from interleaving with the plain read-modify-write in TryLock.
  __atomic_or_fetch(&FSharedWord, kDisposedBit, __ATOMIC_RELEASE);
}

int32_t CNBase::IsDisposed() const noexcept {
  return (__atomic_load_n(&FSharedWord, __ATOMIC_ACQUIRE) & kDisposedBit) ? 1 : 0;
}

int32_t CNBase::QueryInterface(const void*, void** out) noexcept {
  if (!out) return 1;
  *out = nullptr;
  // Always reports no interface and clears out.
  return 2;
}

// ---- CCS ----

CCS::CCS() noexcept {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A recursive mutex lets nested CCSLocks on one thread re-enter. A robust one makes lock report
  // EOWNERDEAD instead of hanging.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  // If init fails, FInitialized stays 0 and Enter and Leave do nothing.
  if (pthread_mutex_init(&FMutex, &attr) == 0) FInitialized = 1;
  pthread_mutexattr_destroy(&attr);
}

CCS::~CCS() {
  if (FInitialized) {
    pthread_mutex_destroy(&FMutex);
    FInitialized = 0;
  }
}

void CCS::Enter() noexcept {
  if (!FInitialized) return;
  const int rc = pthread_mutex_lock(&FMutex);
  if (rc == EOWNERDEAD) {
    // The previous holder ended without leaving: take the section over.
    pthread_mutex_consistent(&FMutex);
    FOwner = 0;
    LogOrphan("CCS::Enter: orphaned CS reset (dead owner thread)");
  }
}

void CCS::Leave() noexcept {
  if (FInitialized) pthread_mutex_unlock(&FMutex);
}

CCSLock::CCSLock(CCS* cs) noexcept : FCS(cs) {
  if (FCS) {
    FCS->Enter();
    FCS->FOwner = CurrentThreadId();
  }
}

CCSLock::~CCSLock() {
  if (FCS) {
    // Nested locks on one thread clear FOwner when the inner one ends, while the outer one still
    // holds the section.
    FCS->FOwner = 0;
    FCS->Leave();
  }
}

// ---- CDelegate ----

CDelegate::CDelegate(CNBase* target, TargetFn fn) noexcept : FTarget(target), FTargetFn(fn) {
  // The delegate keeps its target alive until the delegate itself is destroyed.
  if (FTarget) FTarget->AddRef();
}

CDelegate::~CDelegate() {
  if (FTarget) FTarget->Release();
}

void CDelegate::Invoke(intptr_t first, intptr_t second) {
  if (FTarget) {
    if (FTargetFn && !FTarget->IsDisposed()) FTargetFn(FTarget, first, second);
    return;
  }
  // The plain function runs only when no target is bound.
  if (FPlain) FPlain(first, second);
}

}  // namespace cloud
