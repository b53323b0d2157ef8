// The update list: the newest active release, compared as a decimal number.
#include "core/update_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// --- The update list

std::string UpdateList(const std::string& versions) {
  return R"({"products":[{"key":"other","channels":[]},{"key":"volantis","channels":[{"key":"beta","versions":[)"
         R"({"is_active":true,"version":"99.0","created_at":"2026-01-01 10:00:00","uri":"https://x/beta"}]},)"
         R"({"key":"release","versions":[)" +
         versions + "]}]}]}";
}

std::string Version(const char* version, bool active = true, const char* created = "2026-05-01 12:30:00",
                    const char* uri = "https://example.test/release") {
  std::string v = std::string("{\"is_active\":") + (active ? "true" : "false");
  if (version) v += std::string(",\"version\":\"") + version + "\"";
  if (created) v += std::string(",\"created_at\":\"") + created + "\"";
  if (uri) v += std::string(",\"uri\":\"") + uri + "\"";
  return v + "}";
}

TEST(UpdateList, OffersOnlyAGreaterDecimalVersionWithDateAndPage) {
  struct TCase {
    std::string Versions;
    bool Offered;
    const char* Text;
  };
  const TCase cases[] = {
      {Version("10.76"), false, ""},
      {Version("10.8"), true, "10.8"},
      // Read as decimal numbers: 10.1 and 10.7 are older than 10.76.
      {Version("10.100"), false, ""},
      {Version("10.700"), false, ""},
      {Version("10.8", false), false, ""},
      {Version("10.8", true, "2026-05-01", nullptr), false, ""},
      {Version("10.8", true, "01.05.2026 12:30:00"), false, ""},
      {Version("10.8", true, "2026-05-01 12:30:00", nullptr), false, ""},
      {Version("10.8", true, "2026-05-01 12:30:00", ""), false, ""},
      {Version("ten"), false, ""},
      // An earlier active version without a page does not stop the walk.
      {Version("10.9", true, "2026-05-01 12:30:00", nullptr) + "," + Version("10.8"), true, "10.8"},
      // The first complete one wins.
      {Version("10.8") + "," + Version("11.0"), true, "10.8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Versions);
    const std::optional<TUpdateOffer> offer = EvaluateUpdateList(QByteArray::fromStdString(UpdateList(c.Versions)));
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->Offered, c.Offered);
    EXPECT_EQ(offer->VersionText, QString::fromLatin1(c.Text));
  }
  EXPECT_FALSE(EvaluateUpdateList("not json").has_value());
  EXPECT_FALSE(EvaluateUpdateList("").has_value());
  // Parsed, but nothing in it: the program is current.
  EXPECT_FALSE(EvaluateUpdateList("{}")->Offered);
  EXPECT_EQ(UpdateVersionNumber("10.100"), 10.1);
  EXPECT_FALSE(UpdateVersionNumber("10,8").has_value());
  EXPECT_FALSE(UpdateVersionNumber("10.8x").has_value());
  // The scoring service's minimum versions: "10.8" is newer than 10.76.
  EXPECT_GT(*UpdateVersionNumber("10.8"), *UpdateVersionNumber(kOwnUpdateVersion));
  EXPECT_EQ(UpdateVersionNumber("10.76"), UpdateVersionNumber(kOwnUpdateVersion));
  EXPECT_GT(*UpdateVersionNumber("10.77"), *UpdateVersionNumber(kOwnUpdateVersion));
  EXPECT_FALSE(UpdateVersionNumber("abc").has_value());
}

}  // namespace
