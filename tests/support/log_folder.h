// A private log folder for one test; the library's log points at it while
// the object lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/applog.h"

class TestLogFolder {
 public:
  TestLogFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-log-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    FPath = tmpl + "/";
    FOldLevel = cloud::CAppLog::GetLevel();
    cloud::CAppLog::SetLevel(2);
    cloud::CAppLog::SetLogFolder(FPath.c_str());
  }
  ~TestLogFolder() {
    cloud::CAppLog::SetLogFolder("");
    cloud::CAppLog::SetLevel(FOldLevel);
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string Read(const std::string& name) const {
    std::ifstream in(FPath + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string FPath;
  int FOldLevel = 2;
};
