#include "devices/igc_signature.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>

#include "core/ansi_text.h"
#include "core/file_types.h"

namespace {

const QString kCode = QStringLiteral("XVO");

bool StartsWith(const QString& line, QChar c) { return !line.isEmpty() && line[0].toUpper() == c.toUpper(); }

// The three characters from the third on of an H line.
QString HCode(const QString& line) { return line.mid(2, 3).toUpper(); }

bool IsDeclarationHeader(const QString& line) {
  static const QStringList codes{"PLT", "GTY", "GID", "CCL", "CID"};
  return StartsWith(line, u'H') && codes.contains(HCode(line));
}

std::mutex& KeyLock() {
  static std::mutex m;
  return m;
}

TSignatureKey& CurrentKey() {
  static TSignatureKey key;
  return key;
}

}  // namespace

QString BuildDeclarationText(const TDeclarationFields& f, const QStringList& taskLines) {
  QStringList lines{QStringLiteral("HFPLTPILOT:") + f.GivenName.trimmed() + u'.' + f.Name.trimmed(),
                    QStringLiteral("HFGTYGLIDERTYPE:") + f.GliderType.trimmed(),
                    QStringLiteral("HFGIDGLIDERID:") + f.Registration.trimmed(),
                    QStringLiteral("HFCCLCOMPETITIONCLASS:") + f.Class.trimmed(),
                    QStringLiteral("HFCIDCOMPETITIONID:") + f.CompetitionId.trimmed()};
  lines += taskLines;
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

std::pair<QString, QString> SplitPilotName(const QString& value) {
  const QString v = value.trimmed();
  qsizetype at = v.lastIndexOf(u' ');
  if (at < 0)
    for (const QChar c : QStringLiteral("_ \\/,.")) at = std::max(at, v.lastIndexOf(c));
  if (at < 0) return {QString(), CapitalizeWords(v)};
  return {CapitalizeWords(v.left(at).trimmed()), CapitalizeWords(v.mid(at + 1).trimmed())};
}

TReadDeclaration ReadDeclarationText(const QStringList& lines) {
  TReadDeclaration d;
  for (const QString& line : lines) {
    if (line.size() <= 5) continue;
    if (!StartsWith(line, u'H')) {
      d.TaskLines << line;
      continue;
    }
    const QString code = HCode(line);
    const qsizetype colon = line.indexOf(u':');
    const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
    const bool used = value != QLatin1String("__NOTUSED__");
    const auto take = [&](TDeclaredValue& field, const QString& v) {
      field.Present = true;
      field.Used = used;
      field.Value = used ? v : QString();
    };
    if (code == QLatin1String("PLT")) {
      const auto [given, name] = SplitPilotName(value);
      take(d.GivenName, given);
      take(d.Name, name);
    } else if (code == QLatin1String("GTY")) {
      take(d.GliderType, value);
    } else if (code == QLatin1String("GID")) {
      take(d.Registration, value);
    } else if (code == QLatin1String("CCL")) {
      take(d.Class, value);
    } else if (code == QLatin1String("CID")) {
      take(d.CompetitionId, value);
    }
  }
  return d;
}

void ReplaceIgcHeader(QStringList& lines, const QString& declaration) {
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString& l = lines[i];
    if (l.size() <= 1 || StartsWith(l, u'C') || IsDeclarationHeader(l)) lines.removeAt(i);
  }
  if (!lines.isEmpty() && !StartsWith(lines[0], u'A')) lines.prepend(QStringLiteral("AXXX"));
  QStringList taken;
  for (const QString& l : declaration.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
    if (l.size() > 1 && (StartsWith(l, u'C') || StartsWith(l, u'H'))) taken << l;
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (!StartsWith(lines[i], u'H')) {
      for (qsizetype k = 0; k < taken.size(); ++k) lines.insert(i + k, taken[k]);
      return;
    }
}

TSignatureKey SignatureKey() {
  std::lock_guard lock(KeyLock());
  return CurrentKey();
}

void SetSignatureKey(const TSignatureKey& key) {
  std::lock_guard lock(KeyLock());
  CurrentKey() = key;
}

QStringList SignatureLines(const QStringList& lines, const TSignatureKey& key) {
  // Covered: the first line, H lines of the F source and the program's own L lines.
  QByteArray text;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& l = lines[i];
    if (i > 0 && StartsWith(l, u'H') && (l.size() < 2 || l[1].toUpper() != u'F')) continue;
    if (i > 0 && StartsWith(l, u'L') && l.mid(1, 3).toUpper() != kCode) continue;
    text += EncodeWindows1252(l);
    text += "\r\n";
  }
  const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Md5);
  std::array<uint8_t, 64> block{};
  for (int i = 0; i < 16; ++i) block[size_t(i)] = uint8_t(digest[i]);
  std::array<uint8_t, 16> running{};
  std::copy_n(block.begin(), 16, running.begin());
  for (int round = 0; round < 3; ++round) {
    for (auto& b : running) b = uint8_t(b + key.Offsets[size_t(round)]);
    std::copy(running.begin(), running.end(), block.begin() + 16 * (round + 1));
  }
  const TRC5 rc5(key.Key);
  std::array<uint32_t, 16> words{};
  for (int i = 0; i < 16; ++i)
    words[size_t(i)] = uint32_t(block[size_t(4 * i)]) | uint32_t(block[size_t(4 * i + 1)]) << 8 |
                       uint32_t(block[size_t(4 * i + 2)]) << 16 | uint32_t(block[size_t(4 * i + 3)]) << 24;
  for (int i = 0; i < 16; i += 2) rc5.EncryptBlock(words[size_t(i)], words[size_t(i + 1)]);
  QStringList out;
  QString line = QStringLiteral("G00");
  for (const uint32_t w : words) {
    line += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0')).toUpper();
    if (line.size() > 70) {
      out << line;
      line = QStringLiteral("G");
    }
  }
  out << line;
  return out;
}

void SignIgc(QStringList& lines, const QDateTime& now, const TSignatureKey& key) {
  QString code = kCode;
  if (lines.isEmpty() || lines[0].size() < 4 || !StartsWith(lines[0], u'A'))
    lines.prepend(QStringLiteral("A") + kCode);
  else
    code = lines[0].mid(1, 3);
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    QString& l = lines[i];
    if (l.size() <= 1 || StartsWith(l, u'G')) {
      lines.removeAt(i);
    } else if (l.left(4).compare(QStringLiteral("L") + code, Qt::CaseInsensitive) == 0) {
      l = QStringLiteral("LXVO") + l.mid(4);
    } else if (StartsWith(l, u'A')) {
      if (i == 0)
        l = QStringLiteral("AXVO") + l.mid(4);
      else
        lines.removeAt(i);
    }
  }
  const QLocale locale;
  lines << QStringLiteral("LXVO Version 10.76 digitally signed ") + locale.toString(now.date(), QLocale::ShortFormat) +
               u' ' + now.time().toString(QStringLiteral("HH:mm:ss"));
  lines += SignatureLines(lines, key);
}

bool HasSecurityRecord(const QStringList& lines) {
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    if (StartsWith(lines[i], u'G')) return true;
    if (StartsWith(lines[i], u'B')) return false;
  }
  return false;
}
