/*
 * Tests the cloud secrets object created through the host export. With no configuration file it
 * serves the build's built-in value for each slot from 1 to 11, and an empty string for any other
 * index. A configuration XML, found through an environment variable, can override single slots. A
 * broken file leaves the built-ins in place and is logged by name without any credential text.
 * ConfigFile points the variable at a temporary file for one scope and restores the old value
 * afterwards; CloudConfigPath shows how the path is chosen.
 */
#include "core/cloud_secrets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cloud/cloud.h"
#include "log_folder.h"
#include "storage_test_util.h"

using namespace cloud;
using storage_test::TempDir;

namespace {

// The built-in development values of this build, slot by slot ("" = none).
const char* const kBuiltIn[12] = {"",
                                  "vls-desktop-client",
                                  "vls-desktop-scope",
                                  "Kq3v9ZmT2pXw7RbN4sLd8HfJ",
                                  "vls-upload-client",
                                  "Tn6YcW1eQa5UkP0oGx3Ri7Vz",
                                  "",
                                  "",
                                  "vls-score-client",
                                  "Hb2Mf8Lq6Sw1Ze4Nc9Ja3Pv7",
                                  "vls-stats-client",
                                  "Ud5Xk0Gr8Yt3Bm6Wh1Eo4Cs9"};

// Points the library's configuration at a file of the test for a scope.
class ConfigFile {
 public:
  // Given an empty string, it writes no file, so the variable points at a path that does not
  // exist.
  explicit ConfigFile(const std::string& xml) {
    FPath = FDir.File("cloud.xml");
    if (!xml.empty()) storage_test::WriteFile(FPath, xml);
    const char* old = std::getenv("VOLANTIS_CLOUD_CONFIG");
    // The old value is saved so the destructor can restore it or unset the variable again. Without
    // this, tests would leak configuration into each other.
    FHadOld = old != nullptr;
    if (old) FOld = old;
    ::setenv("VOLANTIS_CLOUD_CONFIG", FPath.c_str(), 1);
  }
  ~ConfigFile() {
    if (FHadOld)
      ::setenv("VOLANTIS_CLOUD_CONFIG", FOld.c_str(), 1);
    else
      ::unsetenv("VOLANTIS_CLOUD_CONFIG");
  }

 private:
  // Declared before FPath, so the directory exists before the constructor asks it for a file name.
  TempDir FDir;
  std::string FPath, FOld;
  bool FHadOld = false;
};

// A secrets object made through the export, as the program makes it.
std::string Slot(HostObj secrets, int32_t index) { return SecretsFromHandle(secrets)->GetCredential(index).c_str(); }

}  // namespace

TEST(CloudSecrets, BuiltInValuesWithoutConfiguration) {
  ConfigFile none("");
  // The new object starts with a reference count of 1, as the AddRef and Release counts below
  // show.
  HostObj secrets = Host_CreateNewCloudSecrets();
  ASSERT_NE(secrets, nullptr);
  for (int32_t slot = 1; slot <= 11; ++slot) EXPECT_EQ(Slot(secrets, slot), kBuiltIn[slot]) << slot;
  // Negative, zero and too-large indices all give an empty string rather than failing.
  for (int32_t slot : {-1, 0, 12, 1000}) EXPECT_EQ(Slot(secrets, slot), "") << slot;
  EXPECT_EQ(Host_ICloudSecrets_AddRef(secrets), 2);
  EXPECT_EQ(Host_ICloudSecrets_Release(secrets), 1);
  EXPECT_EQ(Host_ICloudSecrets_Release(secrets), 0);
}

TEST(CloudSecrets, ConfigurationOverridesEachSlot) {
  // The cases exercise: an entity that must be decoded, an empty element, slot 6 which keeps its
  // empty value, slot 12 which is out of range, and an element with no slot that is ignored.
  ConfigFile config(
      "<?xml version=\"1.0\"?>\n<cloud>\n  <secrets>\n"
      "    <secret slot=\"1\">cfg-client-1</secret>\n"
      "    <secret slot=\"3\">cfg-secret-3</secret>\n"
      "    <secret slot=\"6\">never-6</secret>\n"
      "    <secret slot=\"8\">cfg-ident-8</secret>\n"
      "    <secret slot=\"9\">cfg-key-9 &amp; more</secret>\n"
      "    <secret slot=\"11\"></secret>\n"
      "    <secret slot=\"12\">never-12</secret>\n"
      "    <secret>no slot</secret>\n"
      "  </secrets>\n</cloud>\n");
  HostObj secrets = Host_CreateNewCloudSecrets();
  // Slots without a configured value keep their built-ins, slot 9 reads with the decoded
  // ampersand, and slot 11 becomes empty.
  const std::string expected[12] = {"",           "cfg-client-1", kBuiltIn[2], "cfg-secret-3",          kBuiltIn[4],
                                    kBuiltIn[5],  "",             "",          "cfg-ident-8",           "cfg-key-9 & more",
                                    kBuiltIn[10], ""};
  for (int32_t slot = 1; slot <= 11; ++slot) EXPECT_EQ(Slot(secrets, slot), expected[slot]) << slot;
  Host_ICloudSecrets_Release(secrets);
}

TEST(CloudSecrets, BrokenConfigurationKeepsBuiltInsAndLogsNoCredential) {
  TestLogFolder log;
  // Unclosed XML: the whole file is rejected, including its one well-formed secret.
  ConfigFile broken("<cloud><secrets><secret slot=\"1\">cfg-client-1</secret>");
  HostObj secrets = Host_CreateNewCloudSecrets();
  for (int32_t slot = 1; slot <= 11; ++slot) EXPECT_EQ(Slot(secrets, slot), kBuiltIn[slot]) << slot;
  Host_ICloudSecrets_Release(secrets);
  const std::string text = log.Read("clouddll.log");
  EXPECT_NE(text.find("cloud.xml"), std::string::npos) << "the broken file is named";
  // The log names the file but must not contain the configured value or any non-empty built-in
  // value.
  EXPECT_EQ(text.find("cfg-client-1"), std::string::npos);
  for (const char* value : kBuiltIn) {
    if (*value) {
      EXPECT_EQ(text.find(value), std::string::npos) << value;
    }
  }
}

TEST(CloudSecrets, ConfigPathFollowsTheEnvironment) {
  ConfigFile config("");
  // The environment variable wins, so the path is the temporary file of this ConfigFile.
  EXPECT_NE(std::string(CloudConfigPath().c_str()).find("/cloud.xml"), std::string::npos);
  ::unsetenv("VOLANTIS_CLOUD_CONFIG");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string oldXdg = xdg ? xdg : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  // With the variable unset, the path is built under XDG_CONFIG_HOME, in a program folder, ending
  // in cloud.xml.
  EXPECT_STREQ(CloudConfigPath().c_str(), "/tmp/xdg-test/Pelmora/cloud.xml");
  if (xdg)
    ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}
