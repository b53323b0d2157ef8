#include "core/cstream_utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "binding/sqlite_database.h"
#include "binding/streams.h"
#include "core/json_utils.h"
#include "core/owned_results.h"

namespace {

QByteArray Content(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* bytes = stream.GetContentPtr(size);
  return bytes ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
}

QByteArray Binary() {
  QByteArray b;
  for (int i = 0; i < 3000; ++i) b.append(static_cast<char>(i * 7));
  return b;
}

TEST(CStreams, LibraryStreamToMemoryStreamAndBack) {
  EXPECT_EQ(CStreamToMemStream(nullptr), nullptr);
  EXPECT_EQ(StreamToCStream(nullptr), nullptr);

  const QByteArray bytes = Binary();
  QBuffer source;
  source.setData(bytes);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  source.seek(100);
  const std::unique_ptr<TCStreamMemory> library = StreamToCStream(&source);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Content(*library), bytes) << "the whole stream, not from its position";
  EXPECT_EQ(source.pos(), 100);

  const std::unique_ptr<QBuffer> back = CStreamToMemStream(library.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pos(), 0);
  EXPECT_EQ(back->readAll(), bytes);

  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  const std::unique_ptr<TCStreamMemory> none = StreamToCStream(&empty);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(Content(*none).isEmpty());
  EXPECT_EQ(CStreamToMemStream(none.get())->size(), 0);
}

TEST(CStreams, FileStreamInTheMiddleIsCopiedWholeAndKeepsItsPosition) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("data.bin")));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write(Binary());
  file.seek(1234);
  const std::unique_ptr<TCStreamMemory> library = StreamToCStream(&file);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(Content(*library), Binary());
  EXPECT_EQ(file.pos(), 1234);
}

TEST(CStreams, JsonFromALibraryStream) {
  QBuffer text;
  text.setData(R"({"a":{"b":1.5},"s":"ü"})");
  text.open(QIODevice::ReadOnly);
  const std::unique_ptr<TCStreamMemory> library = StreamToCStream(&text);
  const std::unique_ptr<TJSONObject> root = JsonLoadFromCStream(library.get());
  ASSERT_NE(root, nullptr);
  double b = 0;
  QString s;
  EXPECT_TRUE(JsonGetDouble(root.get(), QStringLiteral("a.b"), b));
  EXPECT_EQ(b, 1.5);
  EXPECT_TRUE(JsonGetString(root.get(), QStringLiteral("s"), s));
  EXPECT_EQ(s, QStringLiteral("ü"));
  EXPECT_EQ(JsonLoadFromCStream(nullptr), nullptr);
  TCStreamMemory notJson;
  notJson.SetContentPtr("[1,2]", 5);
  EXPECT_EQ(JsonLoadFromCStream(&notJson), nullptr);
}

TEST(OwnedResults, QueryOwnedFinalisesTheStatementWithItsWrapper) {
  QString errors;
  EXPECT_EQ(QueryOwned(nullptr, QStringLiteral("SELECT 1"), errors), nullptr);
  QTemporaryDir dir;
  TCSQLiteDatabase db(1);
  ASSERT_TRUE(db.LoadFromFile(dir.filePath(QStringLiteral("owned.db"))));
  ASSERT_TRUE(db.Execute(QStringLiteral("CREATE TABLE t (v INTEGER)"), errors)) << errors.toStdString();
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<TCSQLiteStatement> insert = QueryOwned(&db, QStringLiteral("INSERT INTO t VALUES (?)"), errors);
    ASSERT_NE(insert, nullptr) << errors.toStdString();
    EXPECT_TRUE(insert->OwnCObjPtr());
    insert->SetParamInt(1, round);
    EXPECT_TRUE(insert->Execute());
  }
  std::unique_ptr<TCSQLiteStatement> count = QueryOwned(&db, QStringLiteral("SELECT COUNT(*) FROM t"), errors);
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(count->Execute());
  EXPECT_EQ(count->ColumnAsInt64(0), 3);
  count.reset();
  EXPECT_EQ(QueryOwned(&db, QStringLiteral("SELECT FROM nowhere"), errors), nullptr);
  EXPECT_FALSE(errors.isEmpty());
}

}  // namespace
