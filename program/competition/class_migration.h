// Moving a class of a competition kept here into another competition on
// the scoring service: the class is relabelled with the new competition's
// and class's ids, uploaded there, and the result becomes the new
// competition's container. Runs on a background thread; the prepared
// databases are private to it. Reports through its result and rp2.log.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "competition/rp_db.h"

class TContest;

// The relabelled class and the database that owns it.
struct TMigratedClass {
  std::unique_ptr<TRPDB> Database;
  TContest* Contest = nullptr;  // nullptr: none
};

// The open class out of its container (oldPath) relabelled for the new
// competition's container (newPath): none when a container does not read
// or the new class or the open class is not found in it. Days, entries,
// contestants and pilots become new records (id 0).
TMigratedClass PrepareMigratedClass(const TContest& open, const QString& oldPath, const QString& newPath,
                                    int64_t newClassId, int64_t newCompetitionId);

// Migrates the open class (whose container is its competition file) into
// newPath's competition on the test or production service. newPath is
// rewritten only on success.
bool MigrateClass(const TContest& open, const QString& newPath, bool test, const QString& user,
                  const QString& password, const QString& accountId, int64_t newClassId, int64_t newCompetitionId);
