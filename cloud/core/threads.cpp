#include "core/threads.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace cloud {

namespace {

CCS& ThreadTableLock() {
  static CCS* cs = new CCS();  // outlives every thread that may still unregister at exit
  return *cs;
}

// nullptr while no thread is registered.
std::vector<CThrd*>* g_table = nullptr;

std::vector<CThrd*>& GetThreadTable() {
  if (!g_table) g_table = new std::vector<CThrd*>();
  return *g_table;
}

// Library threads started and not yet joined or detached. An object leaves
// the list (under its lock) before it is freed, so entries are always alive.
struct StartedThreads {
  CCS lock;
  std::vector<CThrd*> list;
};

StartedThreads& Started() {
  static StartedThreads* s = new StartedThreads();  // used during exit
  return *s;
}

std::atomic<int32_t> g_runningLoops{0};

void SleepMs(int32_t ms) noexcept {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

// Takes the started thread's handle out of the list; false when another
// caller took it already.
bool TakeHandle(CThrd* thread) noexcept {
  StartedThreads& s = Started();
  CCSLock lock(&s.lock);
  auto it = std::find(s.list.begin(), s.list.end(), thread);
  if (it == s.list.end()) return false;
  s.list.erase(it);
  return true;
}

}  // namespace

// ---- CPostedCall ----

CPostedCall::CPostedCall(CDelegate* delegate, intptr_t first, intptr_t second) noexcept
    : FDelegate(delegate), FFirst(first), FSecond(second) {
  if (FDelegate) FDelegate->AddRef();
}

CPostedCall::~CPostedCall() {
  if (FDelegate) FDelegate->Release();
}

// ---- CMessagePump ----

CMessagePump::~CMessagePump() {
  for (Node* n = FHead; n;) {
    Node* next = n->next;
    if (n->call) n->call->Release();
    delete n;
    n = next;
  }
}

int32_t CMessagePump::Post(int32_t kind, CPostedCall* call) {
  Node* node = new Node{kind, call, nullptr};
  CCSLock lock(&FLock);
  if (FTail) {
    FTail->next = node;
  } else {
    FHead = node;
  }
  FTail = node;
  return 1;
}

bool CMessagePump::Pop(int32_t& kind, CPostedCall*& call) {
  Node* node = nullptr;
  {
    CCSLock lock(&FLock);
    node = FHead;
    if (!node) return false;
    FHead = node->next;
    if (!FHead) FTail = nullptr;
  }
  kind = node->kind;
  call = node->call;
  delete node;
  return true;
}

int16_t CMessagePump::IsQueued(const CDelegate* delegate) {
  if (!delegate) return 0;
  CCSLock lock(&FLock);
  for (Node* n = FHead; n; n = n->next) {
    if (n->kind != kPumpCall || !n->call || !n->call->Delegate()) continue;
    const CDelegate* d = n->call->Delegate();
    if (d->Target() == delegate->Target() && d->Function() == delegate->Function() && d->Plain() == delegate->Plain())
      return 1;
  }
  return 0;
}

// ---- CThrd ----

CThrd::CThrd(const char* name) : FName(name ? name : ""), FPump(new CMessagePump()) {}

CThrd::~CThrd() {
  Stop();
  MarkDisposed();
  FPump->Release();
}

void CThrd::MarkDisposed() noexcept {
  Stop();
  CNBase::MarkDisposed();
}

bool CThrd::IsStopped() const noexcept { return FStop.load() != 0 && FRunning.load() == 0; }

uintptr_t CThrd::Start() noexcept {
  if (FRunning.load() || FHasHandle) Stop();
  // The flags are set here, not by the new thread, so that a Stop right
  // after Start waits for the loop instead of racing its first pass.
  FStop.store(0);
  FRunning.store(1);
  g_runningLoops.fetch_add(1);
  StartedThreads& s = Started();
  CCSLock lock(&s.lock);  // the new thread waits for this before its loop
  pthread_t handle{};
  if (pthread_create(&handle, nullptr, &CThrd::ThreadMain, this) != 0) {
    FRunning.store(0);
    g_runningLoops.fetch_sub(1);
    return 0;
  }
  FHandle = handle;
  FHasHandle = true;
  s.list.push_back(this);
  return static_cast<uintptr_t>(handle);
}

void CThrd::Stop(int32_t) noexcept {
  FStop.store(1);
  bool own = false;
  {
    StartedThreads& s = Started();
    CCSLock lock(&s.lock);
    own = FHasHandle && pthread_equal(FHandle, pthread_self());
  }
  if (own) {
    // Called from the loop itself (a work step, or the release at its end):
    // the loop ends after this pass; a finished thread detaches.
    if (!FRunning.load() && TakeHandle(this)) {
      FHasHandle = false;
      pthread_detach(FHandle);
    }
    return;
  }
  while (FRunning.load(std::memory_order_acquire)) SleepMs(10);
  if (TakeHandle(this)) {
    FHasHandle = false;
    pthread_join(FHandle, nullptr);
  }
}

void* CThrd::ThreadMain(void* self) noexcept {
  auto* thread = static_cast<CThrd*>(self);
  if (!thread) return reinterpret_cast<void*>(intptr_t{-1});
  {
    // Start records the handle under this lock; wait until it has.
    CCSLock lock(&Started().lock);
  }
  try {
    const int32_t result = thread->WorkLoop();
    if (thread->FReleaseAtEnd.load()) thread->Release();
    return reinterpret_cast<void*>(intptr_t{result});
  } catch (...) {
    // A fault that escaped the loop leaves the library in an unknown state.
    std::_Exit(-5);
  }
}

void CThrd::RunNode(int32_t kind, CPostedCall* call) {
  if (!call) return;
  if (kind == kPumpCall) {
    // Invoke skips a target that is marked disposed.
    if (CDelegate* d = call->Delegate()) d->Invoke(call->First(), call->Second());
    call->SetDone();
  }
  call->Release();
}

int32_t CThrd::WorkLoop() {
  FThreadId = CurrentThreadId();
  FSlot = RegisterThread(this, FSlot);
  if (FSlot < 0) FStop.store(1);
  while (!FStop.load(std::memory_order_acquire)) {
    int32_t kind = 0;
    CPostedCall* call = nullptr;
    while (FPump->Pop(kind, call)) RunNode(kind, call);
    try {
      Run();
    } catch (...) {
    }
    SleepMs(10);
  }
  UnregisterThread(this);
  g_runningLoops.fetch_sub(1);
  FRunning.store(0, std::memory_order_release);
  return 0;
}

int32_t StopAllThreads(int32_t timeoutMs) noexcept {
  StartedThreads& s = Started();
  {
    CCSLock lock(&s.lock);
    for (CThrd* t : s.list) t->FStop.store(1);
  }
  for (int32_t waited = 0; g_runningLoops.load() > 0 && waited < timeoutMs; waited += 10) SleepMs(10);
  std::vector<pthread_t> ended;
  {
    CCSLock lock(&s.lock);
    for (auto it = s.list.begin(); it != s.list.end();) {
      CThrd* t = *it;
      if (t->FRunning.load() || pthread_equal(t->FHandle, pthread_self())) {
        ++it;
        continue;
      }
      ended.push_back(t->FHandle);
      t->FHasHandle = false;
      it = s.list.erase(it);
    }
  }
  for (pthread_t h : ended) pthread_join(h, nullptr);
  return g_runningLoops.load();
}

int32_t RunningThreadCount() noexcept { return g_runningLoops.load(); }

// ---- CHostThrd ----

CHostThrd::CHostThrd() : CThrd(std::to_string(static_cast<int32_t>(CurrentThreadId())).c_str()) {
  FThreadId = CurrentThreadId();
  RegisterThread(this, -1);
}

CHostThrd::~CHostThrd() { UnregisterThread(this); }

// ---- thread table ----

int32_t RegisterThread(CThrd* thread, int32_t asked) noexcept {
  if (!thread) return -1;
  CCSLock lock(&ThreadTableLock());
  auto& table = GetThreadTable();
  for (size_t s = 0; s < table.size(); ++s) {
    if (table[s] && table[s]->Name() == thread->Name()) {
      const auto slot = static_cast<int32_t>(s);
      return (asked < 0 || asked == slot) ? slot : -1;
    }
  }
  if (asked < 0) {
    if (table.size() <= 10) {
      table.resize(11, nullptr);
      table[10] = thread;
      return 10;
    }
    for (size_t s = 10; s < table.size(); ++s) {
      if (!table[s]) {
        table[s] = thread;
        return static_cast<int32_t>(s);
      }
    }
    table.push_back(thread);
    return static_cast<int32_t>(table.size() - 1);
  }
  if (table.size() <= static_cast<size_t>(asked)) table.resize(static_cast<size_t>(asked) + 1, nullptr);
  table[static_cast<size_t>(asked)] = thread;
  return asked;
}

int32_t UnregisterThread(CThrd* thread) noexcept {
  CCSLock lock(&ThreadTableLock());
  if (!g_table || !thread) return -1;
  int32_t cleared = -1;
  for (size_t s = 0; s < g_table->size(); ++s) {
    if ((*g_table)[s] && (*g_table)[s]->ThreadId() == thread->ThreadId()) {
      (*g_table)[s] = nullptr;
      cleared = static_cast<int32_t>(s);
      break;
    }
  }
  bool empty = true;
  for (CThrd* t : *g_table) empty = empty && !t;
  if (empty) {
    delete g_table;
    g_table = nullptr;
  }
  return cleared;
}

int32_t GetCurrentThreadIndex() noexcept {
  CCSLock lock(&ThreadTableLock());
  if (!g_table) return 0;
  const uint32_t me = CurrentThreadId();
  for (size_t s = 0; s < g_table->size(); ++s) {
    if ((*g_table)[s] && (*g_table)[s]->ThreadId() == me) return static_cast<int32_t>(s);
  }
  return -1;
}

int32_t ThreadTableSize() noexcept {
  CCSLock lock(&ThreadTableLock());
  return g_table ? static_cast<int32_t>(g_table->size()) : 0;
}

}  // namespace cloud
