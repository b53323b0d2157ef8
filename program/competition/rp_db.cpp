#include "competition/rp_db.h"

#include "competition/contest.h"

TRPDB::TRPDB() = default;
TRPDB::~TRPDB() = default;

void TRPDB::AddClass(TContest* contest) {
  if (contest) FClasses.emplace_back(contest);
}

TContest* TRPDB::GetClass(int index) const noexcept {
  return index >= 0 && index < ClassCount() ? FClasses[static_cast<size_t>(index)].get() : nullptr;
}
