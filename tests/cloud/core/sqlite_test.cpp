/*
 * Exercises CSQLiteDatabase and CSQLiteStatement on a real database file in a fresh temporary
 * folder per test. Each test opens the file with a set of flags through Open, builds tables with
 * Exec or MakeTypedTable, prepares statements with Query, and checks what the FieldAs*, ColumnAs*,
 * Insert and Execute paths return on stored values, NULLs and absent names. Several tests call
 * Open again mid-test, which replaces the connection in db while the file and its tables stay.
 * Error texts are compared exactly where the wrapper builds them, and by key words where SQLite
 * supplies the message. The blob test goes through the Host_ exports, with reference-counted
 * streams released by Ref.
 */
#include "core/sqlite_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cloud/cloud.h"
#include "core/applog.h"
#include "core/streams.h"
#include "storage_test_util.h"

using namespace cloud;
using storage_test::Ref;
using storage_test::TempDir;

namespace {

// A database in a private folder with one table of every type and two rows:
// one of zeros and empty texts, one of NULLs.
class SqliteTest : public ::testing::Test {
 protected:
  // Replaces any earlier connection in db with one made with the given flags, then opens t.db in
  // the test's folder. The file outlives each connection, so a later Open sees the tables made
  // before it.
  void Open(int32_t flags) {
    db = std::make_unique<CSQLiteDatabase>(flags);
    ASSERT_TRUE(db->LoadFromFile(CString(dir.File("t.db").c_str())));
  }
  // Runs one or more semicolon-separated statements in one call; on failure the assertion message
  // shows the SQL and the error text the database filled in.
  void Exec(const char* sql) {
    CString errors;
    ASSERT_TRUE(db->Execute(CString(sql), errors)) << sql << ": " << errors.c_str();
  }
  void MakeTypedTable() {
    // Row one holds zero in every numeric column, empty texts and fixed dates, and row two holds
    // NULL throughout. Reading in rowid order therefore gives the zero row first and the NULL row
    // second.
    Exec("CREATE TABLE t(i INTEGER, b BIGINT, d DOUBLE PRECISION, s SMALLINT, f BOOLEAN,"
         " v VARCHAR(40), dt DATE, dtt DATETIME, c CLOB);"
         "INSERT INTO t VALUES(0, 0, 0.0, 0, 0, '', '2021-03-04', '2021-03-04 05:06:07', '');"
         "INSERT INTO t VALUES(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
  }
  // Prepares without running and records a non-fatal failure when no statement or an unprepared
  // one comes back; the result is returned either way.
  std::unique_ptr<CSQLiteStatement> Query(const char* sql) {
    CString errors;
    auto st = db->Query(CString(sql), errors);
    EXPECT_TRUE(st && st->IsPrepared()) << errors.c_str();
    return st;
  }
  // The typeof() of a column of the last row of a table.
  std::string LastType(const char* table, const char* column) {
    // Takes the newest row by descending rowid; typeof gives SQLite's storage class in lower case
    // (null, integer, real, text), which the insert test compares against.
    auto st = Query((std::string("SELECT typeof(") + column + ") AS k FROM " + table + " ORDER BY rowid DESC LIMIT 1")
                        .c_str());
    EXPECT_TRUE(st->Execute());
    return st->FieldAsString("k").c_str();
  }

  // Declared before db, so members are destroyed in reverse order and the connection closes before
  // the folder is removed.
  TempDir dir;
  std::unique_ptr<CSQLiteDatabase> db;
};

// Puts expected and read doubles in the same std::to_string form with six decimals, e.g. 0 becomes
// "0.000000" and -16384 becomes "-16384.000000".
std::string Str(double v) { return std::to_string(v); }

}  // namespace

// Every FieldAs* form on a stored zero (or empty text), on NULL and on a name
// the result does not have.
TEST_F(SqliteTest, FieldReadersDistinguishZeroNullAndAbsent) {
  Open(0);
  MakeTypedTable();
  using Reader = std::function<std::string(CSQLiteStatement&, const char*)>;
  // Each case names a reader, a column of the matching declared type, and the text expected on the
  // zero row, on the NULL row and for a name the result lacks.
  struct Case {
    const char* form;
    const char* column;
    Reader read;
    std::string zero, null, absent;
  };
  // The expectations show the readers differ. On NULL the numeric readers give -16384, Bool gives
  // 0, String gives empty and the dates give 1855-02-20. On an absent name Int32, Int64 and Double
  // give -1, while Int16 and Bool give 0 and the text and date readers give empty.
  const Case cases[] = {
      {"Int32", "i", [](auto& s, auto n) { return std::to_string(s.FieldAsInt32(n)); }, "0", "-16384", "-1"},
      {"Int64", "b", [](auto& s, auto n) { return std::to_string(s.FieldAsInt64(n)); }, "0", "-16384", "-1"},
      {"Double", "d", [](auto& s, auto n) { return Str(s.FieldAsDouble(n)); }, Str(0), Str(-16384), Str(-1)},
      {"Int16", "s", [](auto& s, auto n) { return std::to_string(s.FieldAsInt16(n)); }, "0", "-16384", "0"},
      {"Bool", "f", [](auto& s, auto n) { return std::to_string(s.FieldAsBool(n)); }, "0", "0", "0"},
      {"String", "v", [](auto& s, auto n) { return std::string(s.FieldAsString(n).c_str()); }, "", "", ""},
      {"Date", "dt", [](auto& s, auto n) { return std::string(s.FieldAsDate(n).c_str()); }, "2021-03-04",
       "1855-02-20", ""},
      {"DateTime", "dtt", [](auto& s, auto n) { return std::string(s.FieldAsDateTime(n).c_str()); },
       "2021-03-04 05:06:07", "1855-02-20 00:00:00", ""},
  };
  auto st = Query("SELECT * FROM t ORDER BY rowid");
  ASSERT_TRUE(st->Execute());
  ASSERT_TRUE(st->HasData());
  // Both loops read the first row: the same row is checked first with the real columns, then with
  // an unknown name.
  for (const Case& c : cases) EXPECT_EQ(c.read(*st, c.column), c.zero) << c.form;
  for (const Case& c : cases) EXPECT_EQ(c.read(*st, "nosuchcolumn"), c.absent) << c.form;
  // Moves to the NULL row.
  ASSERT_TRUE(st->Next());
  ASSERT_TRUE(st->HasData());
  for (const Case& c : cases) EXPECT_EQ(c.read(*st, c.column), c.null) << c.form;
  // Names compare ignoring case; a boolean is true only for 1.
  EXPECT_EQ(st->GetColumnIndex("DTT"), 7);
  // A third Next still returns true past the last row, but HasData is false and no error is
  // recorded.
  ASSERT_TRUE(st->Next());
  EXPECT_FALSE(st->HasData());
  EXPECT_FALSE(st->HasErrors());

  // A one-row result without a table: 1 reads as true and 2 as false.
  auto one = Query("SELECT 1 AS a, 2 AS b");
  ASSERT_TRUE(one->Execute());
  EXPECT_TRUE(one->FieldAsBool("a"));
  EXPECT_FALSE(one->FieldAsBool("b"));
}

TEST_F(SqliteTest, ColumnReadersGiveNoValueForNull) {
  Open(0);
  MakeTypedTable();
  // Column readers go by position in the result, here d at 0 and i at 1.
  auto st = Query("SELECT d, i FROM t ORDER BY rowid");
  ASSERT_TRUE(st->Execute());
  EXPECT_EQ(st->ColumnAsReal(0), 0.0);
  EXPECT_EQ(st->ColumnAsInt64(1), 0);
  ASSERT_TRUE(st->Next());
  // On the NULL row the index readers give -16384, like the name readers.
  EXPECT_EQ(st->ColumnAsReal(0), -16384.0);
  EXPECT_EQ(st->ColumnAsInt64(1), -16384);
  int32_t size = 77;
  // A NULL value gives no blob pointer, and the size out-parameter keeps its earlier 77.
  EXPECT_EQ(st->ColumnAsBlob(0, &size), nullptr);
  EXPECT_EQ(size, 77);
}

TEST_F(SqliteTest, TypeChecksAcceptVarcharFormsAndNameTheMismatch) {
  // With type checks on, a string read of a VARCHAR(40) or CLOB column passes, so the declared
  // length and the CLOB form are both taken as text.
  Open(kSqlCheckTypes);
  MakeTypedTable();
  auto st = Query("SELECT v, c, i FROM t");
  ASSERT_TRUE(st->Execute());
  st->FieldAsString("v");  // VARCHAR(40)
  st->FieldAsString("c");  // CLOB
  EXPECT_FALSE(st->HasErrors()) << st->GetErrors().c_str();
  st->FieldAsString("i");
  // The error names both types. Inside the outer quotes the inner quotes are doubled, and the
  // original statement follows in parentheses.
  EXPECT_STREQ(st->GetErrors().c_str(),
               "\"Wrong field type on \"\"i\"\": is \"\"VARCHAR\"\", should be \"\"INTEGER\"\"\""
               " (original statement: SELECT v, c, i FROM t)");
  // Without flag 4 nothing is checked.
  Open(0);
  auto plain = Query("SELECT i FROM t");
  ASSERT_TRUE(plain->Execute());
  plain->FieldAsString("i");
  EXPECT_FALSE(plain->HasErrors());
}

TEST_F(SqliteTest, EndReadingRowReportsColumnsNotRead) {
  // Tracking counts the columns read in the row, and EndReadingRow compares that count with the
  // result's column count.
  Open(kSqlRecordErrors | kSqlReportNames | kSqlTrackFields);
  Exec("CREATE TABLE r(a INTEGER, b INTEGER, c INTEGER); INSERT INTO r VALUES(1, 2, 3);");
  auto st = Query("SELECT a, b, c FROM r");
  ASSERT_TRUE(st->Execute());
  st->FieldAsInt32("a");
  st->FieldAsInt32("b");
  CString errors("old");
  // Two of three columns were read, so the call fails and names c as the first unread column. The
  // earlier text "old" in errors is replaced, not appended to.
  EXPECT_FALSE(st->EndReadingRow(errors));
  EXPECT_STREQ(errors.c_str(),
               "\"Number of columns mismatch: is 2, should be 3, missing at least c\""
               " (original statement: SELECT a, b, c FROM r)");

  // All three read: no error; an unknown name is reported with flag 2.
  auto again = Query("SELECT a, b, c FROM r");
  ASSERT_TRUE(again->Execute());
  for (const char* n : {"a", "b", "c"}) again->FieldAsInt32(n);
  // With every column read, the row ends successfully and errors is set to empty.
  EXPECT_TRUE(again->EndReadingRow(errors));
  EXPECT_STREQ(errors.c_str(), "");
  // An unknown name reads as -1 and, with names reported, adds an error to the statement's own
  // list.
  EXPECT_EQ(again->FieldAsInt32("zz"), -1);
  EXPECT_NE(std::string(again->GetErrors().c_str()).find("Missing field name \"\"zz\"\""), std::string::npos);

  // Names reported without tracking: no count can be compared, so none is.
  Open(kSqlReportNames);
  auto names = Query("SELECT a, b, c FROM r");
  ASSERT_TRUE(names->Execute());
  names->FieldAsInt32("a");
  // Without tracking, reading one of three columns still ends the row successfully.
  EXPECT_TRUE(names->EndReadingRow(errors));
}

TEST_F(SqliteTest, InsertWritesNoValueMarksAsNull) {
  // Each case inserts a row that sets one column and leaves the rest NULL, then checks that
  // column's storage class in the new row. Values equal to the readers' NULL results are written
  // as NULL: -16384, 0xC000 as int16_t (also -16384), empty text, the 1855-02-20 date and its
  // midnight date-time, and an empty date-time. Their neighbours are stored as values, e.g. 0,
  // 0.5, 7 and 1855-02-21.
  Open(kSqlRecordErrors);
  MakeTypedTable();
  struct Case {
    const char* column;
    std::function<void(CSQLiteKeyValuePairList&)> add;
    const char* storedType;
  };
  const Case cases[] = {
      {"i", [](auto& l) { l.AddInt32("i", -16384); }, "null"},
      {"i", [](auto& l) { l.AddInt32("i", 0); }, "integer"},
      {"b", [](auto& l) { l.AddInt64("b", -16384); }, "null"},
      {"d", [](auto& l) { l.AddDouble("d", -16384.0); }, "null"},
      {"d", [](auto& l) { l.AddDouble("d", 0.5); }, "real"},
      {"s", [](auto& l) { l.AddInt16("s", -16384); }, "null"},
      {"f", [](auto& l) { l.AddBool("f", static_cast<int16_t>(0xC000)); }, "null"},
      {"f", [](auto& l) { l.AddBool("f", 7); }, "integer"},
      {"v", [](auto& l) { l.AddString("v", ""); }, "null"},
      {"v", [](auto& l) { l.AddString("v", "x"); }, "text"},
      {"dt", [](auto& l) { l.AddDate("dt", "1855-02-20"); }, "null"},
      {"dt", [](auto& l) { l.AddDate("dt", "1855-02-21"); }, "text"},
      {"dtt", [](auto& l) { l.AddDateTime("dtt", "1855-02-20 00:00:00"); }, "null"},
      {"dtt", [](auto& l) { l.AddDateTime("dtt", ""); }, "null"},
      {"c", [](auto& l) { l.AddNull("c"); }, "null"},
  };
  for (const Case& c : cases) {
    CSQLiteKeyValuePairList list;
    c.add(list);
    CString errors;
    ASSERT_TRUE(db->Insert("t", list, errors)) << errors.c_str();
    EXPECT_EQ(LastType("t", c.column), c.storedType) << c.column;
  }
  // The newest non-NULL f is the AddBool(7) row.
  auto st = Query("SELECT f FROM t WHERE f IS NOT NULL ORDER BY rowid DESC LIMIT 1");
  ASSERT_TRUE(st->Execute());
  EXPECT_EQ(st->ColumnAsInt64(0), 1);  // a true boolean is stored as 1
}

TEST_F(SqliteTest, InsertFailuresAreReportedWhateverTheFlags) {
  Open(0);
  Exec("CREATE TABLE p(id INTEGER PRIMARY KEY, name VARCHAR(20) UNIQUE)");
  // nmae is not a column of p, so every insert of it fails; the cases show which flags decide the
  // text that comes back.
  CSQLiteKeyValuePairList misspelt;
  misspelt.AddString("nmae", "x");
  struct Case {
    int32_t flags;
    const char* mustContain;  // in the error text; null: text left as it was
  };
  // With kSqlReportNames the missing name is reported, with or without kSqlRecordErrors. With only
  // kSqlRecordErrors the SQLite failure on the generated INSERT is reported. With no flags, errors
  // keeps its earlier text.
  const Case cases[] = {
      {kSqlRecordErrors | kSqlReportNames, "Missing field name \"\"nmae\"\""},
      {kSqlReportNames, "Missing field name \"\"nmae\"\""},
      {kSqlRecordErrors, "Error: SQL logic error (code 1, statement: INSERT INTO"},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    Open(c.flags);
    CString errors("untouched");
    EXPECT_FALSE(db->Insert("p", misspelt, errors)) << c.flags;
    if (c.mustContain) {
      EXPECT_NE(std::string(errors.c_str()).find(c.mustContain), std::string::npos) << errors.c_str();
      const std::string text = errors.c_str();
      // Name-check messages end with the table in parentheses, while SQLite failures quote the
      // generated statement, where the table appears as a quoted identifier.
      EXPECT_TRUE(text.find("(p)") != std::string::npos || text.find("INSERT INTO \"p\"") != std::string::npos)
          << "the table or the statement is named: " << text;
    } else {
      EXPECT_STREQ(errors.c_str(), "untouched");
    }
  }

  // A constraint violation: the insert and the one-shot execution both fail.
  Open(kSqlRecordErrors);
  CSQLiteKeyValuePairList row;
  row.AddString("name", "dup");
  CString errors;
  // The first insert of "dup" succeeds, and the second breaks the UNIQUE constraint. The prepared
  // path reports SQLite's standard text with code 19, while Execute hands back SQLite's own
  // message naming the constraint.
  ASSERT_TRUE(db->Insert("p", row, errors));
  EXPECT_FALSE(db->Insert("p", row, errors));
  EXPECT_EQ(std::string(errors.c_str()).rfind("\"Error: constraint failed (code 19, statement: INSERT INTO ", 0), 0u)
      << errors.c_str();
  // Cleared because the failed Insert left its text in errors.
  errors = "";
  EXPECT_FALSE(db->Execute("INSERT INTO p(name) VALUES('dup')", errors));
  EXPECT_NE(std::string(errors.c_str()).find("UNIQUE constraint failed"), std::string::npos) << errors.c_str();
}

// A prepared statement's failure carries SQLite's standard text of the code,
// the connection's own message going to the log; the one-shot execution
// hands back SQLite's own message. Only the message's key words are checked:
// SQLite words the rest differently from version to version.
TEST_F(SqliteTest, FailureTextsByEntryPoint) {
  Open(kSqlRecordErrors);
  Exec("CREATE TABLE u(name VARCHAR(20) UNIQUE)");
  Exec("CREATE TABLE n(a INTEGER NOT NULL)");
  Exec("INSERT INTO u VALUES('dup')");
  // Setting the log folder before the failures makes the connection's detailed message land in
  // sqlite.log. SetLevel returns the previous level, which is restored at the end.
  CAppLog::SetLogFolder((dir.Path() + "/").c_str());
  const int32_t level = CAppLog::SetLevel(2);
  struct Case {
    const char* sql;
    bool query;  // prepared with Query, else run with Execute
    int code;
    const char* standard;  // Query: the whole message part; null for Execute
    const char* detail;    // Query: in the log; Execute: in the message part
  };
  // The first two cases fail while preparing with Query and give nullptr. The rest fail in
  // Execute, including the NOT NULL and UNIQUE violations with code 19.
  const Case cases[] = {
      {"SELEC nonsense", true, 1, "SQL logic error", "syntax error"},
      {"SELECT nope FROM u", true, 1, "SQL logic error", "no such column: nope"},
      {"SELEC nonsense", false, 1, nullptr, "syntax error"},
      {"DELETE FROM missing", false, 1, nullptr, "no such table: missing"},
      {"INSERT INTO n VALUES(NULL)", false, 19, nullptr, "NOT NULL constraint failed: n.a"},
      {"INSERT INTO u VALUES('dup')", false, 19, nullptr, "UNIQUE constraint failed: u.name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + (c.query ? " (Query)" : " (Execute)"));
    CString errors("before");
    if (c.query)
      EXPECT_EQ(db->Query(c.sql, errors), nullptr);
    else
      EXPECT_FALSE(db->Execute(c.sql, errors));
    const std::string text = errors.c_str();
    // Every message ends with the code and the statement in parentheses; for the first case the
    // tail is " (code 1, statement: SELEC nonsense)".
    const std::string tail = " (code " + std::to_string(c.code) + ", statement: " + c.sql + ")";
    ASSERT_GT(text.size(), tail.size()) << text;
    EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // Drops the seven characters of "Error: " and the tail, leaving only the message part between
    // them.
    const std::string message = text.substr(7, text.size() - tail.size() - 7);
    if (c.query) {
      EXPECT_EQ(message, c.standard);
      const std::string log = storage_test::ReadFile(dir.File("sqlite.log"));
      EXPECT_NE(log.find(c.detail), std::string::npos) << log;
    } else {
      EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    }
  }
  // A statement's failing step: the standard text in its error list.
  auto insert = Query("INSERT INTO u VALUES('dup')");
  // Preparing succeeds here, but the step fails on the duplicate. The statement's error list holds
  // the standard text in quotes, followed by the original statement.
  EXPECT_FALSE(insert->Execute());
  EXPECT_EQ(insert->GetErrors().c_str(),
            std::string("\"Error: constraint failed (code 19, statement: INSERT INTO u VALUES('dup'))\""
                        " (original statement: INSERT INTO u VALUES('dup'))"));
  // Restores the level and log folder for later tests.
  CAppLog::SetLevel(level);
  CAppLog::SetLogFolder("");
}

TEST_F(SqliteTest, InsertChecksColumnCountAndTypes) {
  // All four flags are on, so column counts and declared types are both checked on insert.
  Open(kSqlRecordErrors | kSqlReportNames | kSqlCheckTypes | kSqlTrackFields);
  Exec("CREATE TABLE k(id INTEGER, name VARCHAR(20), when_ DATE)");
  CSQLiteKeyValuePairList two;
  two.AddInt32("id", 1);
  two.AddString("name", "a");
  CString errors;
  // Two values for three columns fail with the count message, naming the first missing column and
  // then the table in parentheses.
  EXPECT_FALSE(db->Insert("k", two, errors));
  EXPECT_STREQ(errors.c_str(), "Number of columns mismatch: is 2, should be 3, missing at least when_ (k)");

  CSQLiteKeyValuePairList wrongType;
  wrongType.AddString("id", "1");
  wrongType.AddString("name", "a");
  wrongType.AddDate("when_", "2020-01-01");
  // A string for the INTEGER column id fails the type check even though the count is right.
  EXPECT_FALSE(db->Insert("k", wrongType, errors));
  EXPECT_NE(std::string(errors.c_str()).find("Wrong field type on \"\"id\"\""), std::string::npos) << errors.c_str();

  CSQLiteKeyValuePairList good;
  good.AddInt32("id", 1);
  good.AddString("name", "a");
  good.AddDate("when_", "2020-01-01");
  EXPECT_TRUE(db->Insert("k", good, errors)) << errors.c_str();
  // k was empty, so the first stored row gets rowid 1.
  EXPECT_EQ(db->LastRowID(), 1);
}

// Names are identifiers and values are bound: neither can change the statement.
TEST_F(SqliteTest, NamesAreQuotedAndValuesBound) {
  Open(kSqlRecordErrors | kSqlReportNames);
  // The table and column names hold spaces and double quotes and are written here as SQL
  // identifiers with doubled quotes. Insert is given them raw.
  Exec("CREATE TABLE \"odd \"\"table\"\"\"(\"a b\" VARCHAR(10), \"x\"\"y\" INTEGER)");
  CSQLiteKeyValuePairList list;
  list.AddString("a b", "'); DROP TABLE x; --");
  list.AddInt32("x\"y", 5);
  CString errors;
  // The value looks like SQL, but it comes back as the same text and the table survives, so it was
  // bound rather than spliced into the statement.
  ASSERT_TRUE(db->Insert("odd \"table\"", list, errors)) << errors.c_str();
  auto st = Query("SELECT \"a b\" AS v, \"x\"\"y\" AS n FROM \"odd \"\"table\"\"\"");
  ASSERT_TRUE(st->Execute());
  EXPECT_STREQ(st->FieldAsString("v").c_str(), "'); DROP TABLE x; --");
  EXPECT_EQ(st->FieldAsInt32("n"), 5);
  // A quote inside is doubled and the whole is wrapped in quotes, so a"b becomes "a""b".
  EXPECT_STREQ(QuoteSqlIdentifier("a\"b").c_str(), "\"a\"\"b\"");
}

TEST_F(SqliteTest, QueryFailureDependsOnErrorRecording) {
  // With error recording, a bad statement gives nullptr and an error text that starts with "Error:
  // " and names the statement.
  Open(kSqlRecordErrors);
  CString errors;
  EXPECT_EQ(db->Query("SELEC nonsense", errors), nullptr);
  EXPECT_EQ(std::string(errors.c_str()).rfind("Error: ", 0), 0u);
  EXPECT_NE(std::string(errors.c_str()).find("statement: SELEC nonsense)"), std::string::npos);
  Open(0);
  CString untouched("same");
  // Without recording, Query still returns an object. It is unprepared, every call on it fails, a
  // column read gives -16384, and errors stays as it was.
  auto st = db->Query("SELEC nonsense", untouched);
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(st->IsPrepared());
  EXPECT_FALSE(st->Execute());
  EXPECT_FALSE(st->SetParamInt(1, 1));
  EXPECT_EQ(st->ColumnAsInt64(0), -16384);
  EXPECT_STREQ(untouched.c_str(), "same");
}

TEST_F(SqliteTest, OpenFailureAndClosedDatabase) {
  // A database that was never opened gives rowid 0 and refuses copy, insert and execute.
  CSQLiteDatabase closed(kSqlRecordErrors);
  EXPECT_EQ(closed.LastRowID(), 0);
  EXPECT_FALSE(closed.CopyToFile(CString(dir.File("never.db").c_str())));
  CSQLiteKeyValuePairList list;
  list.AddInt32("a", 1);
  CString errors;
  EXPECT_FALSE(closed.Insert("t", list, errors));
  // The folder does not exist, so opening fails. The last error starts with the failing step and
  // holds SQLite's code.
  EXPECT_FALSE(closed.LoadFromFile(CString(dir.File("missing/dir/x.db").c_str())));
  EXPECT_EQ(std::string(closed.GetLastError().c_str()).rfind("LoadFromFile:open: ", 0), 0u)
      << closed.GetLastError().c_str();
  EXPECT_EQ(closed.GetLastErrorCode(), 14);  // SQLITE_CANTOPEN
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_FALSE(closed.Execute("SELECT 1", errors));
  // Close on a database that is not open still clears the last error text and code.
  closed.Close();
  EXPECT_STREQ(closed.GetLastError().c_str(), "");
  EXPECT_EQ(closed.GetLastErrorCode(), 0);
}

TEST_F(SqliteTest, MemoryCopyWritesBackToAFileTheToolReads) {
  Open(0);
  Exec("CREATE TABLE m(v VARCHAR(20)); INSERT INTO m VALUES('before');");
  // Closes the file connection before the file is read into memory.
  db->Close();
  CSQLiteDatabase memory(kSqlRecordErrors);
  // The whole file is read into an in-memory database, and later changes stay in memory until
  // CopyToFile.
  ASSERT_TRUE(memory.LoadToMemoryFromFile(CString(dir.File("t.db").c_str()))) << memory.GetLastError().c_str();
  CString errors;
  ASSERT_TRUE(memory.Execute("UPDATE m SET v = 'after'; INSERT INTO m VALUES('added');", errors)) << errors.c_str();
  // The file itself is untouched until the copy.
  Open(0);
  auto st = Query("SELECT count(*) AS n FROM m");
  ASSERT_TRUE(st->Execute());
  // Still one row: neither the UPDATE nor the INSERT reached t.db.
  EXPECT_EQ(st->FieldAsInt32("n"), 1);
  // The statement is released before its database.
  st.reset();
  db.reset();

  const std::string out = dir.File("copy.db");
  // The target already holds non-database bytes; CopyToFile replaces them instead of failing.
  storage_test::WriteFile(out, "not a database, replaced by the copy");
  ASSERT_TRUE(memory.CopyToFile(CString(out.c_str()))) << memory.GetLastError().c_str();
  // The copy is read back with the sqlite3 shell as an independent reader. Without the tool the
  // test stops, after the copy has already succeeded.
  if (!storage_test::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 tool missing";
  std::string shown;
  ASSERT_EQ(storage_test::Run("sqlite3 " + storage_test::Quote(out) + " 'SELECT v FROM m ORDER BY rowid'", &shown), 0)
      << shown;
  EXPECT_EQ(shown, "after\nadded\n");
  // No temporary file is left beside it.
  int files = 0;
  // Counts regular files only: t.db and copy.db are expected, and nothing else.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

// The blob exports: a file stream (no block of its own) is bound as a copy
// and comes back intact; an empty blob gives -1 and an empty, rewound stream.
TEST_F(SqliteTest, BlobFromFileStreamRoundTrips) {
  Open(0);
  Exec("CREATE TABLE bl(id INTEGER PRIMARY KEY, data BLOB)");
  std::string bytes;
  // Writes 70000 patterned bytes to blob.bin as the blob to store.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 131) ^ (i >> 8)));
  storage_test::WriteFile(dir.File("blob.bin"), bytes);

  CString errors;
  auto insert = db->Query("INSERT INTO bl(data) VALUES(?1)", errors);
  Ref<CStreamFile> file(new CStreamFile());
  ASSERT_TRUE(file->Open(dir.File("blob.bin").c_str(), kOpenRead));
  // A null stream is refused with 0; the open file stream is accepted with 1.
  EXPECT_EQ(Host_CSQLiteStatement_SetParamBlob(insert.get(), 1, nullptr), 0);
  ASSERT_EQ(Host_CSQLiteStatement_SetParamBlob(insert.get(), 1, static_cast<CNBase*>(file.get())), 1);
  file->Close();  // the bound bytes are SQLite's own copy
  ASSERT_TRUE(insert->Execute());
  // A second row holds a zero-length blob.
  ASSERT_TRUE(db->Execute("INSERT INTO bl(data) VALUES(x'')", errors));

  auto read = db->Query("SELECT data FROM bl ORDER BY id", errors);
  ASSERT_TRUE(read->Execute());
  Ref<CStreamMemory> out(new CStreamMemory());
  // Returns the byte count and fills out with the blob; the position afterwards is 0.
  ASSERT_EQ(Host_CSQLiteStatement_ColumnAsBlob(read.get(), 0, static_cast<CNBase*>(out.get())), static_cast<int32_t>(bytes.size()));
  void* p = nullptr;
  int32_t n = 0;
  ASSERT_EQ(out->GetContentPtr(&p, &n), kStreamOk);
  EXPECT_EQ(std::string(static_cast<const char*>(p), static_cast<size_t>(n)), bytes);
  EXPECT_EQ(out->Position(), 0);
  ASSERT_TRUE(read->Next());
  // The empty blob gives -1, and out is emptied and rewound.
  EXPECT_EQ(Host_CSQLiteStatement_ColumnAsBlob(read.get(), 0, static_cast<CNBase*>(out.get())), -1);
  EXPECT_EQ(out->GetSize(), 0);
  EXPECT_EQ(out->Position(), 0);
}

// A database from outside: its schema's functions do not run, writes to the
// schema table are refused, and the reading is cut off after the bound.
TEST_F(SqliteTest, UntrustedReadingIsBounded) {
  Open(1);
  // The recursive CTE fills n with 1 to 2000.
  Exec("CREATE TABLE n(x INTEGER);"
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) INSERT INTO n SELECT x FROM c;");
  // The self-join compares 2000 × 2000 = 4,000,000 pairs, so with the bound of 5 its step is
  // interrupted and the statement records an interrupt error.
  ASSERT_TRUE(db->ReadUntrusted(5));
  CString errors;
  auto st = db->Query(CString("SELECT count(*) FROM n a, n b WHERE a.x + b.x = 7"), errors);
  ASSERT_TRUE(st && st->IsPrepared());
  EXPECT_FALSE(st->Execute());
  EXPECT_NE(std::string(st->GetErrors().c_str()).find("interrupt"), std::string::npos) << st->GetErrors().c_str();
  // With untrusted reading on, turning on writable_schema and deleting from sqlite_master is
  // refused.
  EXPECT_FALSE(db->Execute(CString("PRAGMA writable_schema = ON; DELETE FROM sqlite_master"), errors));

  ASSERT_TRUE(db->ReadUntrusted(0));  // no bound
  EXPECT_TRUE(st->Execute());
  // Pairs of 1 to 2000 summing to 7 are (1,6), (2,5), (3,4) and their mirrors, 6 in all.
  EXPECT_EQ(st->ColumnAsInt64(0), 6);
  db->Close();
  // Once the database is closed, ReadUntrusted fails.
  EXPECT_FALSE(db->ReadUntrusted(5));
}
