#include "contests/optimise_tables.h"

#include <sys/mman.h>

#include <new>

template <class T>
void* TMappedAllocator<T>::AllocateTableBytes(size_t bytes) {
  if (bytes < MappedBytes) return ::operator new(bytes);
  // Populated at once: the table is written whole right away, and one call
  // costs far less than a page fault per page.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

template <class T>
void TMappedAllocator<T>::FreeTableBytes(void* p, size_t bytes) noexcept {
  if (bytes < MappedBytes)
    ::operator delete(p);
  else
    munmap(p, bytes);
}

template struct TMappedAllocator<float>;

// A build runs outside the lock; the entry says it is under way, so others
// wait for it instead of building the same table (std::call_once is not
// used: an exception leaving it hangs the next caller on some systems).
std::shared_ptr<const TOptTable> TOptTables::Get(TListKind kind, int first, int last,
                                                 const std::function<TOptTable()>& build) {
  std::unique_lock lock(FMutex);
  TEntry& entry = FEntries[{static_cast<int>(kind), first, last}];
  FTableBuilt.wait(lock, [&] { return !entry.building; });
  if (entry.table) return entry.table;
  entry.building = true;
  lock.unlock();
  std::shared_ptr<const TOptTable> table;
  try {
    table = std::make_shared<const TOptTable>(build());
  } catch (...) {
    lock.lock();
    entry.building = false;
    lock.unlock();
    FTableBuilt.notify_all();
    throw;
  }
  FBytes.fetch_add(table->Bytes(), std::memory_order_relaxed);
  FBuilt.fetch_add(1, std::memory_order_relaxed);
  lock.lock();
  entry.table = table;
  entry.building = false;
  lock.unlock();
  FTableBuilt.notify_all();
  return table;
}

std::optional<std::array<int, 3>> TOptTables::ClaimFaiSearch(int first, int last, double largeM) {
  std::unique_lock lock(FMutex);
  for (;;) {
    for (auto it = FCorners.lower_bound({first, last, -1.0}); it != FCorners.end(); ++it) {
      const auto& [f, l, large] = it->first;
      if (f != first || l != last || large > largeM) break;
      if (large == largeM || it->second.bestM < large) return it->second.corners;
    }
    bool awaited = false;
    for (auto it = FSearching.lower_bound({first, last, -1.0}); it != FSearching.end() && !awaited; ++it) {
      const auto& [f, l, large] = it->first;
      if (f != first || l != last || large > largeM) break;
      awaited = it->second > 0;
    }
    if (!awaited) break;
    FCornersChanged.wait(lock);
  }
  ++FSearching[{first, last, largeM}];
  return std::nullopt;
}

void TOptTables::KeepFaiCorners(int first, int last, double largeM, const std::array<int, 3>& corners,
                                double bestM) {
  {
    const std::lock_guard lock(FMutex);
    FCorners.emplace(std::tuple{first, last, largeM}, TCorners{corners, bestM});
    if (--FSearching[{first, last, largeM}] == 0) FSearching.erase({first, last, largeM});
  }
  FCornersChanged.notify_all();
}

void TOptTables::DropFaiSearch(int first, int last, double largeM) {
  {
    const std::lock_guard lock(FMutex);
    if (--FSearching[{first, last, largeM}] == 0) FSearching.erase({first, last, largeM});
  }
  FCornersChanged.notify_all();
}
