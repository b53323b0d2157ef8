#include "core/owned_results.h"

#include "binding/sqlite_database.h"

std::unique_ptr<TCSQLiteStatement> QueryOwned(TCSQLiteDatabase* database, const QString& statement, QString& errors) {
  if (!database) return nullptr;
  std::unique_ptr<TCSQLiteStatement> result = database->Query(statement, errors);
  if (result) result->SetOwnCObjPtr(true);
  return result;
}
