#include "contests/optimise_tables.h"

std::shared_ptr<const TOptTable> TOptTables::Get(TListKind kind, int first, int last,
                                                 const std::function<TOptTable()>& build) {
  std::shared_ptr<TEntry> entry;
  {
    const std::lock_guard lock(FMutex);
    std::shared_ptr<TEntry>& slot = FEntries[{static_cast<int>(kind), first, last}];
    if (!slot) slot = std::make_shared<TEntry>();
    entry = slot;
  }
  std::call_once(entry->once, [&] {
    auto table = std::make_shared<const TOptTable>(build());
    FBytes.fetch_add(table->Bytes(), std::memory_order_relaxed);
    FBuilt.fetch_add(1, std::memory_order_relaxed);
    entry->table = std::move(table);
  });
  return entry->table;
}
