#include "competition/flight_masks.h"

#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

// One element of a pattern: a run of any characters, one character, or one
// of a set of characters (a literal character is a set of one).
struct TToken {
  enum TKind { Star, One, Set } Kind;
  QString Chars;  // lower case, for Set
};

std::vector<TToken> Tokens(const QString& pattern) {
  std::vector<TToken> tokens;
  const QString lower = pattern.toLower();
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const QChar c = lower[i];
    if (c == QLatin1Char('*')) {
      if (tokens.empty() || tokens.back().Kind != TToken::Star) tokens.push_back({TToken::Star, {}});
    } else if (c == QLatin1Char('?')) {
      tokens.push_back({TToken::One, {}});
    } else if (c == QLatin1Char('[') && lower.indexOf(QLatin1Char(']'), i + 2) > i) {
      const qsizetype end = lower.indexOf(QLatin1Char(']'), i + 2);
      tokens.push_back({TToken::Set, lower.mid(i + 1, end - i - 1)});
      i = end;
    } else {
      tokens.push_back({TToken::Set, QString(c)});
    }
  }
  return tokens;
}

// Greedy matching with one step back to the last star: linear in practice.
bool Matches(const std::vector<TToken>& tokens, const QString& lowerName) {
  size_t t = 0, starT = SIZE_MAX;
  qsizetype n = 0, starN = 0;
  while (n < lowerName.size()) {
    if (t < tokens.size() && tokens[t].Kind == TToken::Star) {
      starT = t++;
      starN = n;
    } else if (t < tokens.size() &&
               (tokens[t].Kind == TToken::One || tokens[t].Chars.contains(lowerName[n]))) {
      ++t;
      ++n;
    } else if (starT != SIZE_MAX) {
      t = starT + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].Kind == TToken::Star) ++t;
  return t == tokens.size();
}

// The literal characters a pattern's names begin with (lower case).
QString LiteralPrefix(const std::vector<TToken>& tokens) {
  QString prefix;
  for (const TToken& t : tokens) {
    if (t.Kind != TToken::Set || t.Chars.size() != 1) break;
    prefix += t.Chars;
  }
  return prefix;
}

bool NoDotVariant(const QString& pattern, QString& shorter) {
  if (!pattern.endsWith(QLatin1String(".*"))) return false;
  shorter = pattern.left(pattern.size() - 2);
  return true;
}

}  // namespace

QString LiteralMaskText(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
      out += QLatin1Char('[') + c + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

bool MaskMatches(const QString& pattern, const QString& name) {
  const QString lower = name.toLower();
  if (Matches(Tokens(pattern), lower)) return true;
  QString shorter;
  return !name.contains(QLatin1Char('.')) && NoDotVariant(pattern, shorter) && Matches(Tokens(shorter), lower);
}

std::vector<TFolderListings::TFile>& TFolderListings::Listing(const QString& folder) {
  const auto known = FFolders.find(folder);
  if (known != FFolders.end()) return known->second;
  // Names only: the sizes are read for the files a mask matches.
  std::vector<TFile>& files = FFolders[folder];
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); it.hasNext();) {
    const QString name = it.nextFileInfo().fileName();
    files.push_back({name.toLower(), name, -1});
  }
  std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) { return a.Lower < b.Lower; });
  return files;
}

QString TFolderListings::LargestMatch(const QString& mask) {
  const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
  const QString folder = mask.left(slash + 1);
  const QString pattern = mask.mid(slash + 1);
  std::vector<TFile>& files = Listing(folder.isEmpty() ? QStringLiteral("./") : folder);
  const std::vector<TToken> tokens = Tokens(pattern);
  QString shorter;
  const bool noDot = NoDotVariant(pattern, shorter);
  const std::vector<TToken> shortTokens = noDot ? Tokens(shorter) : std::vector<TToken>();
  // Names that match start with the pattern's literal characters: only
  // that stretch of the sorted listing is looked at.
  const QString prefix = LiteralPrefix(tokens);
  auto it = std::lower_bound(files.begin(), files.end(), prefix,
                             [](const TFile& f, const QString& p) { return f.Lower < p; });
  const TFile* best = nullptr;
  for (; it != files.end() && it->Lower.startsWith(prefix); ++it) {
    const bool match = Matches(tokens, it->Lower) ||
                       (noDot && !it->Lower.contains(QLatin1Char('.')) && Matches(shortTokens, it->Lower));
    if (!match) continue;
    if (it->Size < 0) it->Size = QFileInfo(folder + it->Name).size();
    if (!best || it->Size > best->Size || (it->Size == best->Size && it->Name < best->Name)) best = &*it;
  }
  return best ? folder + best->Name : QString();
}
