#include "core/glider_index.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <algorithm>

#include "core/ansi_text.h"
#include "core/text_utils.h"

namespace {

// The list's lines in the order of their text (any letter case), as the
// list was always searched. An unreadable file gives no lines.
QStringList SortedLines(const QString& listPath) {
  QFile f(listPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = f.readAll();
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(bytes.mid(3));
  else
    text = DecodeWindows1252(bytes);  // written by an 8-bit editor
  QStringList lines = SplitTextLines(text);
  lines.removeAll(QString());
  std::stable_sort(lines.begin(), lines.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return lines;
}

void SplitEntry(const QString& line, QString& name, QString& value) {
  const qsizetype eq = line.indexOf(u'=');
  name = eq < 0 ? QString() : line.left(eq);
  value = eq < 0 ? QString() : line.mid(eq + 1);
}

double NumberOr(const QString& text, double fallback) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? v : fallback;
}

}  // namespace

QString NormalizeGliderName(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (!c.isLetter() && !c.isDigit()) continue;
    out += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
  }
  return out;
}

double StringSimilarity(const QString& a, const QString& b) {
  return 0.25 * (EditDistanceSimilarity(a, b) + CommonSubstringSimilarity(a, b) + TrigramSimilarity(a, b) +
                 NormalizedEditSimilarity(a, b));
}

double FindGliderIndex(const QString& gliderType, TGliderIndexMatch& match, double defaultIndex,
                       const QString& listPath) {
  QString type = gliderType;
  type.replace(QLatin1String("(FG)"), QLatin1String("OHNEEZ"));
  type = NormalizeGliderName(type);

  QString bestName, bestValue;
  double best = 0;
  for (const QString& line : SortedLines(listPath)) {
    QString name, value;
    SplitEntry(line, name, value);
    const double sim = StringSimilarity(type, name);
    if (sim > best) {
      best = sim;
      bestName = name;
      bestValue = value;
      if (sim == 1) break;
    }
  }
  if (best <= 0) return defaultIndex;

  const QStringList f = SplitDelimited(bestValue, u',', true);
  match.Name = bestName;
  if (f.size() > 1) match.Second = f[1];
  if (f.size() > 3) match.Fourth = f[3];
  match.Fifth = f.size() > 4 ? NumberOr(f[4], 1) : 1;
  return f.isEmpty() ? defaultIndex : NumberOr(f[0], defaultIndex);
}

QString GliderIndexNameList(const QString& listPath) {
  QStringList shown;
  for (const QString& line : SortedLines(listPath)) {
    QString name, value;
    SplitEntry(line, name, value);
    const QStringList f = SplitDelimited(value, u',', true);
    shown << QLatin1Char('"') + (f.size() >= 2 ? f[1] : name) + QLatin1Char('"');
  }
  return shown.join(u',');
}
