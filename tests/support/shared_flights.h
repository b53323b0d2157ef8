// The real glider flights of the shared data folder (its glider logs and the
// competition day), sorted by path; empty when the folder is absent. Needs
// VOLANTIS_SHARED_DATA, which the tests and benchmarks define (the environment
// variable of that name overrides it).
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>

// The shared data folder: where the environment's VOLANTIS_SHARED_DATA says
// (a worktree of its own has none beside it), else beside the source tree.
inline QString SharedDataRoot() {
  return qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA));
}

inline QStringList SharedGliderFlights() {
  QStringList files;
  for (const char* sub : {"igc/glider", "competition"}) {
    const QString root = SharedDataRoot() + u'/' + QLatin1String(sub);
    if (!QDir(root).exists()) continue;
    QDirIterator it(root, {QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
  }
  files.sort();
  return files;
}
