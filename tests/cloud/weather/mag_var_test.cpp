// Magnetic declination by WMM2015 against the model's own test values, its
// date clamp, the poles, the model's life and eight threads at once.
#include "weather/mag_var.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/conversions.h"

using namespace cloud;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

double Date(int32_t y, int32_t m, int32_t d) {
  double serial = 0;
  EXPECT_TRUE(EncodeDate(y, m, d, serial));
  return serial;
}

struct TestValue {
  double year, heightKm, latDeg, lonDeg, declDeg;
};

// tests/cloud/weather/data/wmm2015_test_values.csv (see the README there).
std::vector<TestValue> TestValues() {
  std::ifstream in(VOLANTIS_SOURCE_DIR "/tests/cloud/weather/data/wmm2015_test_values.csv");
  std::vector<TestValue> values;
  std::string line;
  std::getline(in, line);  // header: date,alt,lat,lon,x,y,z,h,f,incl,decl,gv
  while (std::getline(in, line)) {
    std::vector<double> f;
    std::stringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, ',')) {
      double value = 0;  // locale-free: the run under a decimal-comma locale reads the same
      std::from_chars(cell.data(), cell.data() + cell.size(), value);
      f.push_back(value);
    }
    if (f.size() == 12) values.push_back({f[0], f[1], f[2], f[3], f[10]});
  }
  return values;
}

}  // namespace

// At 2015.0 the date is 2015-01-01; 2017.5 is 2017-07-02 (day 182 of 365,
// 0.0014 years early, far below the values' 0.01 degree).
TEST(MagVar, MatchesTheModelsTestValues) {
  const std::vector<TestValue> values = TestValues();
  ASSERT_EQ(values.size(), 12u);
  for (const TestValue& v : values) {
    const double date = v.year == 2015.0 ? Date(2015, 1, 1) : Date(2017, 7, 2);
    const double decl = CMagVar::Declination(v.latDeg * kDeg, v.lonDeg * kDeg, v.heightKm, date);
    EXPECT_NEAR(decl / kDeg, v.declDeg, 0.01) << v.year << " " << v.heightKm << " km " << v.latDeg << " " << v.lonDeg;
  }
}

TEST(MagVar, DatesAreClampedToTheModelsFiveYears) {
  const double lat = 47.4 * kDeg, lon = 8.5 * kDeg;
  const double last = CMagVar::Declination(lat, lon, 0.5, Date(2019, 12, 31));
  const double first = CMagVar::Declination(lat, lon, 0.5, Date(2015, 1, 1));
  EXPECT_NE(first, last);
  for (int32_t m = 1; m <= 12; ++m) {
    EXPECT_EQ(CMagVar::Declination(lat, lon, 0.5, Date(2022, m, 15)), last) << m;
    EXPECT_EQ(CMagVar::Declination(lat, lon, 0.5, Date(2010, m, 15)), first) << m;
  }
  EXPECT_EQ(MagVarDecimalYear(Date(2016, 12, 31), 2015), 2016 + 365.0 / 366.0);
  EXPECT_EQ(MagVarDecimalYear(Date(2017, 12, 31) + 0.75, 2015), 2017 + 364.0 / 365.0);
  EXPECT_EQ(MagVarDecimalYear(Date(2022, 6, 1), 2015), 2019 + 364.0 / 365.0);
  EXPECT_EQ(MagVarDecimalYear(Date(2010, 6, 1), 2015), 2015.0);
}

TEST(MagVar, FiniteAtBothPoles) {
  for (double lat : {90.0, -90.0}) {
    for (double lon : {0.0, 120.0}) {
      const double decl = CMagVar::Declination(lat * kDeg, lon * kDeg, 0, Date(2016, 3, 1));
      EXPECT_TRUE(std::isfinite(decl)) << lat << " " << lon;
    }
  }
}

// Clear before any declination does nothing; a declination after it builds
// the model again. The geoid grid is read only from the data folder, never
// from the current one, and no result depends on it.
TEST(MagVar, ClearAndTheGeoidGrid) {
  CMagVar::Clear();
  CMagVar::Clear();
  EXPECT_FALSE(CMagVar::IsLoaded());
  const double date = Date(2016, 5, 1);
  const double builtIn = CMagVar::Declination(0.8, 0.1, 0, date);
  EXPECT_TRUE(CMagVar::IsLoaded());
  EXPECT_FALSE(CMagVar::GeoidFromFile());

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("volantis_magvar_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ofstream grid(folder / "EGM9615.BIN", std::ios::binary);
    const std::vector<float> heights(1441 * 721, 42.0f);
    grid.write(reinterpret_cast<const char*>(heights.data()), static_cast<std::streamsize>(heights.size() * 4));
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  CMagVar::Clear();
  EXPECT_EQ(CMagVar::Declination(0.8, 0.1, 0, date), builtIn);
  EXPECT_FALSE(CMagVar::GeoidFromFile()) << "the current folder is not searched";
  std::filesystem::current_path(before);

  CMagVar::SetDataFolder(folder.string().c_str());
  CMagVar::Clear();
  EXPECT_EQ(CMagVar::Declination(0.8, 0.1, 0, date), builtIn);
  EXPECT_TRUE(CMagVar::GeoidFromFile());
  CMagVar::SetDataFolder("");
  CMagVar::Clear();
  std::filesystem::remove_all(folder);
}

// Eight threads give the values one thread gives, also while the model is
// dropped and rebuilt under them (run under ThreadSanitizer too).
TEST(MagVar, EightThreadsAgreeWithOne) {
  std::vector<double> expected;
  for (int i = 0; i < 64; ++i)
    expected.push_back(CMagVar::Declination((i - 32) * 2.5 * kDeg, i * 5.0 * kDeg, i * 0.1, Date(2015 + i % 5, 3, 1)));
  std::vector<std::vector<double>> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        if (t == 0 && round % 5 == 0) CMagVar::Clear();
        got[t].clear();
        for (int i = 0; i < 64; ++i)
          got[t].push_back(
              CMagVar::Declination((i - 32) * 2.5 * kDeg, i * 5.0 * kDeg, i * 0.1, Date(2015 + i % 5, 3, 1)));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(got[t], expected) << t;
}
