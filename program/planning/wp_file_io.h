// Reading and writing the bytes of waypoint files: whole files in, whole
// files out through a temporary file and a rename, and the coordinate
// pieces several formats share.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The file's bytes; raises EAppError when it cannot be read.
QByteArray ReadWpFileBytes(const QString& fileName);
// The file's lines as Windows-1252 text, whatever the line ends.
QStringList ReadWpFileAnsiLines(const QString& fileName);
// Replaces the file with the bytes (the old file stays when anything fails);
// raises EAppError naming the file and the reason.
void WriteWpFileBytes(const QString& fileName, const QByteArray& bytes);
// Every line followed by CR LF, in Windows-1252.
void WriteWpFileAnsiLines(const QString& fileName, const QStringList& lines);

// An angle split for writing: whole degrees, and the rest in units of
// 1/perDegree degree, rounded from the absolute value (ties to even).
struct TDegParts {
  int64_t deg = 0;
  int64_t rest = 0;   // 0 .. perDegree-1
  bool negative = false;
};
TDegParts SplitDegrees(double rad, int64_t perDegree) noexcept;

// The name of a file "name" in the folder in any letter case; empty when
// there is none.
QString FindFileAnyCase(const QString& folder, const QString& name);
