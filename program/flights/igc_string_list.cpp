#include "flights/igc_string_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "core/ansi_text.h"
#include "core/app_error.h"

void TIgcStringList::SetIgcText(QByteArrayView bytes) {
  clear();
  qsizetype start = 0;
  const qsizetype n = bytes.size();
  auto addLine = [&](qsizetype end) {
    const QByteArrayView raw = bytes.sliced(start, end - start);
    QString line = DecodeWindows1252(raw);
    if (raw.contains('\0')) line.replace(QChar(0), QLatin1Char('_'));
    append(std::move(line));
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c != '\n' && c != '\r') continue;
    addLine(i);
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) addLine(n);
}

void TIgcStringList::LoadIgcFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EAppError(
        QCoreApplication::translate("TIgcStringList", "Cannot open file %1.").arg(QFileInfo(path).fileName()));
  const QByteArray bytes = file.readAll();
  SetIgcText(bytes);
}
