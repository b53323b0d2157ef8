// Extraction into the program's own blocks: the items are appended to the
// caller's list as the library writes them, and a failed extraction takes
// back only what it appended.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "binding/seven_zip_mem.h"
#include "binding/streams.h"
#include "weather_archives.h"

namespace {

using TItems = std::vector<std::pair<QString, QByteArray>>;

TEST(SevenZipItems, ItemsGoStraightIntoTheListAndAFailureTakesThemBack) {
  if (const std::string missing = weather_archives::SevenZipMissing(); !missing.empty()) GTEST_SKIP() << missing;
  QTemporaryDir dir;
  const std::string big(300000, 'q');
  // Open headers: a wrong password shows only once the first item has begun.
  const QByteArray archive = QByteArray::fromStdString(
      weather_archives::MakeArchive(dir.path().toStdString(), "pw", {{"a.bin", big}, {"b.txt", "bee"}}, ""));
  ASSERT_FALSE(archive.isEmpty());
  TCStreamPtrMemory source;
  source.SetContentPtr(archive.constData(), static_cast<int32_t>(archive.size()));

  const TItems before = {{QStringLiteral("kept"), QByteArray("x")}};
  struct Case {
    const char* password;
    bool ok;
    TItems expected;
  };
  const Case cases[] = {
      {"pw", true,
       {before[0], {QStringLiteral("a.bin"), QByteArray::fromStdString(big)}, {QStringLiteral("b.txt"), "bee"}}},
      {"wrong", false, before},
  };
  for (const Case& c : cases) {
    TCSevenZipMem zip;
    TItems items = before;
    EXPECT_EQ(zip.ExtractItems(&source, QString::fromLatin1(c.password), items), c.ok) << c.password;
    EXPECT_EQ(items, c.expected) << c.password;
    // The failure comes from an item's bytes, so the item had begun.
    EXPECT_EQ(zip.GetLastError().startsWith(QStringLiteral("Extract archive: ")), !c.ok)
        << zip.GetLastError().toStdString();
    // The object keeps the paths only.
    EXPECT_EQ(zip.GetCount(), c.ok ? 2 : 0);
    for (int32_t i = 0; i < zip.GetCount(); ++i) EXPECT_TRUE(zip.GetStream(i).isEmpty()) << i;
  }
}

}  // namespace
