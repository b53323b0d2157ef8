// The SQLite, secrets and 7-Zip exports as the program sees them: through
// the C header alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cloud/cloud.h"

namespace {

class TempDb {
 public:
  TempDb() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-sqlx-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    FDir = tmpl;
  }
  ~TempDb() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  std::string File() const { return FDir + "/x.db"; }

 private:
  std::string FDir;
};

// A text result, freed after copying.
std::string Take(char* text) {
  std::string s = text ? text : "<null>";
  Host_NStr_Free(text);
  return s;
}

}  // namespace

// Every call passes its in/out error text by address, so a call can swap in a new host string.
// That is why errors starts as a host-allocated copy and is freed only once, at 106.
TEST(StorageExports, SqliteInsertQueryAndNoValues) {
  TempDb dir;
  // The database is created with a flag of 1 and has not been opened yet; LoadFromFile creates the
  // file at dir.File() on first use.
  HostObj db = Host_new_CSQLiteDatabase(1);
  // Before any file is loaded, LastRowID answers 0 rather than failing.
  EXPECT_EQ(Host_CSQLiteDatabase_LastRowID(db), 0) << "never opened";
  ASSERT_EQ(Host_CSQLiteDatabase_LoadFromFile(db, dir.File().c_str()), 1);
  char* errors = Host_NStr_Dup("");
  ASSERT_EQ(Host_CSQLiteDatabase_Execute(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, d DOUBLE PRECISION,"
                                             " s VARCHAR(10), w DATE)", &errors), 1);

  HostObj list = Host_new_CSQLiteKeyValuePairList();
  Host_CSQLiteKeyValuePairList_AddInt32(list, "n", 0);
  Host_CSQLiteKeyValuePairList_AddDouble(list, "d", -16384.0);
  // A null string value is accepted as an item; the read-back at 84 shows it comes out as "".
  Host_CSQLiteKeyValuePairList_AddString(list, "s", nullptr);
  Host_CSQLiteKeyValuePairList_AddDate(list, "w", "1855-02-20");
  EXPECT_EQ(Host_CSQLiteKeyValuePairList_GetSize(list), 4);
  // Index 3 is the last valid index of the four items; items are counted from zero.
  EXPECT_NE(Host_CSQLiteKeyValuePairList_GetAt(list, 3), nullptr);
  int64_t id = 0;
  // The out id receives the new row's key, so the first row into the empty table gets 1.
  ASSERT_EQ(Host_CSQLiteDatabase_Insert(db, "t", list, "id", &id, &errors), 1) << errors;
  EXPECT_EQ(id, 1);
  // The same list inserts again unchanged, so Insert neither consumes nor empties it; the second
  // row gets 2.
  ASSERT_EQ(Host_CSQLiteDatabase_Insert(db, "t", list, "id", &id, &errors), 1);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(Host_CSQLiteDatabase_LastRowID(db), 2);
  // The same key twice is two items; an unknown column fails with SQLite's
  // text of the code and the statement, which names the column.
  Host_CSQLiteKeyValuePairList_AddInt32(list, "n", 1);
  // Five, not four: AddInt32 with an existing key appends a new item and does not replace the old
  // one.
  EXPECT_EQ(Host_CSQLiteKeyValuePairList_GetSize(list), 5);
  Host_CSQLiteKeyValuePairList_AddInt32(list, "nope", 1);
  EXPECT_EQ(Host_CSQLiteDatabase_Insert(db, "t", list, "id", &id, &errors), 0);
  // A failed insert writes -16384 into the out id instead of leaving the previous 2 there.
  EXPECT_EQ(id, -16384);
  // rfind with position 0 is a starts-with check on the error text.
  EXPECT_EQ(std::string(errors).rfind("Error: SQL logic error (code 1, statement: INSERT INTO \"t\" (", 0), 0u) << errors;
  EXPECT_NE(std::string(errors).find("\"nope\""), std::string::npos) << errors;
  Host_CSQLiteKeyValuePairList_Clear(list);
  EXPECT_EQ(Host_CSQLiteKeyValuePairList_GetSize(list), 0);
  Host_delete_CSQLiteKeyValuePairList(list);

  // Query only prepares the statement; a failure gives null and puts the reason in errors, as 104
  // shows.
  HostObj st = Host_CSQLiteDatabase_Query(db, "SELECT n, d, s, w FROM t WHERE id = 1", &errors);
  ASSERT_NE(st, nullptr) << errors;
  // Execute steps onto the first result row, so values can be read straight away.
  ASSERT_EQ(Host_CSQLiteStatement_Execute(st), 1);
  EXPECT_EQ(Host_CSQLiteStatement_HasData(st), 1);
  // Column 0 holds the integer 0; ColumnAsReal converts it and returns 0.0.
  EXPECT_EQ(Host_CSQLiteStatement_ColumnAsReal(st, 0), 0.0);
  EXPECT_EQ(Host_CSQLiteStatement_ColumnAsReal(st, 1), -16384.0);
  // The column is named "n" but is looked up as "N", so field names are matched without regard to
  // letter case.
  EXPECT_EQ(Host_CSQLiteStatement_FieldAsInt32(st, "N"), 0);
  EXPECT_EQ(Take(Host_CSQLiteStatement_FieldAsString(st, "s")), "");
  EXPECT_EQ(Take(Host_CSQLiteStatement_FieldAsDate(st, "w")), "1855-02-20");
  // GetFieldName counts columns from zero, so index 3 is the fourth selected column, w.
  EXPECT_EQ(Take(Host_CSQLiteStatement_GetFieldName(st, 3)), "w");
  EXPECT_EQ(Host_CSQLiteStatement_GetColumnIndex(st, "d"), 1);
  // Binding a null stream is refused with 0, yet it leaves HasErrors at 0, as the next line
  // checks.
  EXPECT_EQ(Host_CSQLiteStatement_SetParamBlob(st, 1, nullptr), 0);
  EXPECT_EQ(Host_CSQLiteStatement_HasErrors(st), 0);
  EXPECT_EQ(Take(Host_CSQLiteStatement_GetStatement(st)), "SELECT n, d, s, w FROM t WHERE id = 1");
  // Next still returns 1 when it steps past the only row; the end of the rows shows only through
  // HasData.
  ASSERT_EQ(Host_CSQLiteStatement_Next(st), 1);
  EXPECT_EQ(Host_CSQLiteStatement_HasData(st), 0);
  Host_delete_CSQLiteStatement(st);

  // A text bound through the export is never NULL.
  HostObj typed = Host_CSQLiteDatabase_Query(db, "SELECT typeof(?1)", &errors);
  // The value of typeof(?1) shows the storage class actually bound; for a null string it is
  // "text".
  ASSERT_EQ(Host_CSQLiteStatement_SetParamString(typed, 1, nullptr), 1);
  ASSERT_EQ(Host_CSQLiteStatement_Execute(typed), 1);
  // A result column without an alias is named after its expression text.
  EXPECT_EQ(Take(Host_CSQLiteStatement_GetFieldName(typed, 0)), "typeof(?1)");
  EXPECT_EQ(Take(Host_CSQLiteStatement_FieldAsString(typed, "typeof(?1)")), "text");
  Host_delete_CSQLiteStatement(typed);

  // Invalid SQL: no statement, the reason in the in/out text.
  EXPECT_EQ(Host_CSQLiteDatabase_Query(db, "SELEC 1", &errors), nullptr);
  EXPECT_EQ(std::string(errors).rfind("Error: ", 0), 0u) << errors;
  // The text is freed here because the next check starts from a null pointer instead.
  Host_NStr_Free(errors);
  // A null in/out pointer value reads as "" and comes back as a copy.
  char* fresh = nullptr;
  EXPECT_EQ(Host_CSQLiteDatabase_Execute(db, "SELECT 1", &fresh), 1);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh, "");
  Host_NStr_Free(fresh);

  Host_delete_CSQLiteDatabase(db);
  // Deleting a null handle does nothing, which the test relies on.
  Host_delete_CSQLiteDatabase(nullptr);
  // A statement made directly, not by Query, has nothing prepared, so Execute and any bind return
  // 0.
  HostObj empty = Host_new_CSQLiteStatement();
  EXPECT_EQ(Host_CSQLiteStatement_Execute(empty), 0);
  EXPECT_EQ(Host_CSQLiteStatement_SetParamInt(empty, 1, 1), 0);
  Host_delete_CSQLiteStatement(empty);
  Host_delete_CSQLiteKeyValuePairItem(Host_new_CSQLiteKeyValuePairItem());
}

TEST(StorageExports, SecretsCountAndStayOutOfTheLibraryText) {
  HostObj secrets = Host_CreateNewCloudSecrets();
  ASSERT_NE(secrets, nullptr);
  // A new secrets object starts with one reference; AddRef and Release return the count after the
  // change.
  EXPECT_EQ(Host_ICloudSecrets_AddRef(secrets), 2);
  EXPECT_EQ(Host_ICloudSecrets_Release(secrets), 1);
  // The count reaches zero here, so the handle is not used again.
  EXPECT_EQ(Host_ICloudSecrets_Release(secrets), 0);

  // What `strings libcloud.so` would show: none of the credentials.
  std::ifstream in(CLOUD_LIBRARY_FILE, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size check stops a missing or empty file from passing every absence check below with
  // nothing to search.
  ASSERT_GT(image.size(), 100000u);
  // The list also holds short prefixes, so even partial fragments of the values must not appear
  // anywhere in the image.
  for (const char* credential :
       {"vls-desktop-client", "vls-desktop-scope", "Kq3v9ZmT2pXw7RbN4sLd8HfJ", "vls-upload-client",
        "Tn6YcW1eQa5UkP0oGx3Ri7Vz", "vls-score-client", "Hb2Mf8Lq6Sw1Ze4Nc9Ja3Pv7", "vls-stats-client",
        "Ud5Xk0Gr8Yt3Bm6Wh1Eo4Cs9", "vls-", "Kq3v9Zm"})
    EXPECT_EQ(image.find(credential), std::string::npos) << credential;
}

TEST(StorageExports, SevenZipLibraryPathComesBackAsACopy) {
  char* path = Host_NStr_Dup("/opt/other/7z.so");
  // SetLibPath takes the path by address and hands back a new copy in its place, so the old
  // pointer must not be freed as well.
  Host_CSevenZipMem_SetLibPath(&path);
  EXPECT_STREQ(path, "/opt/other/7z.so");
  Host_NStr_Free(path);
  path = nullptr;  // empty restores the default
  Host_CSevenZipMem_SetLibPath(&path);
  // After a null path, the call writes the built-in default back into the pointer.
  EXPECT_STREQ(path, "/usr/lib/p7zip/7z.so");
  Host_NStr_Free(path);
  HostObj archive = Host_new_CSevenZipMem();
  ASSERT_NE(archive, nullptr);
  Host_delete_CSevenZipMem(archive);
  // Deleting a null archive handle is a no-op.
  Host_delete_CSevenZipMem(nullptr);
}

// A blob bound from a file stream (which has no block of its own) is stored
// intact; an empty blob reads as -1 and leaves the stream empty.
TEST(StorageExports, SqliteBlobFromFileStream) {
  TempDb dir;
  std::string bytes;
  // The 50000-byte pattern starts with a zero byte and has zeros inside it, so any handling that
  // stops at a NUL would cut the blob short.
  for (int i = 0; i < 50000; ++i) bytes.push_back(static_cast<char>(i * 7 + (i >> 9)));
  const std::string path = dir.File() + ".bin";
  // The unnamed ofstream closes at the end of the statement, so the file is complete before
  // CStreamFile opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  HostObj db = Host_new_CSQLiteDatabase(1);
  ASSERT_EQ(Host_CSQLiteDatabase_LoadFromFile(db, dir.File().c_str()), 1);
  char* errors = nullptr;
  ASSERT_EQ(Host_CSQLiteDatabase_Execute(db, "CREATE TABLE b(id INTEGER PRIMARY KEY, data BLOB)", &errors), 1);
  HostObj insert = Host_CSQLiteDatabase_Query(db, "INSERT INTO b(data) VALUES(?1)", &errors);
  HostObj file = Host_new_CStreamFile(path.c_str(), 1);
  ASSERT_EQ(Host_CStreamBase_IsOpen(file), 1);
  ASSERT_EQ(Host_CSQLiteStatement_SetParamBlob(insert, 1, file), 1);
  Host_delete_CStreamFile(file);  // the statement holds its own copy
  ASSERT_EQ(Host_CSQLiteStatement_Execute(insert), 1);
  Host_delete_CSQLiteStatement(insert);
  // x'' is an empty blob literal, stored as the second row for the -1 case.
  ASSERT_EQ(Host_CSQLiteDatabase_Execute(db, "INSERT INTO b(data) VALUES(x'')", &errors), 1);

  HostObj read = Host_CSQLiteDatabase_Query(db, "SELECT data FROM b ORDER BY id", &errors);
  ASSERT_EQ(Host_CSQLiteStatement_Execute(read), 1);
  HostObj memory = Host_new_CStreamMemory();
  // ColumnAsBlob fills the memory stream and returns the number of bytes, 50000 here.
  ASSERT_EQ(Host_CSQLiteStatement_ColumnAsBlob(read, 0, memory), static_cast<int32_t>(bytes.size()));
  int32_t size = 0;
  const void* content = Host_CStreamBase_GetContentPtr(memory, &size);
  ASSERT_EQ(size, static_cast<int32_t>(bytes.size()));
  // Comparing sized strings also checks the embedded zero bytes, which a C-string comparison would
  // skip.
  EXPECT_TRUE(std::string(static_cast<const char*>(content), static_cast<size_t>(size)) == bytes);
  ASSERT_EQ(Host_CSQLiteStatement_Next(read), 1);
  EXPECT_EQ(Host_CSQLiteStatement_ColumnAsBlob(read, 0, memory), -1);
  // The size is 0, not the 50000 bytes left from the first row, so reading the empty blob resets
  // the stream.
  Host_CStreamBase_GetContentPtr(memory, &size);
  EXPECT_EQ(size, 0);
  // Without a target stream the call still answers -1 and does not crash.
  EXPECT_EQ(Host_CSQLiteStatement_ColumnAsBlob(read, 0, nullptr), -1);
  Host_delete_CStreamMemory(memory);
  Host_delete_CSQLiteStatement(read);
  Host_NStr_Free(errors);
  Host_delete_CSQLiteDatabase(db);
}
