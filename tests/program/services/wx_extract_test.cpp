// Product archives as the weather servers deliver them: 7-Zip archives whose
// password is the access record's text followed by the archive's name,
// opened in memory through the library's 7-Zip plugin.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "services/top_meteo.h"

namespace {

// archive.7z with the given files, made by the 7z tool; empty when it is missing.
QByteArray MakeArchive(const QTemporaryDir& dir, const QString& password, const QList<QPair<QString, QByteArray>>& files) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("7z"));
  if (tool.isEmpty()) return {};
  QStringList args = {QStringLiteral("a"), QStringLiteral("-p") + password, QStringLiteral("archive.7z")};
  for (const auto& [name, bytes] : files) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    args << name;
  }
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(tool, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QFile a(dir.filePath(QStringLiteral("archive.7z")));
  return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
}

TEST(WxExtract, ProductsOpenWithTextAndArchiveName) {
  QTemporaryDir dir;
  const QByteArray grid = QByteArray("CDF\x01", 4) + QByteArray(5000, 'g');
  const QByteArray archive =
      MakeArchive(dir, QStringLiteral("textwind_1.7z"), {{QStringLiteral("wind.nc"), grid}, {QStringLiteral("h.nc"), "hh"}});
  if (archive.isEmpty()) GTEST_SKIP() << "the 7z tool is not installed";
  TTopMeteoEnv env;
  env.Extractor = MakeLibraryExtractor();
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
  EXPECT_TRUE(lines.contains(QStringLiteral("ExtractProducts: 1 products, passLen=4")));

  TWxBlobs none;
  EXPECT_FALSE(wx.ExtractProducts({{QStringLiteral("other.7z"), archive}}, QStringLiteral("text"), none));
  EXPECT_FALSE(wx.ExtractProducts({}, QStringLiteral("text"), none));
}

TEST(WxExtract, MissingPluginIsLoggedAndFails) {
  TTopMeteoEnv env;
  QStringList lines;
  env.Log = [&lines](const QString& l) { lines << l; };
  TTopMeteo wx(std::move(env));
  TWxBlobs out;
  EXPECT_FALSE(wx.ExtractProducts({{QStringLiteral("a.7z"), QByteArray("x")}}, QStringLiteral("p"), out));
  EXPECT_TRUE(lines.contains(QStringLiteral("ExtractProducts: 7zip not loaded!")));
}

}  // namespace
