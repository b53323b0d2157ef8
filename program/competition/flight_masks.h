// The file masks the automatic flight search looks for flights under, and
// the folder listings it matches them against. A mask is a folder with a
// trailing "/" and a name pattern: "*" any run of characters, "?" one
// character, "[...]" one of the characters inside (how a literal "*", "?"
// or "[" is written), everything else itself, letters in any case; a
// pattern ending ".*" also matches a name without a dot.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

// The text with "*", "?" and "[" made literal for a pattern.
QString LiteralMaskText(const QString& text);
// Whether the file name matches the pattern (no folder).
bool MaskMatches(const QString& pattern, const QString& name);

// Ordinary files of folders, each folder read once and kept for the
// object's life (one search pass).
class TFolderListings {
 public:
  // folder + name of the largest ordinary file matching the mask, the first
  // by name of equal sizes; empty when none matches or the folder is absent.
  QString LargestMatch(const QString& mask);

 private:
  struct TFile {
    QString Lower;  // the name in lower case: the listing's order
    QString Name;
    int64_t Size;   // bytes; -1 until a mask matched the file
  };
  std::vector<TFile>& Listing(const QString& folder);
  std::map<QString, std::vector<TFile>> FFolders;
};
