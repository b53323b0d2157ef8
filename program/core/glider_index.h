// The glider handicap list ("gindex.txt" in the data folder): one line per
// glider type, "name=f0,f1,f2,f3,f4" with the handicap in f0. Types typed by
// pilots are matched to the closest name of the list.
#pragma once

#include <QString>

#include "core/app_paths.h"

// The letters and digits of the text, a-z upper-cased.
QString NormalizeGliderName(const QString& text);

// Mean of the edit-distance, common-substring, trigram and phonetic
// similarities, 0..1 (1 for equal texts).
double StringSimilarity(const QString& a, const QString& b);

// What the best entry of the list says besides its handicap.
struct TGliderIndexMatch {
  QString Name;       // the entry's name
  QString Second;     // f1 (the display name)
  QString Fourth;     // f3
  double Fifth = 1;   // f4 as a number, 1 when it is none
};

// The handicap of the list entry most similar to the type ("(FG)" counts as
// "OHNEEZ"); defaultIndex when the list is missing, nothing matches or the
// entry's f0 is not a number. match is filled only when an entry matched;
// an error leaves it as it is. Numbers use "." whatever the locale.
double FindGliderIndex(const QString& gliderType, TGliderIndexMatch& match, double defaultIndex,
                       const QString& listPath = GetGliderIndexPath());

// Every entry of the list sorted by line, each in double quotes, joined by
// ","; an entry shows its f1 when its value has two fields or more, else its
// name. Empty when the list cannot be read.
QString GliderIndexNameList(const QString& listPath = GetGliderIndexPath());
