#include "weather/wx_grid.h"

#include <hdf5.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/containers.h"
#include "core/conversions.h"
#include "core/streams.h"
#include "core/xml_config.h"
#include "weather/wx_areas.h"
#include "weather/wx_container.h"

namespace cloud {

namespace {

bool SameNoCase(const CString& a, const char* b) { return CStringList::CompareNoCase(a.view(), b) == 0; }

// A whole number of the document (a side count), rounded half away from
// zero and kept inside the 32-bit range; the size check refuses the rest.
int32_t SideCount(const CString& text) {
  const double v = RoundHalfAway(ParseDouble(text.c_str(), -1, nullptr, 0.0));
  if (!(v > -1.0)) return -1;
  return v > 2.0e9 ? INT32_MAX : static_cast<int32_t>(v);
}

double Degrees(const CString& text) { return ParseDouble(text.c_str(), -1, nullptr, 0.0) * kWxDegToRad; }

// One number of the values text: the library's decimal parser, 0 for junk.
double ValueOf(const char* token, size_t length) {
  // Copied out: the parser measures its text, which would make a long
  // values text quadratic. Longer tokens cannot be numbers it reads.
  char buffer[64];
  if (length >= sizeof buffer) return 0.0;
  std::memcpy(buffer, token, length);
  buffer[length] = 0;
  return ParseDouble(buffer, static_cast<int32_t>(length), nullptr, 0.0);
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineLayout(char c) noexcept { return c == '\t' || c == '\r' || c == '\n'; }

// The netCDF and HDF5 libraries keep global state that two threads must not
// use at once, whichever container (or none) reads.
std::mutex& NetCdfLock() {
  static std::mutex lock;
  return lock;
}

// The header of a classic netCDF file (CDF-1, CDF-2 or CDF-5) walked with
// every count checked against the bytes left, before the netCDF library
// reads it: the library sizes its tables from those counts and would ask
// for gigabytes on a damaged header. True when every list fits.
class ClassicHeader {
 public:
  ClassicHeader(const uint8_t* bytes, size_t size) : FAt(bytes), FEnd(bytes + size) {}

  bool Plausible() {
    if (FEnd - FAt < 4 || std::memcmp(FAt, "CDF", 3) != 0) return false;
    const uint8_t version = FAt[3];
    if (version != 1 && version != 2 && version != 5) return false;
    FWide = version == 5;
    FOffsetBytes = version == 1 ? 4 : 8;
    FAt += 4;
    uint64_t records = 0;
    if (!Count(records)) return false;
    return Dimensions() && Attributes() && Variables();
  }

 private:
  static constexpr uint32_t kDimension = 10, kVariable = 11, kAttribute = 12;

  bool Take(size_t n) {
    if (static_cast<size_t>(FEnd - FAt) < n) return false;
    FAt += n;
    return true;
  }
  bool Word(uint32_t& value) {
    if (FEnd - FAt < 4) return false;
    value = static_cast<uint32_t>(FAt[0]) << 24 | static_cast<uint32_t>(FAt[1]) << 16 |
            static_cast<uint32_t>(FAt[2]) << 8 | FAt[3];
    FAt += 4;
    return true;
  }
  // A count (32 bits, 64 in CDF-5).
  bool Count(uint64_t& value) {
    uint32_t high = 0, low = 0;
    if (FWide && !Word(high)) return false;
    if (!Word(low)) return false;
    value = static_cast<uint64_t>(high) << 32 | low;
    return true;
  }
  // A list head: a tag and a count, or the two zeros of an absent list;
  // the count may not claim more items than bytes are left for them.
  bool ListHead(uint32_t tag, uint64_t& count, size_t minItemBytes) {
    uint32_t found = 0;
    if (!Word(found) || !Count(count)) return false;
    if (found == 0) return count == 0;
    return found == tag && count <= static_cast<uint64_t>(FEnd - FAt) / minItemBytes;
  }
  bool Name() {
    uint64_t length = 0;
    if (!Count(length) || length > static_cast<uint64_t>(FEnd - FAt)) return false;
    return Take(static_cast<size_t>((length + 3) / 4 * 4));
  }
  static size_t TypeBytes(uint32_t type) {
    switch (type) {
      case 1: case 2: case 7: return 1;  // byte, char, unsigned byte
      case 3: case 8: return 2;          // short, unsigned short
      case 4: case 5: case 9: return 4;  // int, float, unsigned int
      case 6: case 10: case 11: return 8;  // double, 64-bit integers
      default: return 0;
    }
  }
  bool Dimensions() {
    uint64_t count = 0;
    if (!ListHead(kDimension, count, 8)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t length = 0;
      if (!Name() || !Count(length)) return false;
    }
    return true;
  }
  bool Attributes() {
    uint64_t count = 0;
    if (!ListHead(kAttribute, count, 12)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t type = 0;
      uint64_t values = 0;
      if (!Name() || !Word(type) || !Count(values)) return false;
      const size_t bytes = TypeBytes(type);
      if (bytes == 0 || values > static_cast<uint64_t>(FEnd - FAt) / bytes) return false;
      if (!Take(static_cast<size_t>((values * bytes + 3) / 4 * 4))) return false;
    }
    return true;
  }
  bool Variables() {
    uint64_t count = 0;
    if (!ListHead(kVariable, count, 16)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t dims = 0, size = 0;
      uint32_t type = 0;
      if (!Name() || !Count(dims) || dims > static_cast<uint64_t>(FEnd - FAt) / 4) return false;
      for (uint64_t d = 0; d < dims; ++d)
        if (!Count(size)) return false;
      if (!Attributes() || !Word(type) || TypeBytes(type) == 0 || !Count(size) || !Take(FOffsetBytes)) return false;
    }
    return true;
  }

  const uint8_t* FAt;
  const uint8_t* FEnd;
  bool FWide = false;
  size_t FOffsetBytes = 4;
};

class NcFile {
 public:
  ~NcFile() {
    if (FId >= 0) nc_close(FId);
  }
  bool OpenMemory(void* bytes, size_t size) { return nc_open_mem("dummy", NC_NOWRITE, size, bytes, &FId) == NC_NOERR; }
  int Id() const noexcept { return FId; }

 private:
  int FId = -1;
};

// A one-dimensional coordinate variable over exactly that dimension, read as
// doubles; false for any other shape (its values would not fit).
bool ReadCoordinate(int nc, const char* name, int dimId, size_t length, std::vector<double>& out) {
  int var = -1, ndims = 0, dims[1] = {-1};
  if (nc_inq_varid(nc, name, &var) != NC_NOERR) return false;
  if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims != 1) return false;
  if (nc_inq_vardimid(nc, var, dims) != NC_NOERR || dims[0] != dimId) return false;
  out.assign(length, 0.0);
  return nc_get_var_double(nc, var, out.data()) == NC_NOERR;
}

// A numeric attribute of one value, else the default.
double Attribute(int nc, int var, const char* name, double def) {
  nc_type type = NC_NAT;
  size_t length = 0;
  if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || length != 1) return def;
  if (type == NC_CHAR || type == NC_STRING) return def;
  double value = def;
  return nc_get_att_double(nc, var, name, &value) == NC_NOERR ? value : def;
}

// The element count of a variable (product of its dimensions); -1 on
// failure or beyond the grid limit.
int64_t VariableCount(int nc, int var) {
  int ndims = 0;
  if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims < 0 || ndims > NC_MAX_VAR_DIMS) return -1;
  std::vector<int> dims(static_cast<size_t>(ndims));
  if (ndims > 0 && nc_inq_vardimid(nc, var, dims.data()) != NC_NOERR) return -1;
  int64_t count = 1;
  for (int d : dims) {
    size_t length = 0;
    if (nc_inq_dimlen(nc, d, &length) != NC_NOERR) return -1;
    if (length > static_cast<size_t>(CWxGRID::kMaxCells)) return -1;
    count *= static_cast<int64_t>(length);
    if (count > CWxGRID::kMaxCells) return -1;
  }
  return count;
}

template <class T, class Get>
bool ReadRaw(int nc, int var, size_t count, std::vector<double>& raw, Get get) {
  std::vector<T> data(count);
  if (get(nc, var, data.data()) != NC_NOERR) return false;
  raw.assign(data.begin(), data.end());
  return true;
}

}  // namespace

CWxGRID::CWxGRID(int32_t provider_, int32_t field_, int32_t area_) noexcept
    : provider(provider_), field(field_), area(area_), minimum(2147483647.0), maximum(-2147483648.0) {}

bool CWxGRID::SizeAcceptable(int64_t width, int64_t height) noexcept {
  return width > 0 && height > 0 && width <= kMaxCells && height <= kMaxCells && width * height <= kMaxCells;
}

int16_t CWxGRID::EncodeValue(double value) const noexcept {
  if (std::isnan(value)) return 0;
  const CWxGridGeometry& g = geometry;
  double n = 0.0;
  if (g.scale != kWxNoValue && g.offset != kWxNoValue && g.scale != 0.0)
    n = std::trunc((value - g.offset) / g.scale);
  else
    n = RoundHalfAway(value * 10.0);
  if (std::isnan(n)) return 0;
  return static_cast<int16_t>(std::clamp(n, -32768.0, 32767.0));
}

double CWxGRID::DecodeValue(int16_t n) const noexcept {
  const CWxGridGeometry& g = geometry;
  if (g.scale != kWxNoValue && g.offset != kWxNoValue) return n * g.scale + g.offset;
  return n / 10.0;
}

// ---- TopMeteo XML ----

bool CWxGRID::LoadFromXml(CStreamBase* stream) {
  CXmlCfg doc;
  if (!stream || !doc.Load(stream)) return false;
  if (!SameNoCase(doc.GetName(), "WxGRID")) return false;
  for (bool more = doc.FirstChild(CString()); more; more = doc.NextSibling(CString())) {
    const CString name = doc.GetName();
    CString text;
    doc.GetString(text);
    if (SameNoCase(name, "source")) source = text;
    else if (SameNoCase(name, "order")) order = text;
    else if (SameNoCase(name, "height")) height = text;
    else if (SameNoCase(name, "product_description")) productDescription = text;
    else if (SameNoCase(name, "BottomLeftLatitude")) geometry.south = Degrees(text);
    else if (SameNoCase(name, "BottomLeftLongitude")) geometry.west = Degrees(text);
    else if (SameNoCase(name, "TopRightLatitude")) geometry.north = Degrees(text);
    else if (SameNoCase(name, "TopRightLongitude")) geometry.east = Degrees(text);
    else if (SameNoCase(name, "DeltaLat")) geometry.latStep = Degrees(text);
    else if (SameNoCase(name, "DeltaLong")) geometry.lonStep = Degrees(text);
    else if (SameNoCase(name, "FieldWidth")) geometry.width = SideCount(text);
    else if (SameNoCase(name, "FieldHeight")) geometry.height = SideCount(text);
    else if (SameNoCase(name, "DateTimeModelInit")) init = ParseWxDateTime(text);
    else if (SameNoCase(name, "DateTimeValid")) valid = ParseWxDateTime(text);
    else if (SameNoCase(name, "data")) {
      // The values are the text after the last child element; nothing
      // after "data" is read.
      const tinyxml2::XMLElement* data = doc.CursorElement();
      const tinyxml2::XMLElement* last = nullptr;
      for (const tinyxml2::XMLElement* c = data->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const CString childName(c->Name());
        if (SameNoCase(childName, "product")) product = CString(c->GetText());
        else if (SameNoCase(childName, "unit")) unit = CString(c->GetText());
        last = c;
      }
      if (!last) return false;
      const tinyxml2::XMLNode* after = last->NextSibling();
      const tinyxml2::XMLText* text = after ? after->ToText() : nullptr;
      return ReadXmlValues(text ? text->Value() : "");
    }
  }
  return false;
}

bool CWxGRID::ReadXmlValues(const char* text) {
  std::string lowerUnit(unit.view());
  std::transform(lowerUnit.begin(), lowerUnit.end(), lowerUnit.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool hundreds = lowerUnit.find("hekto") != std::string::npos || lowerUnit.find("hecto") != std::string::npos;
  const double factor = lowerUnit == "kt" ? 1.853181 : 1.0;

  // Line breaks around the whole text are layout, not numbers; inside it
  // every blank ends a number, so two blanks in a row give a 0.
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && IsLineLayout(*begin)) ++begin;
  while (end > begin && IsLineLayout(end[-1])) --end;
  if (begin == end) return false;
  if (!SizeAcceptable(geometry.width, geometry.height)) return false;
  const size_t cells = static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.height);

  std::vector<double> numbers;
  numbers.reserve(std::min(cells, static_cast<size_t>(end - begin) / 2 + 1));
  minimum = DBL_MAX;
  maximum = -DBL_MAX;
  const char* token = begin;
  auto take = [&](const char* stop) {
    double v = ValueOf(token, static_cast<size_t>(stop - token)) * factor;
    if (hundreds) v *= 100.0;
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
    numbers.push_back(v);
  };
  for (const char* p = begin; p < end; ++p) {
    if (!IsBlank(*p)) continue;
    take(p);
    token = p + 1;
    if (numbers.size() > cells) return false;
  }
  if (token < end) take(end);
  if (numbers.size() != cells) return false;

  geometry.scale = (maximum - minimum) / 65536.0;
  geometry.offset = minimum + 32768.0 * geometry.scale;
  values.resize(cells);
  for (size_t i = 0; i < cells; ++i) values[i] = EncodeValue(numbers[i]);
  return true;
}

// ---- SkySight netCDF ----

bool CWxGRID::LoadFromNetCdf(CStreamBase* stream) {
  void* bytes = nullptr;
  int32_t size = 0;
  if (!stream || stream->GetContentPtr(&bytes, &size) != kStreamOk || !bytes || size <= 0) return false;

  CString name = CWxContainer::GetProductName(kWxSkySight, field);
  if (name.IsEmpty()) return false;
  for (const char* prefix : {"U_", "V_", "W_"})
    if (name.Left(2) == prefix) name = name.Left(1);

  // Classic files are checked first; netCDF-4 (HDF5) content goes to the
  // libraries as it is.
  const auto* head = static_cast<const uint8_t*>(bytes);
  if (size >= 3 && std::memcmp(head, "CDF", 3) == 0 && !ClassicHeader(head, static_cast<size_t>(size)).Plausible())
    return false;

  std::lock_guard<std::mutex> lock(NetCdfLock());
  // netCDF silences HDF5's error printing only on the thread that first
  // used it; on the others every probe for an optional attribute would
  // print a diagnostic stack to stderr.
  thread_local const bool quiet = H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0;
  (void)quiet;
  NcFile file;
  if (!file.OpenMemory(bytes, static_cast<size_t>(size))) return false;
  const int nc = file.Id();

  int lonDim = -1, latDim = -1;
  size_t lonCount = 0, latCount = 0;
  if (nc_inq_dimid(nc, "lon", &lonDim) != NC_NOERR || nc_inq_dimid(nc, "lat", &latDim) != NC_NOERR) return false;
  if (nc_inq_dimlen(nc, lonDim, &lonCount) != NC_NOERR || nc_inq_dimlen(nc, latDim, &latCount) != NC_NOERR) return false;
  if (lonCount > static_cast<size_t>(kMaxCells) || latCount > static_cast<size_t>(kMaxCells)) return false;
  if (!SizeAcceptable(static_cast<int64_t>(lonCount), static_cast<int64_t>(latCount))) return false;
  const int32_t w = static_cast<int32_t>(lonCount);
  const int32_t h = static_cast<int32_t>(latCount);

  std::vector<double> lat, lon;
  if (!ReadCoordinate(nc, "lat", latDim, latCount, lat) || !ReadCoordinate(nc, "lon", lonDim, lonCount, lon)) return false;
  geometry.width = w;
  geometry.height = h;
  geometry.south = lat[0] * kWxDegToRad;
  geometry.north = lat[static_cast<size_t>(h - 1)] * kWxDegToRad;
  geometry.west = lon[0] * kWxDegToRad;
  geometry.east = lon[static_cast<size_t>(w - 1)] * kWxDegToRad;
  // Divided by the count, not the count minus one, as the cache has them.
  geometry.latStep = (lat[static_cast<size_t>(h - 1)] - lat[0]) / h * kWxDegToRad;
  geometry.lonStep = (lon[static_cast<size_t>(w - 1)] - lon[0]) / w * kWxDegToRad;

  int var = -1;
  if (nc_inq_varid(nc, name.c_str(), &var) != NC_NOERR) return false;
  const size_t cells = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The file's values must fill the raster exactly (a time dimension of one
  // is fine); anything else would be read past or short of it.
  if (VariableCount(nc, var) != static_cast<int64_t>(cells)) return false;
  const double missing = Attribute(nc, var, "missing_value", kWxNoValue);
  const double fill = Attribute(nc, var, "_FillValue", kWxNoValue);
  const double addOffset = Attribute(nc, var, "add_offset", 0.0);
  const double scaleFactor = Attribute(nc, var, "scale_factor", 1.0);

  nc_type type = NC_NAT;
  if (nc_inq_vartype(nc, var, &type) != NC_NOERR) return false;
  std::vector<double> raw;
  switch (type) {
    case NC_BYTE: if (!ReadRaw<signed char>(nc, var, cells, raw, nc_get_var_schar)) return false; break;
    case NC_SHORT: if (!ReadRaw<short>(nc, var, cells, raw, nc_get_var_short)) return false; break;
    case NC_FLOAT: if (!ReadRaw<float>(nc, var, cells, raw, nc_get_var_float)) return false; break;
    default: return false;
  }

  if (type == NC_SHORT) {
    geometry.scale = scaleFactor;
    geometry.offset = addOffset;
  } else {
    double low = DBL_MAX, high = -DBL_MAX;
    for (double r : raw) {
      const double v = r == fill ? 0.0 : r * scaleFactor + addOffset;
      if (std::isnan(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (low > high) low = high = 0.0;  // nothing but NaN
    geometry.scale = (high - low) / 65536.0;
    geometry.offset = low + 32768.0 * geometry.scale;
  }
  // Short data keep their own integers where the value is theirs: the
  // round trip through the scale would lose a step to rounding (0.29 / 0.01
  // is 28.999...).
  const bool keepShorts = type == NC_SHORT && geometry.scale != 0.0 && geometry.scale != kWxNoValue &&
                          geometry.offset != kWxNoValue && field != kWxFieldPfdSkySightScaled;
  values.resize(cells);
  for (size_t i = 0; i < cells; ++i) {
    // Rows run south to north in the file, columns north first here.
    const size_t row = static_cast<size_t>(h) - 1 - i % static_cast<size_t>(h);
    const double r = raw[row * static_cast<size_t>(w) + i / static_cast<size_t>(h)];
    double v = r * scaleFactor + addOffset;
    if (v == missing || r == fill || std::isnan(v)) {
      values[i] = EncodeValue(0.0);
      continue;
    }
    if (keepShorts) {
      values[i] = static_cast<int16_t>(r);
      continue;
    }
    if (field == kWxFieldPfdSkySightScaled && v != kWxNoValue) v *= 0.925;
    values[i] = EncodeValue(v);
  }
  return true;
}

// ---- sampling ----

bool CWxGRID::GetCorners(double& nw, double& ne, double& sw, double& se, double& fx, double& fy, double lonRad,
                         double latRad) const noexcept {
  if (values.empty()) return false;
  const CWxGridGeometry& g = geometry;
  const double x = (lonRad - g.west) * g.width / (g.east - g.west);
  const double y = (g.north - latRad) * g.height / (g.north - g.south);
  fx = x - std::trunc(x);
  fy = y - std::trunc(y);
  if (!(x >= 0.0 && x < g.width - 1.0 && y >= 0.0 && y < g.height - 1.0)) return false;
  const int64_t k = static_cast<int64_t>(x) * g.height + static_cast<int64_t>(y);
  if (k + g.height + 1 >= static_cast<int64_t>(values.size())) return false;
  const auto at = [&](int64_t i) { return DecodeValue(values[static_cast<size_t>(i)]); };
  nw = at(k);
  sw = at(k + 1);
  ne = at(k + g.height);
  se = at(k + g.height + 1);
  return true;
}

double CWxGRID::Interpolate(bool angle, bool& found, double lonRad, double latRad, double maxDeviation) const noexcept {
  found = false;
  double nw = 0, ne = 0, sw = 0, se = 0, fx = 0, fy = 0;
  if (values.empty() || !GetCorners(nw, ne, sw, se, fx, fy, lonRad, latRad)) return 0.0;
  found = true;
  if (angle) {
    for (double* v : {&ne, &sw, &se})
      if (std::fabs(*v - nw) > 180.0) *v += nw > 0.0 ? 360.0 : -360.0;
  }
  const double a = (1.0 - fx) * nw + fx * ne;
  const double b = (1.0 - fx) * sw + fx * se;
  const double result = (1.0 - fy) * a + fy * b;
  if (std::fabs(result - nw) > maxDeviation) {
    found = false;
    return kWxNoValue;
  }
  return result;
}

double CWxGRID::GetNearest(double lonRad, double latRad) const noexcept {
  if (values.empty()) return 0.0;
  const CWxGridGeometry& g = geometry;
  const double c = RoundHalfAway((lonRad - g.west) * g.width / (g.east - g.west));
  const double r = RoundHalfAway((g.north - latRad) * g.height / (g.north - g.south));
  if (!(c >= 0.0 && c < g.width && r >= 0.0 && r < g.height)) return 0.0;
  const size_t i = static_cast<size_t>(c) * static_cast<size_t>(g.height) + static_cast<size_t>(r);
  return i < values.size() ? DecodeValue(values[i]) : 0.0;
}

}  // namespace cloud
