// The real glider flights of the shared data folder (its glider logs and the
// competition day), sorted by path; empty when the folder is absent. Needs
// VOLANTIS_SHARED_DATA, which the tests and benchmarks define.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>

inline QStringList SharedGliderFlights() {
  QStringList files;
  for (const char* sub : {"igc/glider", "competition"}) {
    const QString root = QStringLiteral(VOLANTIS_SHARED_DATA "/") + QLatin1String(sub);
    if (!QDir(root).exists()) continue;
    QDirIterator it(root, {QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
  }
  files.sort();
  return files;
}
