// A thread of ours that reads the upper vector state it starts with.
#pragma once

#include <optional>

#include "core/cthread.h"
#include "core/vector_state.h"

class TVectorStateThread final : public TCThread {
 public:
  std::optional<bool> Seen;  // UpperVectorStateInUse() on the thread
  ~TVectorStateThread() override { Join(); }

 protected:
  void Execute() override { Seen = UpperVectorStateInUse(); }
};
