// Rows of the competition database read and written with every value bound:
// only the schema's own table and column names are part of the SQL text. Each
// column is read and written by the accessor its declared type asks for, with
// the "no value" conventions of the file: -16384, an empty text and a date of
// 0 or -16384 are NULL, and NULL reads back as -16384, the empty text or the
// date -16384.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "core/date_utils.h"
#include "core/number_utils.h"

class TCSQLiteDatabase;
class TCSQLiteStatement;

// The statement prepared and owned, the values bound to its "?" in order,
// run to its first row; nullptr when it cannot be prepared (errors tell why).
std::unique_ptr<TCSQLiteStatement> RPSelect(TCSQLiteDatabase& db, const QString& sql,
                                            std::initializer_list<int64_t> values, QString& errors);

// False when the statement reports errors, which are then added to errors.
bool RPStatementOk(TCSQLiteStatement& statement, QString& errors);

// Reads the row a statement of one table stands on.
class TRPRowReader {
 public:
  TRPRowReader(TCSQLiteStatement& statement, QString table) : FSt(statement), FTable(std::move(table)) {}

  // By the column's declared width; NULL -16384.
  int64_t Int(const char* column);
  double Num(const char* column);  // NULL -16384
  // NULL gives the default.
  double NumOr(const char* column, double def);
  bool Bool(const char* column);
  QString Text(const char* column);
  // Split at line breaks (CR LF, LF or CR).
  QStringList Lines(const char* column);
  TDateTime Date(const char* column);      // NULL -16384, a text that does not parse 0
  TDateTime DateTime(const char* column);  // the same
  // Read and dropped: the row check counts every column.
  void Skip(const char* column);
  // Id, created_at and updated_at; the revision from the column when given.
  void Header(TRecordHeader& header, const char* idColumn, const char* revisionColumn = nullptr);
  // The row check of the library (every column read); its messages in errors.
  bool End(QString& errors);

 private:
  TCSQLiteStatement& FSt;
  QString FTable;
};

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss" (fractions of a second dropped) of
// a day serial, as FormatServiceDate(Time) gives it; empty outside the
// years 1 to 9999.
QString RPDateText(TDateTime serial, bool withTime);

// One row to insert, its values in column order. Column names are the
// schema's literals: they are kept by address.
class TRPRow {
 public:
  using TValue = std::variant<std::monostate, int64_t, double, QString>;

  TRPRow& Null(const char* column);
  TRPRow& Int(const char* column, int64_t value);  // -16384 NULL
  TRPRow& Num(const char* column, double value);   // -16384 NULL
  TRPRow& Bool(const char* column, bool value);
  TRPRow& Text(const char* column, const QString& value);  // empty NULL
  // A NOT NULL text: an empty one is written as a single blank.
  TRPRow& BlankText(const char* column, const QString& value);
  TRPRow& Lines(const char* column, const QStringList& lines);  // joined by CR LF
  TRPRow& Date(const char* column, TDateTime date);              // 0 and -16384 NULL
  TRPRow& DateTime(const char* column, TDateTime dateTime);      // 0 and -16384 NULL

  const std::vector<std::pair<const char*, TValue>>& Values() const noexcept { return FValues; }

 private:
  std::vector<std::pair<const char*, TValue>> FValues;
};

// The inserts of one save: one prepared statement per table and column list,
// reused for every row.
class TRPInserter {
 public:
  TRPInserter(TCSQLiteDatabase& db, QString& errors);
  ~TRPInserter();
  TRPInserter(const TRPInserter&) = delete;
  TRPInserter& operator=(const TRPInserter&) = delete;

  // False (with the reason appended to errors) when the row is not stored.
  bool Insert(const QString& table, const TRPRow& row);

 private:
  TCSQLiteDatabase& FDb;
  QString& FErrors;
  // By table and the addresses of the column names, owned.
  QHash<QByteArray, TCSQLiteStatement*> FStatements;
};
