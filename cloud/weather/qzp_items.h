// The key=value items of a waypoint file's option and zone lines, split as
// the file's other lines are (comma separated, double-quote quoting, blanks
// around items trimmed). Item 0 is the line's keyword and is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers.h"
#include "core/cstring.h"

namespace cloud {

// ASCII upper case.
std::string UpperAscii(std::string_view text);
// A length item (a bare number in metres) rounded half away from zero to
// whole metres; current when it does not parse or fit.
int32_t WholeMetres(const char* text, int32_t current);

// Calls visit(upper-cased key, value) for every item after the first that
// is not empty and holds "=": the key is the text before the first "=".
template <class Visit>
void ForEachKeyValue(const CString& line, Visit&& visit) {
  CStringList items(true);
  const int32_t n = items.Split(line.c_str());
  for (int32_t i = 1; i < n; ++i) {
    const std::string_view item = items.GetAt(i).view();
    const size_t eq = item.find('=');
    if (item.empty() || eq == std::string_view::npos) continue;
    const std::string key = UpperAscii(item.substr(0, eq));
    const CString value(item.substr(eq + 1));
    visit(key, value);
  }
}

}  // namespace cloud
