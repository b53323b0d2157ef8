#include "core/countries.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <set>

#include "core/image_utils.h"

namespace {

// A small table of our own: CR LF lines, a country on two continents, lines
// that must be skipped.
const char* const Table =
    "EU AT AUT 40 Austria, Republic of\r\n"
    "AS RU RUS 643 Russian Federation\r\n"
    "EU RU RUS 643 Russian Federation\r\n"
    "EU DE DEU 276 Germany\r\n"
    "EU CH CHE x Switzerland\r\n"   // numeric code not a number
    "EU LI LIE\r\n"                 // too few parts
    "EU FR FRA 250 F\r\n"           // name of one character
    "\r\n"
    "OC AU AUS 36 Australia\r\n";

bool Load(TCountryContainer& c, const QByteArray& text) {
  QByteArray data = text;
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  return c.LoadFromStream(buf);
}

QByteArray PngFlag(QColor colour, QSize size = {16, 11}) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "png");
  return bytes;
}

TEST(Countries, LoadFromStream) {
  TCountryContainer c;
  ASSERT_TRUE(Load(c, Table));
  ASSERT_EQ(c.Count(), 5);  // placeholder, Australia, Austria, Germany, Russia

  const TCountry& placeholder = *c.List()[0];
  EXPECT_EQ(placeholder.Index, 0);
  EXPECT_EQ(placeholder.Code2, "xx");
  EXPECT_EQ(placeholder.ShortName, "");

  const TCountry& at = c.Find("AT");
  EXPECT_EQ(at.ShortName, "Austria");
  EXPECT_EQ(at.FullName, "Republic of Austria");
  EXPECT_EQ(at.Code3, "AUT");
  EXPECT_EQ(at.NumericCode, 40);
  EXPECT_EQ(at.Continent, "EU");
  EXPECT_EQ(&c.Find("at"), &at);
  EXPECT_EQ(&c.Find("At"), &at);
  EXPECT_EQ(&c.FindByCode3("aut"), &at);
  EXPECT_EQ(c.Find("ZZ").Code2, "xx");
  EXPECT_EQ(c.FindByCode3("zzz").Code2, "xx");
  EXPECT_EQ(c.Find("CH").Code2, "xx");
  EXPECT_EQ(c.Find("FR").Code2, "xx");

  // On two continents, in the table once; the first line wins.
  EXPECT_EQ(c.Find("RU").Continent, "AS");
  int russians = 0;
  for (const TCountry* country : c.List()) russians += country->Code2 == "RU";
  EXPECT_EQ(russians, 1);

  // Sorted by short name, indexes consecutive.
  const auto names = c.GetNameList();
  ASSERT_EQ(names.size(), 5);
  EXPECT_EQ(names[0].first, "");
  EXPECT_EQ(names[1], (std::pair<QString, QString>("Australia", "AU")));
  EXPECT_EQ(names[2].first, "Austria");
  for (int i = 0; i < c.Count(); ++i) EXPECT_EQ(c.List()[i]->Index, i);

  QString name;
  EXPECT_TRUE(c.TryGetName("de", name));
  EXPECT_EQ(name, "Germany");
  EXPECT_FALSE(c.TryGetName("ZZ", name));
}

TEST(Countries, LookupsNeverFail) {
  TCountryContainer empty;
  EXPECT_EQ(empty.Find("AT").Code2, "xx");
  EXPECT_EQ(empty.FindByCode3("AUT").Code2, "xx");
  EXPECT_FALSE(Load(empty, "nothing useful\r\n"));
  EXPECT_EQ(empty.Count(), 1);  // the placeholder
}

TEST(Countries, FlagsFromArchive) {
  TCountryContainer c;
  ASSERT_TRUE(Load(c, Table));
  const QByteArray zip = ZipListToStream({{"16/", {}},
                                          {"16/at_16.png", PngFlag(Qt::red)},
                                          {"16/de_16.png", PngFlag(Qt::black, {32, 22})},
                                          {"16/zz_16.png", PngFlag(Qt::blue)},    // no such country
                                          {"16/au_16.png", "not a png"},           // left without flag
                                          {"32/ru_32.png", PngFlag(Qt::white)}});  // other size: ignored
  QBuffer buf;
  buf.setData(zip);
  buf.open(QIODevice::ReadOnly);
  ASSERT_TRUE(c.LoadFlagsFromStream(buf));
  EXPECT_EQ(c.Find("AT").Flag.size(), QSize(16, 11));
  EXPECT_TRUE(c.Find("AU").Flag.isNull());
  EXPECT_TRUE(c.Find("RU").Flag.isNull());

  const QList<QImage> images = c.CreateFlagImageList();
  ASSERT_EQ(images.size(), c.Count());
  for (const QImage& img : images) EXPECT_EQ(img.size(), QSize(16, 11));
  EXPECT_EQ(images[c.Find("AT").Index].pixelColor(8, 5), QColor(Qt::red));
  EXPECT_EQ(images[c.Find("DE").Index].pixelColor(8, 5), QColor(Qt::black));  // stretched onto 16 × 11
  EXPECT_EQ(images[c.Find("AU").Index].pixelColor(8, 5).alpha(), 0);          // empty image
}

// The table and flags built into the program from the system's country data.
TEST(Countries, BuiltInResources) {
  TCountryContainer c;
  ASSERT_TRUE(c.LoadFromResource("CONT_CTRY"));
  EXPECT_GT(c.Count(), 240);
  EXPECT_FALSE(c.LoadFromResource("NO_SUCH_RESOURCE"));
  ASSERT_TRUE(c.LoadFromResource("CONT_CTRY"));
  ASSERT_TRUE(c.LoadFlagsFromResource("FLAGS"));
  EXPECT_FALSE(c.LoadFlagsFromResource("NO_SUCH_RESOURCE"));

  const TCountry& at = c.Find("at");
  EXPECT_EQ(at.ShortName, "Austria");
  EXPECT_EQ(at.Code3, "AUT");
  EXPECT_EQ(at.NumericCode, 40);
  EXPECT_EQ(at.Continent, "EU");
  EXPECT_EQ(at.Flag.size(), QSize(16, 11));
  EXPECT_EQ(&c.FindByCode3("aut"), &at);
  EXPECT_EQ(c.Find("DE").ShortName, "Germany");
  EXPECT_EQ(c.Find("RU").NumericCode, 643);

  std::set<QString> codes;
  for (const TCountry* country : c.List()) EXPECT_TRUE(codes.insert(country->Code2.toUpper()).second);
  EXPECT_EQ(c.GetNameList().first().first, "");
  EXPECT_EQ(c.CreateFlagImageList().size(), c.Count());
  int withFlag = 0;
  for (const TCountry* country : c.List()) withFlag += !country->Flag.isNull();
  EXPECT_GT(withFlag, 200);
}

}  // namespace
