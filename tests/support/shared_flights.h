// The real glider flights of the shared data folder (its glider logs and the
// competition day), sorted by path; empty when the folder is absent. Needs
// VOLANTIS_SHARED_DATA, which the tests and benchmarks define (the environment
// variable of that name overrides it).
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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

// Seven of them, long and short, out-and-return and triangles: four glider
// logs and three flights of the competition day; those present.
inline QStringList SevenSharedFlights() {
  QStringList files;
  for (const char* rel : {"igc/glider/01lz1hq1.igc", "igc/glider/9crx3101.igc", "igc/glider/0asljd01.igc",
                          "igc/glider/apf-bug554.igc", "competition/2018-05-30-open/HS_85uv7nr1.igc",
                          "competition/2018-05-30-open/EPI_85uv2ry1.igc",
                          "competition/2018-05-30-open/FU_85uv7ag1.igc"}) {
    const QString path = SharedDataRoot() + QLatin1Char('/') + QLatin1String(rel);
    if (QFileInfo::exists(path)) files.append(path);
  }
  return files;
}
