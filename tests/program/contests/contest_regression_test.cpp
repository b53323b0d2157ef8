// Every default contest result of the real glider flights in the shared data
// folder, pinned to 0.1 % of a table made once with tools/analyse_flight and
// reviewed by hand (tools/regression_rows.py prints new rows). Each route is
// measured again here, leg by leg, with formulas of this file's own; no route
// starts during the launch, and routes of the kinds searched over the
// altitude window end at most 1000 m below their own start. Skipped without
// the folder.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "contests/contest_results.h"
#include "contests/optimise_pool.h"
#include "contests/optimise_thread.h"
#include "core/app_error.h"
#include "flights/flight.h"
#include "shared_flights.h"

namespace {


// --- Independent measures (radians in, metres out) ----------------------------------------

double Haversine(double lat1, double lon1, double lat2, double lon2) {
  constexpr double R = 6371000.0;
  const double h = std::pow(std::sin((lat2 - lat1) / 2), 2) +
                   std::cos(lat1) * std::cos(lat2) * std::pow(std::sin((lon2 - lon1) / 2), 2);
  return 2 * R * std::asin(std::sqrt(std::min(1.0, h)));
}

// Vincenty's inverse solution on the WGS84 ellipsoid.
double Vincenty(double lat1, double lon1, double lat2, double lon2) {
  constexpr double a = 6378137.0, f = 1 / 298.257223563, b = a * (1 - f);
  const double L = lon2 - lon1;
  const double U1 = std::atan((1 - f) * std::tan(lat1)), U2 = std::atan((1 - f) * std::tan(lat2));
  const double sU1 = std::sin(U1), cU1 = std::cos(U1), sU2 = std::sin(U2), cU2 = std::cos(U2);
  double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2Sm = 0;
  for (int i = 0; i < 200; ++i) {
    const double sl = std::sin(lambda), cl = std::cos(lambda);
    sinSigma = std::hypot(cU2 * sl, cU1 * sU2 - sU1 * cU2 * cl);
    if (sinSigma == 0) return 0;
    cosSigma = sU1 * sU2 + cU1 * cU2 * cl;
    sigma = std::atan2(sinSigma, cosSigma);
    const double sinAlpha = cU1 * cU2 * sl / sinSigma;
    cos2Alpha = 1 - sinAlpha * sinAlpha;
    cos2Sm = cos2Alpha != 0 ? cosSigma - 2 * sU1 * sU2 / cos2Alpha : 0;
    const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
    const double prev = lambda;
    lambda = L + (1 - C) * f * sinAlpha *
                     (sigma + C * sinSigma * (cos2Sm + C * cosSigma * (-1 + 2 * cos2Sm * cos2Sm)));
    if (std::fabs(lambda - prev) < 1e-12) break;
  }
  const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
  const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
  const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
  const double dSigma =
      B * sinSigma *
      (cos2Sm + B / 4 *
                    (cosSigma * (-1 + 2 * cos2Sm * cos2Sm) -
                     B / 6 * cos2Sm * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2Sm * cos2Sm)));
  return b * A * (sigma - dSigma);
}

enum class TShape { SpherePath, EllipsoidPath, SphereTriangle, SphereTriangleLessGap };

struct TKindRule {
  const char* name;
  TShape shape;
  bool dropRule;  // searched over the altitude window: the route ends at most 1000 m below its start
};

// Columns of the table, in this order; OLC plus's triangle is the last column.
const std::map<TOptKind, std::pair<int, TKindRule>>& Kinds() {
  static const std::map<TOptKind, std::pair<int, TKindRule>> kinds = {
      {TOptKind::OLCplus, {0, {"OLCplus", TShape::SpherePath, true}}},
      {TOptKind::FaiGoal, {1, {"FaiGoal", TShape::EllipsoidPath, false}}},
      {TOptKind::FaiOutAndReturn, {2, {"FaiOutAndReturn", TShape::EllipsoidPath, false}}},
      {TOptKind::FaiFree, {3, {"FaiFree", TShape::EllipsoidPath, true}}},
      {TOptKind::FaiTriangle, {4, {"FaiTriangle", TShape::SphereTriangle, false}}},
      {TOptKind::OLCtriangle, {5, {"OLCtriangle", TShape::SphereTriangleLessGap, false}}},
      {TOptKind::OLCtriangleFAI, {6, {"OLCtriangleFAI", TShape::SphereTriangleLessGap, false}}},
      {TOptKind::OLCfree, {7, {"OLCfree", TShape::SpherePath, false}}},
      {TOptKind::DMSTfree, {8, {"DMSTfree", TShape::SpherePath, true}}},
      {TOptKind::DMSTtriangleFAI, {9, {"DMSTtriangleFAI", TShape::SphereTriangle, false}}},
      {TOptKind::DMSTdeclared, {10, {"DMSTdeclared", TShape::SpherePath, false}}},
      {TOptKind::Sis, {11, {"Sis", TShape::SpherePath, true}}},
  };
  return kinds;
}
constexpr int TriangleColumn = 12;
constexpr int Columns = 13;

double Measure(const TOptPts& p, TShape shape) {
  auto sphere = [&](size_t i, size_t j) { return Haversine(p[i].lat, p[i].lon, p[j].lat, p[j].lon); };
  double sum = 0;
  switch (shape) {
    case TShape::SpherePath:
      for (size_t i = 1; i < p.size(); ++i) sum += sphere(i - 1, i);
      return sum;
    case TShape::EllipsoidPath:
      for (size_t i = 1; i < p.size(); ++i) sum += Vincenty(p[i - 1].lat, p[i - 1].lon, p[i].lat, p[i].lon);
      return sum;
    case TShape::SphereTriangle:
    case TShape::SphereTriangleLessGap:
      if (p.size() != 5) return -1;
      sum = sphere(1, 2) + sphere(2, 3) + sphere(3, 1);
      return shape == TShape::SphereTriangle ? sum : sum - sphere(0, 4);
  }
  return -1;
}

// km per column; -1 where the kind finds no route.
struct TRow {
  const char* file;
  double km[Columns];
};

const TRow Table[] = {
    {"01lz1hq1.igc", {519.462, 250.155, 485.310, 510.817, 41.623, 504.628, 41.623, 511.822, 513.769, 41.623, -1, 519.462, 41.623}},
    {"0asljd01.igc", {405.754, 166.234, 207.504, 383.234, 236.726, 351.463, 236.684, 383.961, 385.909, 236.726, -1, 405.754, 236.726}},
    {"9crx3101.igc", {326.524, 158.412, 151.555, 322.314, 22.245, 316.522, 96.877, 322.027, 323.969, 97.960, -1, 326.524, 22.245}},
    {"AM_85uc4ll1.igc", {397.952, 150.047, 295.016, 357.143, 325.021, 332.303, 324.995, 356.253, 358.192, 325.021, -1, 397.952, 325.021}},
    {"DF_85ulgq91.IGC", {376.495, 161.632, 290.855, 360.140, 327.865, 353.309, 333.589, 359.311, 361.250, 329.862, -1, 376.495, 326.404}},
    {"EPI_85uv2ry1.igc", {396.137, 164.708, 284.779, 378.452, 319.846, 367.392, 342.075, 377.605, 379.545, 343.350, -1, 396.137, 319.846}},
    {"ET_85uz5ep2.igc", {358.852, 152.308, 17.099, 343.807, 4.924, 339.748, 276.996, 343.480, 344.919, 281.683, -1, 358.852, 4.924}},
    {"FJ_2018-05-30-cni-v7o-01.IGC", {371.088, 147.247, 15.431, 341.779, 11.716, 326.758, 320.593, 341.705, 342.904, 321.920, -1, 371.088, 11.716}},
    {"FO_85uv6qb1.igc", {357.797, 149.570, 289.477, 349.997, 316.380, 338.526, 322.283, 349.178, 351.117, 316.380, 316.281, 357.797, 316.380}},
    {"FU_85uv7ag1.igc", {372.581, 146.816, 288.587, 360.800, 303.477, 340.498, 319.097, 360.011, 361.950, 324.232, -1, 372.581, 303.477}},
    {"HS_85uv7nr1.igc", {357.112, 150.048, 291.834, 349.390, 285.765, 337.326, 323.550, 348.573, 350.512, 325.297, 316.281, 357.112, 285.765}},
    {"IM_85uv7rb1.igc", {345.277, 149.426, 289.088, 337.645, 231.899, 335.308, 231.899, 336.796, 338.734, 231.899, -1, 345.277, 231.899}},
    {"JOY_85uv74s1.igc", {367.954, 150.188, 15.968, 352.844, 15.415, 319.688, 311.915, 352.099, 354.040, 16.013, -1, 367.954, 15.415}},
    {"LM_85uv21y1.igc", {367.247, 157.057, 303.317, 360.773, 323.651, 342.148, 329.806, 359.918, 361.857, 326.777, -1, 367.247, 323.651}},
    {"LY_85uv1j71.igc", {366.002, 151.609, 293.530, 342.027, 250.901, 337.924, 250.901, 341.166, 343.104, 250.901, -1, 366.002, 250.901}},
    {"MD_85ugkjj1.IGC", {376.211, 152.826, 281.405, 345.503, 243.616, 344.149, 244.112, 344.631, 346.568, 243.616, -1, 376.211, 243.616}},
    {"MM_85uc3k91.igc", {361.171, 157.030, 293.873, 351.880, 260.027, 347.999, 260.014, 350.984, 352.922, 260.027, -1, 361.171, 260.027}},
    {"NX_2018-05-30-cni-vaf-01.IGC", {358.518, 145.249, 286.723, 343.228, 263.386, 330.899, 263.803, 342.410, 344.349, 261.013, -1, 358.518, 263.386}},
    {"NY_85uvexs1.igc", {367.314, 144.582, 287.379, 345.371, 311.634, 329.842, 316.627, 344.569, 346.507, 311.634, 316.281, 367.314, 311.634}},
    {"QAX_85uv1yb1.igc", {364.968, 163.397, 292.863, 360.359, 236.693, 357.995, 236.693, 359.442, 361.380, 236.661, -1, 364.968, 236.693}},
    {"RB_85uv72c1.igc", {378.014, 156.752, 292.207, 354.507, 315.324, 349.591, 315.310, 353.716, 355.616, 315.324, -1, 378.014, 315.324}},
    {"TEX_85uv4ys1.igc", {364.423, 150.163, 294.442, 337.479, 245.620, 334.214, 245.620, 338.649, 338.573, 245.620, -1, 364.423, 245.620}},
    {"TOY_85uggwy1.IGC", {377.635, 152.366, 292.882, 362.485, 335.669, 347.565, 344.002, 361.804, 363.627, 337.877, -1, 377.635, 335.669}},
    {"VH_85uv7wt1.igc", {377.325, 160.076, 285.611, 364.681, 308.621, 359.631, 312.937, 363.783, 365.722, 309.229, -1, 377.325, 308.621}},
    {"VX_85uv7f61.igc", {370.184, 154.434, 287.529, 355.026, 303.385, 349.702, 314.961, 354.195, 356.134, 303.385, 316.281, 370.184, 303.385}},
    {"VY_85uv6ti1.igc", {365.964, 144.682, 287.702, 344.451, 320.429, 330.330, 321.143, 343.649, 345.588, 321.143, -1, 365.964, 320.429}},
    {"W1_85uz5cf1.igc", {365.754, 154.389, 298.677, 357.675, 324.430, 342.794, 334.577, 356.858, 358.797, 335.906, -1, 365.754, 324.430}},
    {"WR_85ug1ek1.IGC", {352.489, 149.085, 285.605, 339.670, 231.727, 337.642, 231.715, 338.813, 340.751, 231.727, -1, 352.489, 231.727}},
    {"YY_2018-05-30-cni-24w-01.IGC", {354.367, 150.187, 286.577, 339.179, 238.936, 336.318, 238.915, 338.338, 340.276, 238.936, -1, 354.367, 238.936}},
    {"apf-bug554.igc", {144.548, 57.985, 87.085, 137.232, 108.487, 131.958, 108.487, 136.955, 138.895, 108.487, -1, 144.548, 108.487}},
};

const TRow* PinnedRow(const QString& file) {
  for (const TRow& row : Table)
    if (file == QLatin1String(row.file)) return &row;
  return nullptr;
}

// Paths as std::string: readable test names in every listing.
std::vector<std::string> GliderFlights() {
  const QStringList files = SharedGliderFlights();
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toStdString());
  if (paths.empty()) paths.emplace_back();
  return paths;
}

// The end of the launch.
int ReleaseTime(const TFlight& flight) {
  const int release = flight.ReleaseIndex();
  return release >= 0 ? flight.Fix(release).tsec : flight.TakeOff().tsec;
}

void CheckRoute(const char* name, const TOpt& r, TShape shape, bool dropRule, double pinnedKm, int32_t timeOrigin,
                int releaseTime, std::string& row) {
  char cell[64];
  if (r.State != osFound) {
    EXPECT_LT(pinnedKm, 0) << name << " found no route; the table has " << pinnedKm << " km";
    std::snprintf(cell, sizeof cell, " %s -", name);
    row += cell;
    return;
  }
  const double km = r.Distance / 1000;
  std::snprintf(cell, sizeof cell, " %s %.3f", name, km);
  row += cell;
  EXPECT_GE(pinnedKm, 0) << name << " found " << km << " km; the table has no route";
  if (pinnedKm >= 0) {
    EXPECT_NEAR(km, pinnedKm, pinnedKm * 0.001) << name;
  }
  const double measured = Measure(r.Points, shape) / 1000;
  EXPECT_NEAR(measured, km, km * 0.001) << name << " measured again";
  ASSERT_FALSE(r.Points.empty()) << name;
  EXPECT_GE(r.Points.front().time + timeOrigin, releaseTime) << name << " starts during the launch";
  if (dropRule) {
    EXPECT_LE(r.Points.front().alt - r.Points.back().alt, 1000.0)
        << name << " ends " << r.Points.front().alt - r.Points.back().alt << " m below its start";
  }
}

}  // namespace

class ContestRegression : public testing::TestWithParam<std::string> {};

TEST_P(ContestRegression, DefaultResultsAsPinned) {
  const QString path = QString::fromStdString(GetParam());
  if (path.isEmpty()) GTEST_SKIP() << "no shared glider flights";
  const QString file = QFileInfo(path).fileName();
  const TRow* pinned = PinnedRow(file);
  ASSERT_NE(pinned, nullptr) << "no row for " << file.toStdString() << " (tools/regression_rows.py)";

  TFlight flight(TFlightSettings{}, TFlightServices::None());
  try {
    flight.LoadFromFile(path, 0, ffOpenAll);
  } catch (const EAppError& e) {
    FAIL() << e.Message().toStdString();
  }
  const TContestSettings settings;
  auto list = CreateOptList(settings);
  const auto input = MakeOptRunInput(flight, settings, true);
  ASSERT_TRUE(RunOptimisePool(*input, *list, [](int) { return true; }, {}, {}));
  const int release = ReleaseTime(flight);

  std::string row = file.toStdString() + ":";
  int seen = 0;
  for (int g = 0; g < list->Count(); ++g)
    for (int i = 0; i < list->GetItem(g)->Count(); ++i) {
      const TOpt* r = list->GetItem(g)->GetItem(i);
      const auto kind = Kinds().find(r->Kind());
      ASSERT_NE(kind, Kinds().end()) << "a result kind the table has no column for: " << static_cast<int>(r->Kind());
      const auto& [column, rule] = kind->second;
      ++seen;
      CheckRoute(rule.name, *r, rule.shape, rule.dropRule, pinned->km[column], input->TimeOrigin, release, row);
      if (const auto* plus = dynamic_cast<const TOptOLCplus*>(r); plus && r->State == osFound)
        CheckRoute("OLCplus triangle", plus->Triangle, TShape::SphereTriangle, true, pinned->km[TriangleColumn],
                   input->TimeOrigin, release, row);
    }
  EXPECT_EQ(seen, static_cast<int>(Kinds().size()));
  std::printf("CONTEST %s\n", row.c_str());
}

INSTANTIATE_TEST_SUITE_P(Flights, ContestRegression, testing::ValuesIn(GliderFlights()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           QString name = QFileInfo(QString::fromStdString(info.param)).completeBaseName();
                           if (name.isEmpty()) return std::string("none");
                           for (QChar& c : name)
                             if (!c.isLetterOrNumber()) c = u'_';
                           return QStringLiteral("%1_%2").arg(info.index).arg(name).toStdString();
                         });
