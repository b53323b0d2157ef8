// Product archives as the weather services deliver them, made at test time
// by the tools the services use: 7z archives with a password (the 7z tool of
// p7zip-full, opened by its plugin) of netCDF entries written by ncgen
// (netcdf-bin). Tests skip with the reason when a tool is missing.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace weather_archives {

// The files of an archive, by name.
using ArchiveFiles = std::map<std::string, std::string>;

inline std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Empty when archives can be made and opened, else why not.
inline std::string SevenZipMissing() {
  if (::access("/usr/lib/p7zip/7z.so", R_OK) != 0) return "the 7-Zip plugin /usr/lib/p7zip/7z.so is not installed";
  if (!HaveTool("7z")) return "the 7z tool is not installed";
  return {};
}
inline bool HaveSevenZip() { return SevenZipMissing().empty(); }

// Empty when netCDF files can be written, else why not.
inline std::string NcgenMissing() { return HaveTool("ncgen") ? std::string() : "the ncgen tool is not installed"; }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh folder name under work.
inline std::string NewFolder(const std::string& work, const char* stem) {
  static std::atomic<int> serial{0};
  const std::string folder = work + "/" + stem + std::to_string(++serial);
  std::filesystem::create_directories(folder);
  return folder;
}

// A 7z archive of the files with encrypted headers, made by the 7z tool in
// a fresh folder under work; its bytes, empty on failure. The password
// reaches the tool's command line: test data only.
inline std::string MakeArchive(const std::string& work, const std::string& password, const ArchiveFiles& files,
                               const std::string& switches = "-mhe=on") {
  const std::string folder = NewFolder(work, "archive");
  std::string names;
  for (const auto& [name, bytes] : files) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    names += " " + ShellQuote(name);
  }
  const std::string archive = folder + ".7z";
  const std::string command = "cd " + ShellQuote(folder) + " && 7z a -bd -y " + switches +
                              (password.empty() ? std::string() : " -p" + ShellQuote(password)) + " " +
                              ShellQuote(archive) + names + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::string();
  return ReadAll(archive);
}

// A TopMeteo grid document over 10..12 degrees east, 45..46 north, its
// values in the document's order (column after column, north first).
inline std::string TopMeteoDocument(int32_t width, int32_t height, const std::vector<double>& values,
                                    const std::string& valid = "2024050112") {
  std::ostringstream doc;
  doc << "<?xml version=\"1.0\"?><WxGRID><source>TM</source><product_description>test</product_description>"
      << "<BottomLeftLatitude>45</BottomLeftLatitude><BottomLeftLongitude>10</BottomLeftLongitude>"
      << "<TopRightLatitude>46</TopRightLatitude><TopRightLongitude>12</TopRightLongitude>"
      << "<DeltaLat>1</DeltaLat><DeltaLong>1</DeltaLong><FieldWidth>" << width << "</FieldWidth><FieldHeight>"
      << height << "</FieldHeight><DateTimeModelInit>2024050100</DateTimeModelInit><DateTimeValid>" << valid
      << "</DateTimeValid><data><product>p</product><unit>m</unit>";
  for (size_t i = 0; i < values.size(); ++i) doc << (i ? " " : "") << values[i];
  doc << "</data></WxGRID>";
  return doc.str();
}

// A grid document of about `bytes` bytes of numbers as the services write
// them: a smooth field on 600-value rows with a little noise, different
// for each seed (bulk data for benchmarks).
inline std::string GridText(size_t bytes, uint32_t seed) {
  std::string doc = "<WxGRID><FieldWidth>600</FieldWidth><FieldHeight>400</FieldHeight><data><unit>m</unit>";
  doc.reserve(bytes + 64);
  uint32_t noise = seed * 2654435761u + 1;
  char number[24];
  for (size_t i = 0; doc.size() < bytes; ++i) {
    const double x = static_cast<double>(i % 600), y = static_cast<double>(i / 600);
    noise = noise * 1103515245u + 12345u;
    const double value = 1500.0 + 700.0 * std::sin(x / 47.0 + seed / 5.0) * std::cos(y / 31.0) +
                         static_cast<double>((noise >> 16) % 7) / 10.0;
    const int n = std::snprintf(number, sizeof number, "%.1f ", value);
    doc.append(number, static_cast<size_t>(n));
  }
  return doc + "</data></WxGRID>";
}

// One product archive of 24 hourly grid documents of about totalBytes
// together, with encrypted headers; packed empty on failure.
struct BulkArchive {
  std::string packed;
  int64_t dataBytes = 0;
};
inline BulkArchive MakeBulkArchive(const std::string& work, const std::string& password, size_t totalBytes) {
  BulkArchive out;
  ArchiveFiles files;
  for (uint32_t hour = 0; hour < 24; ++hour) {
    char name[32];
    std::snprintf(name, sizeof name, "grid_%02u.xml", hour);
    std::string& text = files[name] = GridText(totalBytes / 24, hour);
    out.dataBytes += static_cast<int64_t>(text.size());
  }
  out.packed = MakeArchive(work, password, files);
  return out;
}

// The bulk archive of 50 MB with the password, made once per process in a
// temporary folder; empty packed bytes with the reason in missing when it
// cannot be made.
inline const BulkArchive& SharedBulkArchive(const std::string& password, std::string& missing) {
  static std::map<std::string, std::pair<BulkArchive, std::string>> made;
  auto found = made.find(password);
  if (found == made.end()) {
    std::pair<BulkArchive, std::string> entry{{}, SevenZipMissing()};
    if (entry.second.empty()) {
      std::string folder = (std::filesystem::temp_directory_path() / "volantis-bulk-XXXXXX").string();
      if (!::mkdtemp(folder.data())) {
        entry.second = "no temporary folder";
      } else {
        entry.first = MakeBulkArchive(folder, password, 50'000'000);
        if (entry.first.packed.empty()) entry.second = "7z failed";
        std::error_code ignored;  // a folder left behind in the temporary area harms nothing
        std::filesystem::remove_all(folder, ignored);
      }
    }
    found = made.emplace(password, std::move(entry)).first;
  }
  missing = found->second.second;
  return found->second.first;
}

// A classic netCDF file written by ncgen from CDL text; empty on failure.
inline std::string NetCdfFromCdl(const std::string& work, const std::string& cdl) {
  const std::string folder = NewFolder(work, "netcdf");
  std::ofstream(folder + "/in.cdl", std::ios::binary) << cdl;
  const std::string command = "ncgen -k nc3 -o " + ShellQuote(folder + "/out.nc") + " " + ShellQuote(folder + "/in.cdl") +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::string();
  return ReadAll(folder + "/out.nc");
}

}  // namespace weather_archives
