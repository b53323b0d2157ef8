#include "competition/rp_db.h"

#include "binding/sqlite_database.h"
#include "competition/contest.h"
#include "competition/scoring_scripts.h"
#include "core/log_writer.h"
#include "planning/airspace_container.h"
#include "planning/route.h"
#include "planning/wp_container.h"

TRPDB::TRPDB() {
  // The schema is tried once, so that a program that cannot make it says so
  // early; the object works without.
  TCSQLiteDatabase scratch(15);
  if (!scratch.LoadToMemoryFromFile(QStringLiteral(":memory:")) || !CreateSchema(scratch))
    LogValues(QStringLiteral("rp2.log"), QStringLiteral("Init failed"), {QString()});
  FUserVersion = -16384;
}

TRPDB::~TRPDB() = default;

void TRPDB::AddClass(TContest* contest) {
  if (contest) FClasses.emplace_back(contest);
}

TContest* TRPDB::GetClass(int index) const noexcept {
  return index >= 0 && index < ClassCount() ? FClasses[static_cast<size_t>(index)].get() : nullptr;
}
