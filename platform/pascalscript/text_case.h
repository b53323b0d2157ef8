#pragma once
// Case mapping of AnsiUpperCase / AnsiLowerCase. Texts are UTF-8; bytes that
// do not form UTF-8 are taken as Latin-1 characters and stay single bytes.
// Covers Latin-1, Latin Extended-A, Greek and Cyrillic letters.

#include <cstdint>
#include <string>
#include <string_view>

namespace pascalscript {

// Appends the code point as UTF-8 (one to four bytes).
void appendUtf8(std::string& out, uint32_t cp);

std::string textToUpper(std::string_view s);
std::string textToLower(std::string_view s);

}  // namespace pascalscript
