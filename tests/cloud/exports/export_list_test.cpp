// The one list of exports (cloud/exports/*.inc) and the symbols the built
// library really exports must be the same set: nothing missing, nothing extra.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

#define HOST_FN(ret, name, args) #name,
const char* const kDeclared[] = {
#include "cloud/exports/all.inc"
};
#undef HOST_FN

std::set<std::string> ExportedSymbols(const std::string& library, std::string* other) {
  std::set<std::string> names;
  const std::string cmd = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    // "<address> <type> <name>"
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto sp = s.rfind(' ');
    if (sp == std::string::npos) continue;
    const std::string name = s.substr(sp + 1);
    const char type = sp >= 1 ? s[sp - 1] : '?';
    if (name.rfind("Host_", 0) == 0) {
      names.insert(name);
    } else if (type == 'T' || type == 'D' || type == 'B' || type == 'R' || type == 'W' || type == 'V') {
      *other += name + " ";
    }
  }
  pclose(pipe);
  return names;
}

}  // namespace

TEST(ExportList, MatchesTheBuiltLibrary) {
  std::set<std::string> declared(std::begin(kDeclared), std::end(kDeclared));
  ASSERT_EQ(declared.size(), std::size(kDeclared)) << "an export is listed twice";
  std::string other;
  const std::set<std::string> exported = ExportedSymbols(CLOUD_LIBRARY_FILE, &other);
  ASSERT_FALSE(exported.empty()) << "nm found nothing in " << CLOUD_LIBRARY_FILE;

  std::string missing, extra;
  for (const auto& n : declared)
    if (!exported.count(n)) missing += n + " ";
  for (const auto& n : exported)
    if (!declared.count(n)) extra += n + " ";
  EXPECT_EQ(missing, "") << "declared but not exported";
  EXPECT_EQ(extra, "") << "exported but not declared";
  EXPECT_EQ(other, "") << "the library exports names other than Host_*";
}
