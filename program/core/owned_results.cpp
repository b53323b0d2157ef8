#include "core/owned_results.h"

#include "binding/sqlite_database.h"
#include "binding/weather.h"
#include "binding/wx_tasks.h"

namespace {

// A new object a wrapper returned borrowing, taken over.
template <class W>
std::unique_ptr<W> TakeOver(std::unique_ptr<W> result) {
  if (result) result->SetOwnCObjPtr(true);
  return result;
}

}  // namespace

std::unique_ptr<TCSQLiteStatement> QueryOwned(TCSQLiteDatabase* database, const QString& statement, QString& errors) {
  if (!database) return nullptr;
  return TakeOver(database->Query(statement, errors));
}

std::unique_ptr<TCWxTaskProcessor> ProcessServerPlansOwned(TCWxContainer* container, const TCStreamBase* stream,
                                                           const TCWxConfig* details) {
  if (!container) return nullptr;
  return TakeOver(container->ProcessServerPlans(stream, details));
}

std::unique_ptr<TCWxTaskProcessor> ProcessWxTasksOwned(TCWxContainer* container, const TCStreamBase* stream,
                                                       const TCWxConfig* details) {
  if (!container) return nullptr;
  return TakeOver(container->ProcessTasks(stream, details));
}

std::unique_ptr<TCWxTaskPlan> GetWxPlanOwned(TCWxTaskProcessor* processor, int32_t hour, bool useEllipsoid,
                                             QString& errors, double declaredDistance) {
  if (!processor) return nullptr;
  return TakeOver(processor->GetPlan(hour, declaredDistance, useEllipsoid, errors));
}

std::unique_ptr<TCWxTaskPlan> GetServerPlanOwned(const TCWxTaskProcessor* processor, int32_t day,
                                                 int32_t providerIndex, int32_t index) {
  if (!processor) return nullptr;
  return TakeOver(processor->GetServerPlan(day, providerIndex, index));
}
