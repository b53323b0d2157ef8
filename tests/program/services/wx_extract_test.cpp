// Product archives as the weather servers deliver them: 7-Zip archives whose
// password is the access record's text followed by the archive's name,
// opened in memory through the library's 7-Zip plugin.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "services/top_meteo.h"
#include "weather_archives.h"

namespace {

TEST(WxExtract, ProductsOpenWithTextAndArchiveName) {
  // Skips when the tool that builds test archives is absent.
  if (const std::string missing = weather_archives::SevenZipMissing(); !missing.empty()) GTEST_SKIP() << missing;
  QTemporaryDir dir;
  // A 5004-byte payload, large enough to check that longer entries come back intact.
  const QByteArray grid = QByteArray("CDF\x01", 4) + QByteArray(5000, 'g');
  const std::string packed = weather_archives::MakeArchive(dir.path().toStdString(), "textwind_1.7z",
                                                           {{"wind.nc", grid.toStdString()}, {"h.nc", "hh"}});
  ASSERT_FALSE(packed.empty());
  const QByteArray archive = QByteArray::fromStdString(packed);
  TTopMeteoEnv env;
  env.Extractor = MakeLibraryExtractor();
  // Skips when the library plugin cannot be loaded.
  if (!env.Extractor->Loaded()) GTEST_SKIP() << "the 7-Zip plugin is not installed";
  QStringList lines;
  env.Log = [&lines](const QString& l) { lines << l; };
  TTopMeteo wx(std::move(env));

  TWxBlobs products;
  ASSERT_TRUE(wx.ExtractProducts({{QStringLiteral("wind_1.7z"), archive}}, QStringLiteral("text"), products));
  ASSERT_EQ(products.size(), 2u);
  QMap<QString, QByteArray> byName;
  for (const auto& [name, bytes] : products) byName[name] = bytes;
  EXPECT_EQ(byName.value(QStringLiteral("wind.nc")), grid);
  EXPECT_EQ(byName.value(QStringLiteral("h.nc")), QByteArray("hh"));
  // passLen=4 is the length of the record text "text".
  EXPECT_TRUE(lines.contains(QStringLiteral("ExtractProducts: 1 products, passLen=4")));

  TWxBlobs none;
  // The same bytes under another archive name do not open, since the name is part of the password;
  // an empty archive list also fails.
  EXPECT_FALSE(wx.ExtractProducts({{QStringLiteral("other.7z"), archive}}, QStringLiteral("text"), none));
  EXPECT_FALSE(wx.ExtractProducts({}, QStringLiteral("text"), none));
}

TEST(WxExtract, MissingPluginIsLoggedAndFails) {
  // A default environment has no loaded extractor, so extraction fails at once and logs it.
  TTopMeteoEnv env;
  QStringList lines;
  env.Log = [&lines](const QString& l) { lines << l; };
  TTopMeteo wx(std::move(env));
  TWxBlobs out;
  EXPECT_FALSE(wx.ExtractProducts({{QStringLiteral("a.7z"), QByteArray("x")}}, QStringLiteral("p"), out));
  EXPECT_TRUE(lines.contains(QStringLiteral("ExtractProducts: 7zip not loaded!")));
}

}  // namespace
