// SQLite through the wrappers: error texts through the in/out protocol,
// statements and their ownership, inserts, parameters and blobs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "binding/sqlite_database.h"
#include "binding/sqlite_key_values.h"
#include "binding/sqlite_statement.h"
#include "binding/streams.h"

namespace {

constexpr int32_t kRecordErrors = 1;
constexpr int32_t kReportNames = 2;
constexpr int32_t kTrackFields = 8;

class SqliteBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(FDb.LoadFromFile(FDir.filePath(QStringLiteral("binding.db"))));
    QString errors;
    ASSERT_TRUE(FDb.Execute(QStringLiteral("CREATE TABLE flights (id INTEGER PRIMARY KEY, pilot VARCHAR, "
                                           "dist DOUBLE PRECISION, igc BLOB)"),
                            errors))
        << errors.toStdString();
  }
  // A pending read of the table stops it from being dropped; the drop tells
  // whether some statement still holds the table.
  bool TableCanBeDropped() {
    QString errors;
    const bool dropped = FDb.Execute(QStringLiteral("DROP TABLE flights"), errors);
    // After a successful drop the table is re-created empty, so later calls in the same test still
    // find it. Rows inserted earlier are gone.
    if (dropped) {
      FDb.Execute(QStringLiteral("CREATE TABLE flights (id INTEGER PRIMARY KEY, pilot VARCHAR, "
                                 "dist DOUBLE PRECISION, igc BLOB)"),
                  errors);
    }
    return dropped;
  }
  // Inserts two rows and steps the select once, so the statement sits on the first row with a
  // second one pending. While it lives unfinished, the table cannot be dropped.
  std::unique_ptr<TCSQLiteStatement> PendingRead() {
    QString errors;
    FDb.Execute(QStringLiteral("INSERT INTO flights (pilot) VALUES ('a'), ('b')"), errors);
    auto statement = FDb.Query(QStringLiteral("SELECT * FROM flights"), errors);
    // Query may return null on a prepare error. The caller's ASSERT_NE catches that case.
    if (statement) statement->Execute();
    return statement;
  }

  QTemporaryDir FDir;
  TCSQLiteDatabase FDb{kRecordErrors | kReportNames | kTrackFields};
};

}  // namespace

TEST_F(SqliteBinding, BadSqlComesBackAsTheLibrarysErrorText) {
  QString errors = QStringLiteral("earlier text");
  // A failed statement writes the library's message framed as "Error: ... (code N, statement:
  // ...)". The earlier text is replaced, not appended to.
  EXPECT_FALSE(FDb.Execute(QStringLiteral("SELEC 1"), errors));
  EXPECT_TRUE(errors.startsWith(QLatin1String("Error: "))) << errors.toStdString();
  EXPECT_TRUE(errors.endsWith(QLatin1String(" (code 1, statement: SELEC 1)"))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QLatin1String("syntax error"))) << errors.toStdString();

  // Success leaves the text as it was.
  errors = QStringLiteral("kept");
  EXPECT_TRUE(FDb.Execute(QStringLiteral("SELECT 1"), errors));
  EXPECT_EQ(errors, QStringLiteral("kept"));

  errors.clear();
  // A prepare failure returns a null statement and the same framed text. The cleared text only
  // starts with "Error: " because it is overwritten.
  EXPECT_EQ(FDb.Query(QStringLiteral("SELECT nope FROM nowhere"), errors), nullptr);
  EXPECT_TRUE(errors.startsWith(QLatin1String("Error: "))) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QLatin1String("(code 1, statement: SELECT nope FROM nowhere)"))) << errors.toStdString();

  // The folder does not exist, so opening fails. The message carries the step that failed, and
  // both the plain and extended SQLite codes are non-zero.
  EXPECT_FALSE(FDb.LoadFromFile(FDir.filePath(QStringLiteral("no/such/folder/x.db"))));
  EXPECT_TRUE(FDb.GetLastError().startsWith(QLatin1String("LoadFromFile:open: "))) << FDb.GetLastError().toStdString();
  EXPECT_NE(FDb.GetLastErrorCode(), 0);
  EXPECT_NE(FDb.GetLastExtErrorCode(), 0);
}

TEST_F(SqliteBinding, AStatementIsFinalisedOnlyByAnOwningWrapper) {
  auto borrowed = PendingRead();
  ASSERT_NE(borrowed, nullptr);
  EXPECT_FALSE(borrowed->OwnCObjPtr()) << "Query hands out the statement borrowed";
  ASSERT_TRUE(borrowed->HasData());
  EXPECT_FALSE(TableCanBeDropped());
  HostObj statement = borrowed->GetCObjPtr();
  borrowed.reset();
  EXPECT_FALSE(TableCanBeDropped()) << "a borrowing wrapper left the statement alive";
  // A temporary wrapper adopts the raw handle with ownership. It is destroyed at the end of this
  // statement, which finalises the pending read and frees the table; HasData is called only so the
  // temporary is used.
  TCSQLiteStatement(statement, true).HasData();  // adopt and finalise
  EXPECT_TRUE(TableCanBeDropped());

  auto owned = PendingRead();
  ASSERT_NE(owned, nullptr);
  EXPECT_TRUE(owned->SetOwnCObjPtr(true));
  EXPECT_FALSE(TableCanBeDropped());
  owned.reset();
  EXPECT_TRUE(TableCanBeDropped()) << "the owning wrapper finalised its statement";
}

TEST_F(SqliteBinding, InsertGivesTheIdAndFieldsReadBack) {
  // Every column is named: the database counts them (flag 8).
  TCSQLiteKeyValuePairList row;
  row.AddNull(QStringLiteral("id"));
  row.AddString(QStringLiteral("pilot"), QString::fromUtf8("Łukasz Żółć"));
  row.AddDouble(QStringLiteral("dist"), 312.5);
  row.AddNull(QStringLiteral("igc"));
  int64_t id = -1;
  QString errors;
  // The null id column lets SQLite assign the key, and Insert reports it through the out argument:
  // 1 here, 2 for the next row.
  ASSERT_TRUE(FDb.Insert(QStringLiteral("flights"), &row, QStringLiteral("id"), id, errors)) << errors.toStdString();
  EXPECT_EQ(id, 1);
  row.Clear();
  row.AddNull(QStringLiteral("id"));
  row.AddString(QStringLiteral("pilot"), QStringLiteral("B"));
  row.AddDouble(QStringLiteral("dist"), -16384.0);  // no value: NULL
  row.AddNull(QStringLiteral("igc"));
  ASSERT_TRUE(FDb.Insert(QStringLiteral("flights"), &row, QStringLiteral("id"), id, errors)) << errors.toStdString();
  EXPECT_EQ(id, 2);

  row.Clear();
  // An unknown column makes the insert fail with a non-empty error text. id is not checked after
  // the failure.
  row.AddString(QStringLiteral("no_such_column"), QStringLiteral("x"));
  EXPECT_FALSE(FDb.Insert(QStringLiteral("flights"), &row, QStringLiteral("id"), id, errors));
  EXPECT_FALSE(errors.isEmpty());

  auto read = FDb.Query(QStringLiteral("SELECT id, pilot, dist, igc FROM flights ORDER BY id"), errors);
  ASSERT_NE(read, nullptr);
  // Every Query result below is made owning, so its statement is finalised when the wrapper ends.
  read->SetOwnCObjPtr(true);
  ASSERT_TRUE(read->Execute());
  ASSERT_TRUE(read->HasData());
  EXPECT_EQ(read->FieldAsInt64(QStringLiteral("id")), 1);
  EXPECT_EQ(read->FieldAsString(QStringLiteral("pilot")), QString::fromUtf8("Łukasz Żółć"));
  EXPECT_EQ(read->FieldAsDouble(QStringLiteral("dist")), 312.5);
  EXPECT_EQ(read->FieldAsString(QStringLiteral("igc")), QString());
  errors.clear();
  // All four selected fields of the first row were read, so the column-count check (flag 8)
  // passes.
  EXPECT_TRUE(read->EndReadingRow(errors)) << errors.toStdString();
  ASSERT_TRUE(read->Next());
  EXPECT_EQ(read->ColumnAsReal(2), -16384.0);
  // A row read only in part: the check names what was left out.
  EXPECT_EQ(read->FieldAsInt32(QStringLiteral("id")), 2);
  EXPECT_FALSE(read->EndReadingRow(errors));
  EXPECT_TRUE(errors.contains(QLatin1String("Number of columns mismatch"))) << errors.toStdString();
  // An unknown field name returns -1 and records an error on the statement, which HasErrors and
  // GetErrors then report.
  EXPECT_EQ(read->FieldAsInt32(QStringLiteral("missing")), -1);
  EXPECT_TRUE(read->HasErrors());
  EXPECT_TRUE(read->GetErrors().contains(QLatin1String("Missing field name"))) << read->GetErrors().toStdString();
  // Next on the last row still returns true, but HasData then shows no row. The end of the results
  // is found through HasData.
  EXPECT_TRUE(read->Next());
  EXPECT_FALSE(read->HasData());
}

TEST_F(SqliteBinding, ParametersAndBlobsCrossAsStreams) {
  QString errors;
  auto insert = FDb.Query(QStringLiteral("INSERT INTO flights (id, dist, igc) VALUES (?, ?, ?)"), errors);
  ASSERT_NE(insert, nullptr);
  insert->SetOwnCObjPtr(true);
  TCStreamMemory igc;
  // Six bytes with an embedded zero. The blob must keep all of them, so the length is passed
  // explicitly.
  igc.SetContentPtr("AXYZ\0B", 6);
  EXPECT_TRUE(insert->SetParamInt(1, 7));
  EXPECT_TRUE(insert->SetParamReal(2, 1.5));
  EXPECT_TRUE(insert->SetParamBlob(3, &igc));
  EXPECT_TRUE(insert->Execute());
  // The statement has three placeholders, so index 9 is refused and SetParamInt returns false.
  EXPECT_FALSE(insert->SetParamInt(9, 1)) << "an index out of range is SQLite's to refuse";

  auto read = FDb.Query(QStringLiteral("SELECT id, dist, igc FROM flights"), errors);
  ASSERT_NE(read, nullptr);
  read->SetOwnCObjPtr(true);
  ASSERT_TRUE(read->Execute());
  EXPECT_EQ(read->ColumnAsInt64(0), 7);
  EXPECT_EQ(read->ColumnAsReal(1), 1.5);
  TCStreamMemory out;
  // ColumnAsBlob returns the byte count it wrote into the stream, 6 here. It returns -1 when no
  // stream is given.
  EXPECT_EQ(read->ColumnAsBlob(2, &out), 6);
  int32_t size = 0;
  const char* bytes = static_cast<const char*>(out.GetContentPtr(size));
  EXPECT_EQ(std::string(bytes, size), std::string("AXYZ\0B", 6));
  EXPECT_EQ(read->ColumnAsBlob(2, nullptr), -1) << "a nil stream arrives as NULL";
}

// Texts, 64-bit numbers and NULL bound: a text is a text even when empty
// or when it looks like SQL.
TEST_F(SqliteBinding, TextsNumbersAndNullBound) {
  QString errors;
  auto insert = FDb.Query(QStringLiteral("INSERT INTO flights (id, pilot, dist) VALUES (?, ?, ?)"), errors);
  ASSERT_NE(insert, nullptr);
  insert->SetOwnCObjPtr(true);
  const struct {
    int64_t id;
    const char* pilot;
    bool nullDist;
  } rows[] = {{int64_t(5) << 40, "O'Brien'); DROP TABLE flights;--", false}, {2, "", true}};
  for (const auto& r : rows) {
    EXPECT_TRUE(insert->SetParamInt64(1, r.id));
    EXPECT_TRUE(insert->SetParamString(2, QString::fromUtf8(r.pilot)));
    // The second row binds NULL for dist. Its empty pilot text is still bound as a text.
    EXPECT_TRUE(r.nullDist ? insert->SetParamNull(3) : insert->SetParamReal(3, 2.5));
    EXPECT_TRUE(insert->Execute());
  }
  auto read = FDb.Query(QStringLiteral("SELECT id, pilot IS NULL, dist IS NULL, length(pilot) FROM flights ORDER BY id"),
                        errors);
  ASSERT_NE(read, nullptr);
  read->SetOwnCObjPtr(true);
  ASSERT_TRUE(read->Execute());
  // Ordered by id, row 2 comes first. Its pilot is not NULL (0) and its dist is NULL (1).
  EXPECT_EQ(read->ColumnAsInt64(0), 2);
  EXPECT_EQ(read->ColumnAsInt64(1), 0) << "an empty text is no NULL";
  EXPECT_EQ(read->ColumnAsInt64(2), 1);
  ASSERT_TRUE(read->Next());
  EXPECT_EQ(read->ColumnAsInt64(0), int64_t(5) << 40);
  // length() counts the 32 characters of the bound text. The table survived, so the text was never
  // run as SQL.
  EXPECT_EQ(read->ColumnAsInt64(3), 32);
}

TEST(SqliteBindingFiles, MemoryCopiesGoBackToAFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source.db"));
  const QString target = dir.filePath(QStringLiteral("target.db"));
  {
    TCSQLiteDatabase db(kRecordErrors);
    ASSERT_TRUE(db.LoadFromFile(source));
    QString errors;
    ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (42)"), errors));
  }
  TCSQLiteDatabase memory(kRecordErrors);
  // The file is loaded into a memory database and copied to a new file. That file, opened
  // separately, still holds the value 42.
  ASSERT_TRUE(memory.LoadToMemoryFromFile(source));
  ASSERT_TRUE(memory.CopyToFile(target));
  TCSQLiteDatabase copy(kRecordErrors);
  ASSERT_TRUE(copy.LoadFromFile(target));
  QString errors;
  auto read = copy.Query(QStringLiteral("SELECT v FROM t"), errors);
  ASSERT_NE(read, nullptr);
  read->SetOwnCObjPtr(true);
  ASSERT_TRUE(read->Execute());
  EXPECT_EQ(read->ColumnAsInt64(0), 42);
}
