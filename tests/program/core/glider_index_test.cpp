/*
 * Checks glider-name normalizing, the similarity score between names, and the look-up of entries
 * in a small list file. The fixture writes that list to a fresh temporary folder before each of
 * its tests, and FindGliderIndex and GliderIndexNameList read it back by path. FindGliderIndex
 * returns an index and fills a TGliderIndexMatch with the entry's other fields. When there is no
 * match or no file, it returns the caller's default and leaves the match untouched.
 */
#include "core/glider_index.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A small list, deliberately out of order, in the 8-bit form the list has.
const char kList[] =
    "LS8=108.5,LS 8,x,Standard,2\r\n"
    "ASK21=82,ASK 21,x,Club\r\n"
    "DUODISCUSOHNEEZ=112,Duo Discus (FG),x,Double,1.5\r\n"
    "\r\n"
    "KA6CR=n/a,Ka 6 CR\r\n"
    "Z\xe9phyr=90\r\n";

// Each test gets its own temporary folder and list file, so no test sees a file left behind by
// another.
class GliderIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    // A temporary folder that could not be made would leave FPath pointing nowhere, so the test
    // stops here.
    ASSERT_TRUE(FDir.isValid());
    FPath = FDir.filePath("gindex.txt");
    QFile f(FPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kList);
  }
  QTemporaryDir FDir;
  QString FPath;
};

}  // namespace

TEST(GliderNames, NormalizeAndSimilarity) {
  // Letters are upper-cased and digits kept, while the blank, hyphen and brackets are dropped:
  // "ls-8 (18m)" becomes "LS818M".
  EXPECT_EQ(NormalizeGliderName("ls-8 (18m)"), "LS818M");
  // The expected text keeps the non-ASCII letter as written while the ASCII letters are
  // upper-cased.
  EXPECT_EQ(NormalizeGliderName(QString::fromUtf8("Zéphyr 2")), QString::fromUtf8("ZéPHYR2"));
  EXPECT_DOUBLE_EQ(StringSimilarity("ASK21", "ASK21"), 1.0);
  // An empty name scores 0 against any other name.
  EXPECT_DOUBLE_EQ(StringSimilarity("", "ASK21"), 0.0);
  // Closer names score higher.
  EXPECT_GT(StringSimilarity("ASK21", "ASK 21"), StringSimilarity("ASK21", "LS8"));
  EXPECT_GT(StringSimilarity("ASK21", "ASK 21"), 0.5);
  EXPECT_LT(StringSimilarity("ASK21", "ASK 21"), 1.0);
}

TEST_F(GliderIndex, FindsTheClosestEntry) {
  struct TCase {
    const char* type;
    double index;
    const char* name;
    const char* second;
    const char* fourth;
    double fifth;
  };
  // Each row has a type to look up, the expected index, the matched key, and the second, fourth
  // and fifth fields of that entry; the default passed in is 99, which the "n/a" row gets back.
  const TCase cases[] = {
      {"ASK 21", 82, "ASK21", "ASK 21", "Club", 1},                                  // no f4: 1
      {"ls-8", 108.5, "LS8", "LS 8", "Standard", 2},                                 // "." whatever the locale
      {"Duo Discus (FG)", 112, "DUODISCUSOHNEEZ", "Duo Discus (FG)", "Double", 1.5},  // "(FG)" spelled out
      {"ASK-21 Mi", 82, "ASK21", "ASK 21", "Club", 1},                               // nearest, not exact
      {"Ka 6 CR", 99, "KA6CR", "Ka 6 CR", "", 1},                                    // f0 not a number
  };
  for (const TCase& c : cases) {
    TGliderIndexMatch match;
    // The type string is reported with each failure so that the failing row can be found.
    EXPECT_DOUBLE_EQ(FindGliderIndex(c.type, match, 99, FPath), c.index) << c.type;
    EXPECT_EQ(match.Name, c.name) << c.type;
    EXPECT_EQ(match.Second, c.second) << c.type;
    EXPECT_EQ(match.Fourth, c.fourth) << c.type;
    EXPECT_DOUBLE_EQ(match.Fifth, c.fifth) << c.type;
  }
}

TEST_F(GliderIndex, NoMatchOrNoListKeepsTheDefaultAndTheOutputs) {
  // The first run uses the real list with a name that finds nothing, and the second uses a file
  // that does not exist.
  for (const QString& path : {FPath, FDir.filePath("missing.txt")}) {
    TGliderIndexMatch match{"before", "b", "c", 7};
    EXPECT_DOUBLE_EQ(FindGliderIndex(path == FPath ? QString("---") : QString("ASK21"), match, 100, path), 100);
    EXPECT_EQ(match.Name, "before");
    EXPECT_DOUBLE_EQ(match.Fifth, 7);
  }
}

TEST_F(GliderIndex, NameListIsSortedAndQuoted) {
  // Names come from each entry's second field, or from the key when there is none, and are sorted,
  // quoted and comma-joined; a missing file gives an empty string.
  EXPECT_EQ(GliderIndexNameList(FPath),
            QString::fromUtf8("\"ASK 21\",\"Duo Discus (FG)\",\"Ka 6 CR\",\"LS 8\",\"Zéphyr\""));
  EXPECT_EQ(GliderIndexNameList(FDir.filePath("missing.txt")), "");
}
