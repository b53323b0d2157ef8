// The geodata exports as the program sees them, through the C header only:
// the .qzb-to-OpenAir conversion of the competition container and the
// magnetic declination.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "cloud/cloud.h"

namespace {

std::string Fixture(const char* name) {
  std::ifstream in(std::string(VOLANTIS_SOURCE_DIR "/tests/data/qzb/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HostObj StreamOf(const std::string& bytes) {
  HostObj stream = Host_new_CStreamMemory();
  Host_CStreamBase_SetContentPtr(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  Host_CStreamBase_Seek(stream, 0, 0);
  return stream;
}

std::string Content(HostObj stream) {
  int32_t size = 0;
  const void* p = Host_CStreamBase_GetContentPtr(stream, &size);
  return std::string(static_cast<const char*>(p), static_cast<size_t>(size));
}

}  // namespace

TEST(GeodataExports, ConvertQzbToOpenAir) {
  HostObj qzb = StreamOf(Fixture("openair.qzb"));
  HostObj out = Host_new_CStreamMemory();
  EXPECT_EQ(Host_CCompRPost_ConvertQzbToOpenAir(nullptr, qzb, out), 1);
  EXPECT_EQ(Content(out), Fixture("openair.txt"));
  // Without an output stream: false after the read.
  EXPECT_EQ(Host_CCompRPost_ConvertQzbToOpenAir(nullptr, qzb, nullptr), 0);
  Host_delete_CStreamMemory(out);
  Host_delete_CStreamMemory(qzb);

  // Not a .qzb stream: false, and the output keeps what it held.
  HostObj text = StreamOf("AC D\r\nAN Not a qzb\r\n");
  HostObj kept = StreamOf("kept");
  EXPECT_EQ(Host_CCompRPost_ConvertQzbToOpenAir(nullptr, text, kept), 0);
  EXPECT_EQ(Content(kept), "kept");
  EXPECT_EQ(Host_CCompRPost_ConvertQzbToOpenAir(nullptr, nullptr, kept), 0);
  EXPECT_EQ(Content(kept), "kept");
  Host_delete_CStreamMemory(kept);
  Host_delete_CStreamMemory(text);
}

TEST(GeodataExports, MagneticDeclination) {
  const double deg = 3.14159265358979323846 / 180.0;
  HostObj magVar = Host_new_CMagVar();
  ASSERT_NE(magVar, nullptr);
  Host_CMagVar_Clear(magVar);
  // 2015-01-01 is day 42005; a WMM2015 test value.
  EXPECT_NEAR(Host_CMagVar_Declination(magVar, 80 * deg, 0, 0, 42005.0) / deg, -3.85, 0.01);
  Host_CMagVar_Clear(nullptr);  // the object plays no part
  EXPECT_NEAR(Host_CMagVar_Declination(nullptr, -80 * deg, 240 * deg, 100, 42005.0) / deg, 69.22, 0.01);
  Host_delete_CMagVar(magVar);
  Host_delete_CMagVar(nullptr);
}
