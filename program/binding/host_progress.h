// A progress object the library can call back during one operation: the
// plain C object of cloud/progress.h, forwarding each report to Progress.
// It must outlive the call it is given to; the library calls it on the
// calling thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "cloud/progress.h"

class THostProgress {
 public:
  THostProgress() noexcept;
  virtual ~THostProgress() = default;
  THostProgress(const THostProgress&) = delete;
  THostProgress& operator=(const THostProgress&) = delete;

  // One report: done and total as the operation counts them (bytes for
  // HTTP; per cent and a HOST_STEP_* marker for weather work). False asks
  // the operation to stop; HTTP transfers then fail.
  virtual bool Progress(int64_t iCount, int64_t iSize) = 0;

  // The object handed to the library.
  HostProgress* CObj() noexcept { return &FBridge.base; }
  // An exception Progress raised cannot cross the library: it stopped the
  // operation instead and is raised here, after the call has returned.
  void RethrowPending();

 private:
  struct TBridge {
    HostProgress base;  // first: the library's pointer is the bridge's
    THostProgress* owner;
  };
  static int32_t Forward(HostProgress* self, int64_t done, int64_t total) noexcept;

  TBridge FBridge;
  std::exception_ptr FPending;
};

// A progress object over a function.
class THostProgressFn : public THostProgress {
 public:
  using TFn = std::function<bool(int64_t iCount, int64_t iSize)>;
  explicit THostProgressFn(TFn fn) : FFn(std::move(fn)) {}
  bool Progress(int64_t iCount, int64_t iSize) override { return FFn ? FFn(iCount, iSize) : true; }

 private:
  TFn FFn;
};

// A progress object argument: the C object, NULL for nil.
inline HostProgress* CObjPtrOf(THostProgress* progress) noexcept { return progress ? progress->CObj() : nullptr; }
