// New library objects that a wrapper returns borrowed, taken over at once so
// that their wrapper disposes of them.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TCSQLiteDatabase;
class TCSQLiteStatement;
class TCStreamBase;
class TCWxConfig;
class TCWxContainer;
class TCWxTaskPlan;
class TCWxTaskProcessor;

// The prepared statement, owned (finalised with its wrapper, which must go
// before the database's); nil for a nil database or a failed preparation,
// whose reason is in errors.
std::unique_ptr<TCSQLiteStatement> QueryOwned(TCSQLiteDatabase* database, const QString& statement, QString& errors);

// The planner over the weather service's plans document or over a .qzp task
// text, owned; nil for a nil container or when none could be made.
std::unique_ptr<TCWxTaskProcessor> ProcessServerPlansOwned(TCWxContainer* container, const TCStreamBase* stream,
                                                           const TCWxConfig* details);
std::unique_ptr<TCWxTaskProcessor> ProcessWxTasksOwned(TCWxContainer* container, const TCStreamBase* stream,
                                                       const TCWxConfig* details);
// A new plan from the hour, owned; nil for a nil processor or when none could
// be made, whose reason is in errors.
std::unique_ptr<TCWxTaskPlan> GetWxPlanOwned(TCWxTaskProcessor* processor, int32_t hour, bool useEllipsoid,
                                             QString& errors, double declaredDistance);
// A copy of a server plan, owned; nil for a nil processor or no such plan.
std::unique_ptr<TCWxTaskPlan> GetServerPlanOwned(const TCWxTaskProcessor* processor, int32_t day,
                                                 int32_t providerIndex, int32_t index);
