// The library's thread table, host-thread registration, library threads with
// a polling work loop, and the call queue that feeds such a loop.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core/nbase.h"

namespace cloud {

// A call waiting in a pump: a delegate with its two arguments.
class CPostedCall : public CNBase {
 public:
  // Adds a reference to the delegate.
  CPostedCall(CDelegate* delegate, intptr_t first, intptr_t second) noexcept;
  ~CPostedCall() override;

  CDelegate* Delegate() const noexcept { return FDelegate; }
  intptr_t First() const noexcept { return FFirst; }
  intptr_t Second() const noexcept { return FSecond; }
  bool IsDone() const noexcept { return FDone.load(std::memory_order_acquire) != 0; }
  void SetDone() noexcept { FDone.store(1, std::memory_order_release); }

 private:
  CDelegate* FDelegate;
  intptr_t FFirst;
  intptr_t FSecond;
  std::atomic<int16_t> FDone{0};
};

// Kind of the only queue node that is run.
constexpr int32_t kPumpCall = 1;

struct IMessagePump : virtual INBase {
  // Appends a node; the queue takes over the caller's reference to the call.
  virtual int32_t Post(int32_t kind, CPostedCall* call) = 0;
  // True when a queued call node carries the same target and function.
  virtual int16_t IsQueued(const CDelegate* delegate) = 0;
  // Removes the oldest node; false when the queue is empty. The caller owns
  // the call's reference.
  virtual bool Pop(int32_t& kind, CPostedCall*& call) = 0;

 protected:
  ~IMessagePump() = default;
};

class CMessagePump : public CNBase, public IMessagePump {
 public:
  CMessagePump() noexcept = default;
  ~CMessagePump() override;  // releases the calls still queued

  int32_t Post(int32_t kind, CPostedCall* call) override;
  int16_t IsQueued(const CDelegate* delegate) override;
  bool Pop(int32_t& kind, CPostedCall*& call) override;

 private:
  struct Node {
    int32_t kind;
    CPostedCall* call;
    Node* next;
  };
  Node* FHead = nullptr;
  Node* FTail = nullptr;
  CCS FLock;
};

struct IMessagePumpOwner {
  virtual IMessagePump* GetPump() noexcept = 0;

 protected:
  ~IMessagePumpOwner() = default;
};

// A thread known to the library. Host threads register with CHostThrd; a
// library thread runs a work loop (Start) that drains its pump and calls Run
// every 10 ms until stopped. A subclass that overrides Run stops the thread
// in its own destructor.
class CThrd : public CNBase, public IMessagePumpOwner {
 public:
  explicit CThrd(const char* name);
  ~CThrd() override;

  // One work step; empty here. Exceptions it throws are swallowed.
  virtual void Run() {}
  // Starts the work loop on a new platform thread (stopping a running one
  // first); returns the thread handle, 0 when it could not be created.
  virtual uintptr_t Start() noexcept;
  // Ends the work loop and waits for it; returns at once when it never ran.
  // From the loop's own thread it only asks the loop to end.
  virtual void Stop(int32_t reserved = 0) noexcept;
  // The stop flag is set and the loop is not running.
  virtual bool IsStopped() const noexcept;

  // Stops the loop before the disposed mark, so bound delegates stop too.
  void MarkDisposed() noexcept override;
  IMessagePump* GetPump() noexcept override { return FPump; }

  const std::string& Name() const noexcept { return FName; }
  uint32_t ThreadId() const noexcept { return FThreadId; }
  int32_t Slot() const noexcept { return FSlot; }
  void SetSlot(int32_t slot) noexcept { FSlot = slot; }
  // When set, the thread releases the object after its loop ends.
  void SetReleaseAtEnd(bool release) noexcept { FReleaseAtEnd.store(release ? 1 : 0); }
  bool IsRunning() const noexcept { return FRunning.load(std::memory_order_acquire) != 0; }

 protected:
  uint32_t FThreadId = 0;
  int32_t FSlot = -1;  // slot asked for (-1 = any); the loop stores the slot obtained
  std::string FName;

 private:
  friend int32_t StopAllThreads(int32_t) noexcept;
  static void* ThreadMain(void* self) noexcept;
  int32_t WorkLoop();
  void RunNode(int32_t kind, CPostedCall* call);

  CMessagePump* FPump;
  pthread_t FHandle{};
  bool FHasHandle = false;  // a started thread not yet joined or detached
  std::atomic<int16_t> FStop{0};
  std::atomic<int16_t> FRunning{0};
  std::atomic<int16_t> FReleaseAtEnd{0};
};

// Registers the creating thread for the object's life. Its name is the
// thread id as a signed decimal number.
class CHostThrd : public CThrd {
 public:
  CHostThrd();
  ~CHostThrd() override;
};

// Table operations; all run under the thread-table lock. The table exists
// from the first registration until the last entry is cleared.
int32_t RegisterThread(CThrd* thread, int32_t askedSlot) noexcept;
int32_t UnregisterThread(CThrd* thread) noexcept;
// The caller's slot; 0 when no table exists; -1 when it exists but the caller
// is not registered.
int32_t GetCurrentThreadIndex() noexcept;
// Entries in the table (0 when it does not exist); for tests.
int32_t ThreadTableSize() noexcept;

// Asks every running work loop to end, waits at most timeoutMs for them and
// joins those that ended. Returns the number still running (used at unload).
int32_t StopAllThreads(int32_t timeoutMs) noexcept;
// Work loops started and not yet ended.
int32_t RunningThreadCount() noexcept;

}  // namespace cloud
