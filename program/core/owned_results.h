// New library objects that a wrapper returns borrowed, taken over at once so
// that their wrapper disposes of them.
#pragma once

#include <QString>
#include <memory>

class TCSQLiteDatabase;
class TCSQLiteStatement;

// The prepared statement, owned (finalised with its wrapper, which must go
// before the database's); nil for a nil database or a failed preparation,
// whose reason is in errors.
std::unique_ptr<TCSQLiteStatement> QueryOwned(TCSQLiteDatabase* database, const QString& statement, QString& errors);
