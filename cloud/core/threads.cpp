#include "core/threads.h"

#include <cstdio>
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

}  // namespace

CThrd::CThrd(const char* name) : FName(name ? name : "") {}

CThrd::~CThrd() { MarkDisposed(); }

CHostThrd::CHostThrd() : CThrd(std::to_string(static_cast<int32_t>(CurrentThreadId())).c_str()) {
  FThreadId = CurrentThreadId();
  RegisterThread(this, -1);
}

CHostThrd::~CHostThrd() { UnregisterThread(this); }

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
