// A set of product fields in insertion order, no field twice: the minimum
// product set the host hands the weather container (the fields an area
// download fetches and stores).
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers.h"

namespace cloud {

class CWxProductSet : public CVoidArray {
 public:
  // Appends a field that is not present yet; false when it was.
  bool Add(int32_t field);
  // Removes the field's first occurrence; the following ones move down.
  void Remove(int32_t field) noexcept;
  bool Contains(int32_t field) const noexcept;
  void Clear() noexcept { RemoveAll(); }
  int32_t GetField(int32_t index) const noexcept;
  std::vector<int32_t> Fields() const;
};

}  // namespace cloud
