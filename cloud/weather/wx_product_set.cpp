/*
 * Keeps each product field as the pointer-sized slot value of the underlying void-pointer array.
 * Add, Remove and Contains find fields through IndexOf on that slot, and GetField casts the slot
 * back to an integer.
 */
#include "weather/wx_product_set.h"

namespace cloud {

namespace {

// Fields travel as the slot value itself, never as an address.
void* Slot(int32_t field) noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(field)); }

}  // namespace

bool CWxProductSet::Add(int32_t field) {
  // Rejecting a field that is already present keeps each field once and leaves its first position
  // unchanged.
  if (Contains(field)) return false;
  CVoidArray::Add(Slot(field));
  return true;
}

void CWxProductSet::Remove(int32_t field) noexcept {
  const int32_t index = IndexOf(Slot(field));
  if (index >= 0) RemoveAt(index);
}

bool CWxProductSet::Contains(int32_t field) const noexcept { return IndexOf(Slot(field)) >= 0; }

int32_t CWxProductSet::GetField(int32_t index) const noexcept {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(GetAt(index)));
}

std::vector<int32_t> CWxProductSet::Fields() const {
  std::vector<int32_t> fields;
  fields.reserve(static_cast<size_t>(GetSize()));
  for (int32_t i = 0; i < GetSize(); ++i) fields.push_back(GetField(i));
  return fields;
}

}  // namespace cloud
