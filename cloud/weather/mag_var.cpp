#include "weather/mag_var.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/conversions.h"

namespace cloud {

namespace {

constexpr const char* kCoefficientText =
#include "weather/wmm2015_cof.inc"
    ;

constexpr int kMaxDegree = 12;
constexpr int kTerms = (kMaxDegree + 1) * (kMaxDegree + 2) / 2;  // 91: index n (n + 1) / 2 + m

// Geoid heights (m), row 0 at the north pole, column 0 at 0 degrees east.
constexpr int32_t kGeoidFileColumns = 1441, kGeoidFileRows = 721;
constexpr int32_t kBuiltInColumns = 145, kBuiltInRows = 73;
// The built-in 2.5-degree grid is all zeros: nothing reads the grid (heights
// are taken as above the ellipsoid), so no result depends on it.
const float kBuiltInGeoid[kBuiltInColumns * kBuiltInRows] = {};

struct Coefficients {
  double epoch = 0;
  char name[21] = {};
  int maxDegree = kMaxDegree;
  int maxSecularDegree = kMaxDegree;
  double g[kTerms] = {}, h[kTerms] = {};    // nT
  double dg[kTerms] = {}, dh[kTerms] = {};  // nT per year
};

struct Model {
  Coefficients main;
  // Ellipsoid (km) and the model's reference radius.
  double a = 6378.137;
  double b = 6356.7523142;
  double flattening = 1 / 298.257223563;
  double e2 = 1 - (6356.7523142 * 6356.7523142) / (6378.137 * 6378.137);
  double reRadius = 6371.2;
  // The geoid grid: read from the file, or the built-in one.
  int32_t geoidColumns = kBuiltInColumns;
  int32_t geoidRows = kBuiltInRows;
  int32_t geoidHeaderItems = 0;
  bool geoidLoaded = false;
  std::vector<float> geoidFromFile;
  const float* geoid = kBuiltInGeoid;
  int32_t geoidDivisor = 10;
  int32_t geoidElements = kBuiltInColumns * kBuiltInRows;
};

std::mutex gModelLock;
std::shared_ptr<const Model> gModel;  // guarded by gModelLock
CString gDataFolder;                  // guarded by gModelLock

// Whitespace-separated numbers of one line, locale-free.
class Fields {
 public:
  explicit Fields(std::string_view line) noexcept : FRest(line) {}
  template <class T>
  bool Next(T& value) noexcept {
    while (!FRest.empty() && (FRest.front() == ' ' || FRest.front() == '\t')) FRest.remove_prefix(1);
    const auto [end, ec] = std::from_chars(FRest.data(), FRest.data() + FRest.size(), value);
    if (ec != std::errc()) return false;
    FRest.remove_prefix(static_cast<size_t>(end - FRest.data()));
    return true;
  }
  std::string_view Word() noexcept {
    while (!FRest.empty() && (FRest.front() == ' ' || FRest.front() == '\t')) FRest.remove_prefix(1);
    size_t n = 0;
    while (n < FRest.size() && FRest[n] != ' ' && FRest[n] != '\t') ++n;
    const std::string_view w = FRest.substr(0, n);
    FRest.remove_prefix(n);
    return w;
  }

 private:
  std::string_view FRest;
};

void ParseCoefficients(std::string_view text, Coefficients& c) {
  bool header = true;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (header) {
      Fields f(line);
      f.Next(c.epoch);
      const std::string_view name = f.Word();
      std::memcpy(c.name, name.data(), std::min<size_t>(name.size(), sizeof c.name - 1));
      header = false;
      continue;
    }
    if (line.substr(0, 4) == "9999") break;
    Fields f(line);
    int n = 0, m = 0;
    double g = 0, h = 0, dg = 0, dh = 0;
    if (!f.Next(n) || !f.Next(m) || !f.Next(g) || !f.Next(h) || !f.Next(dg) || !f.Next(dh)) continue;
    if (m > n || n < 1 || n > kMaxDegree || m < 0) continue;
    const int i = n * (n + 1) / 2 + m;
    c.g[i] = g;
    c.h[i] = h;
    c.dg[i] = dg;
    c.dh[i] = dh;
  }
}

void LoadGeoid(Model& model, const CString& folder) {
  if (folder.IsEmpty()) return;
  CString path = folder;
  if (path[path.Size() - 1] != '/') path += "/";
  path += "EGM9615.BIN";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  const size_t n = static_cast<size_t>(kGeoidFileColumns) * kGeoidFileRows;
  std::vector<float> heights(n);
  const size_t got = std::fread(heights.data(), sizeof(float), n, file);
  std::fclose(file);
  if (got != n) return;  // a short file: the built-in grid stays
  model.geoidFromFile = std::move(heights);
  model.geoid = model.geoidFromFile.data();
  model.geoidColumns = kGeoidFileColumns;
  model.geoidRows = kGeoidFileRows;
  model.geoidDivisor = 1;
  model.geoidElements = static_cast<int32_t>(n);
  model.geoidLoaded = true;
}

std::shared_ptr<const Model> BuildModel(const CString& folder) {
  auto model = std::make_shared<Model>();
  ParseCoefficients(kCoefficientText, model->main);
  LoadGeoid(*model, folder);
  return model;
}

std::shared_ptr<const Model> CurrentModel() {
  std::lock_guard<std::mutex> lock(gModelLock);
  if (!gModel) gModel = BuildModel(gDataFolder);
  return gModel;
}

// Julian day number (Fliegel and Van Flandern).
int64_t JulianDay(int64_t y, int64_t m, int64_t d) noexcept {
  return (1461 * (y + 4800 + (m - 14) / 12)) / 4 + (367 * (m - 2 - 12 * ((m - 14) / 12))) / 12 -
         (3 * ((y + 4900 + (m - 14) / 12) / 100)) / 4 + d - 32075;
}

bool IsLeapYear(int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// North, east and down components (nT) at a geodetic position, by the
// spherical-harmonic synthesis of the model's technical report.
struct Field {
  double x, y, z;
};

Field Synthesis(const Model& model, const double* g, const double* h, double latRad, double lonRad,
                double heightKm) noexcept {
  const int nMax = model.main.maxDegree;
  // Geodetic to geocentric spherical coordinates.
  const double sinLat = std::sin(latRad), cosLat = std::cos(latRad);
  const double rc = model.a / std::sqrt(1.0 - model.e2 * sinLat * sinLat);
  const double p = (rc + heightKm) * cosLat;
  const double zc = (rc * (1.0 - model.e2) + heightKm) * sinLat;
  const double r = std::sqrt(p * p + zc * zc);
  const double latG = std::asin(zc / r);

  // Schmidt semi-normalised associated Legendre functions of sin(latG) and
  // their derivatives by latitude, by the recursion for degrees up to 16.
  const double x = std::sin(latG);
  const double z = std::sqrt((1.0 - x) * (1.0 + x));
  double P[kTerms] = {}, dP[kTerms] = {};
  P[0] = 1.0;
  for (int n = 1; n <= nMax; ++n) {
    for (int m = 0; m <= n; ++m) {
      const int i = n * (n + 1) / 2 + m;
      if (n == m) {
        const int i1 = (n - 1) * n / 2 + m - 1;
        P[i] = z * P[i1];
        dP[i] = z * dP[i1] + x * P[i1];
      } else if (n == 1 && m == 0) {
        const int i1 = (n - 1) * n / 2 + m;
        P[i] = x * P[i1];
        dP[i] = x * dP[i1] - z * P[i1];
      } else {
        const int i1 = (n - 2) * (n - 1) / 2 + m;
        const int i2 = (n - 1) * n / 2 + m;
        if (m > n - 2) {
          P[i] = x * P[i2];
          dP[i] = x * dP[i2] - z * P[i2];
        } else {
          const double k = static_cast<double>((n - 1) * (n - 1) - m * m) / ((2 * n - 1) * (2 * n - 3));
          P[i] = x * P[i2] - k * P[i1];
          dP[i] = x * dP[i2] - z * P[i2] - k * dP[i1];
        }
      }
    }
  }
  double norm[kTerms] = {};
  norm[0] = 1.0;
  for (int n = 1; n <= nMax; ++n) {
    const int i0 = n * (n + 1) / 2;
    norm[i0] = norm[(n - 1) * n / 2] * (2 * n - 1) / n;
    for (int m = 1; m <= n; ++m)
      norm[i0 + m] = norm[i0 + m - 1] * std::sqrt(static_cast<double>((n - m + 1) * (m == 1 ? 2 : 1)) / (n + m));
  }
  for (int i = 0; i < kTerms; ++i) {
    P[i] *= norm[i];
    dP[i] = -dP[i] * norm[i];  // by colatitude above; by latitude from here on
  }

  double cosM[kMaxDegree + 1], sinM[kMaxDegree + 1], radiusPower[kMaxDegree + 1];
  for (int m = 0; m <= nMax; ++m) {
    cosM[m] = std::cos(m * lonRad);
    sinM[m] = std::sin(m * lonRad);
  }
  radiusPower[0] = (model.reRadius / r) * (model.reRadius / r);
  for (int n = 1; n <= nMax; ++n) radiusPower[n] = radiusPower[n - 1] * (model.reRadius / r);

  double bx = 0, by = 0, bz = 0;
  for (int n = 1; n <= nMax; ++n) {
    for (int m = 0; m <= n; ++m) {
      const int i = n * (n + 1) / 2 + m;
      const double gc = g[i] * cosM[m] + h[i] * sinM[m];
      bz -= radiusPower[n] * gc * (n + 1) * P[i];
      by += radiusPower[n] * (g[i] * sinM[m] - h[i] * cosM[m]) * m * P[i];
      bx -= radiusPower[n] * gc * dP[i];
    }
  }
  const double cosLatG = std::cos(latG);
  if (std::fabs(cosLatG) > 1e-10) {
    by /= cosLatG;
  } else {
    // At a pole the east component is the limit of the order-1 terms.
    by = 0;
    double pS[kMaxDegree + 1] = {};
    pS[0] = 1.0;
    double norm1 = 1.0;
    for (int n = 1; n <= nMax; ++n) {
      const int i = n * (n + 1) / 2 + 1;
      const double norm2 = norm1 * (2 * n - 1) / n;
      const double norm3 = norm2 * std::sqrt(static_cast<double>(n * 2) / (n + 1));
      norm1 = norm2;
      if (n == 1) {
        pS[n] = pS[n - 1];
      } else {
        const double k = static_cast<double>((n - 1) * (n - 1) - 1) / ((2 * n - 1) * (2 * n - 3));
        pS[n] = x * pS[n - 1] - k * pS[n - 2];
      }
      by += radiusPower[n] * (g[i] * sinM[1] - h[i] * cosM[1]) * pS[n] * norm3;
    }
  }
  // Into the geodetic frame.
  const double psi = latG - latRad;
  return {bx * std::cos(psi) - bz * std::sin(psi), by, bx * std::sin(psi) + bz * std::cos(psi)};
}

}  // namespace

double MagVarDecimalYear(double date, int32_t epochYear) noexcept {
  int32_t y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  if (epochYear > y) {
    y = epochYear;
    m = 1;
    d = 1;
  } else if (y > epochYear + 4) {
    y = epochYear + 4;
    m = 12;
    d = 31;
  }
  const int64_t dayOfYear = JulianDay(y, m, d) - JulianDay(y, 1, 1);
  return y + static_cast<double>(dayOfYear) / (IsLeapYear(y) ? 366.0 : 365.0);
}

double CMagVar::Declination(double latRad, double lonRad, double heightKm, double date) {
  const std::shared_ptr<const Model> model = CurrentModel();
  const Coefficients& c = model->main;
  // A fractional epoch clamps to its own year.
  const double t = MagVarDecimalYear(date, static_cast<int32_t>(std::floor(c.epoch)));
  const double dt = t - c.epoch;
  double g[kTerms], h[kTerms];
  for (int i = 0; i < kTerms; ++i) {
    g[i] = c.g[i] + dt * c.dg[i];
    h[i] = c.h[i] + dt * c.dh[i];
  }
  const Field f = Synthesis(*model, g, h, latRad, lonRad, heightKm);
  return std::atan2(f.y, f.x);
}

void CMagVar::Clear() {
  std::shared_ptr<const Model> old;
  {
    std::lock_guard<std::mutex> lock(gModelLock);
    old = std::move(gModel);
  }
  // Freed here, outside the lock, unless a declination still holds it.
}

void CMagVar::SetDataFolder(const CString& folder) {
  std::lock_guard<std::mutex> lock(gModelLock);
  gDataFolder = folder;
}

CString CMagVar::GetDataFolder() {
  std::lock_guard<std::mutex> lock(gModelLock);
  return gDataFolder;
}

bool CMagVar::IsLoaded() {
  std::lock_guard<std::mutex> lock(gModelLock);
  return gModel != nullptr;
}

bool CMagVar::GeoidFromFile() {
  std::lock_guard<std::mutex> lock(gModelLock);
  return gModel && gModel->geoidLoaded;
}

}  // namespace cloud
