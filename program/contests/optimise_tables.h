// Candidate lists and their distance tables shared by the searches of one
// optimisation run. Several result kinds search the same fix range the same
// way (the free route of the altitude window; the FAI triangle search of a
// closed span): the first search to ask builds the table, every other one
// waits for it and reads it, nobody writes it again. Keys are the kind of
// list and the range, so only equal ranges share. Also keeps the run's time
// inside the FAI triangle search, summed over every thread, and the corners
// that search found per range, which a later search of the range takes.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

// Memory of distance tables: a large block comes straight from the system
// and goes back to it when freed. From the allocator of each worker thread
// it would stay with that thread's heap after the run, each worker keeping
// the largest tables it ever held.
template <class T>
struct TMappedAllocator {
  using value_type = T;
  static constexpr size_t MappedBytes = 256 * 1024;
  TMappedAllocator() noexcept = default;
  template <class U>
  TMappedAllocator(const TMappedAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateTableBytes(n * sizeof(T))); }
  // A table is written whole after it is sized: no zeros first.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  void deallocate(T* p, size_t n) noexcept { FreeTableBytes(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TMappedAllocator<U>&) const noexcept { return true; }
  static void* AllocateTableBytes(size_t bytes);
  static void FreeTableBytes(void* p, size_t bytes) noexcept;
};
using TDistances = std::vector<float, TMappedAllocator<float>>;

// A candidate list (fix-table entries, ascending) and the sphere distances
// (m) of all its pairs, row by row.
struct TOptTable {
  std::vector<int> Cand;
  TDistances Dist;  // Cand.size() squared
  size_t Bytes() const noexcept { return Cand.size() * sizeof(int) + Dist.size() * sizeof(float); }
};

class TOptTables {
 public:
  // The list a search builds.
  enum TListKind { ltFreeRoute, ltFaiTriangle };

  // The table of (kind, first, last): built by `build` on the first call,
  // the same one afterwards; callers on other threads wait while it is built.
  // An exception of `build` reaches its caller and the next call builds again.
  std::shared_ptr<const TOptTable> Get(TListKind kind, int first, int last, const std::function<TOptTable()>& build);

  // Bytes of every table held.
  size_t Bytes() const noexcept { return FBytes.load(std::memory_order_relaxed); }
  // How many tables were built (equal ranges built once).
  int Built() const noexcept { return FBuilt.load(std::memory_order_relaxed); }

  // Before an FAI triangle search over first..last with the large-triangle
  // rule from largeM (m): the corners (fix-table entries, ascending; all -1
  // when none) a search of the run found, or nothing, and then the caller
  // searches and must end with KeepFaiCorners or DropFaiSearch. A search
  // under a smaller large-triangle distance answers too when its triangle
  // stayed below that distance: a larger one only takes triangles from
  // there away (those with a leg of 25 to 28 %), and none of those was ever
  // taken. Waits while such a search is still running.
  std::optional<std::array<int, 3>> ClaimFaiSearch(int first, int last, double largeM);
  // bestM: the perimeter (m) of the corners' triangle as the search measured it, 0 when none.
  void KeepFaiCorners(int first, int last, double largeM, const std::array<int, 3>& corners, double bestM);
  // A claimed search that ended without corners (stopped, failed).
  void DropFaiSearch(int first, int last, double largeM);

  void AddFaiTriangleTime(int64_t ns) noexcept { FFaiNs.fetch_add(ns, std::memory_order_relaxed); }
  // s of processor time spent in the FAI triangle search by every search of the run.
  double FaiTriangleSeconds() const noexcept {
    return static_cast<double>(FFaiNs.load(std::memory_order_relaxed)) * 1e-9;
  }

 private:
  struct TEntry {
    bool building = false;  // under FMutex
    std::shared_ptr<const TOptTable> table;
  };
  std::mutex FMutex;
  std::map<std::tuple<int, int, int>, TEntry> FEntries;
  std::condition_variable FTableBuilt;
  struct TCorners {
    std::array<int, 3> corners;
    double bestM;
  };
  std::map<std::tuple<int, int, double>, TCorners> FCorners;
  std::map<std::tuple<int, int, double>, int> FSearching;  // claimed searches per key
  std::condition_variable FCornersChanged;
  std::atomic<size_t> FBytes{0};
  std::atomic<int> FBuilt{0};
  std::atomic<int64_t> FFaiNs{0};
};
