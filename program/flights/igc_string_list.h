// The IGC text lines that every flight log becomes before it is parsed. IGC
// text is ASCII; other bytes pass through the Windows-1252 codec
// (core/ansi_text.h), so every byte survives a read and a write.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class TIgcStringList : public QStringList {
 public:
  // Splits 8-bit text into lines at CR LF, LF or CR; a byte 0 becomes "_" so
  // that a NUL inside a record cannot cut it.
  void SetIgcText(QByteArrayView bytes);
  // The lines of an IGC file; raises EAppError when the file cannot be read.
  void LoadIgcFile(const QString& path);

  uint8_t DefaultKind = 0;  // file kind of names that no rule recognises
  // Photo files an .igcx load wrote into the pictures folder; the flight's
  // photos take them over and delete them when the flight closes.
  QStringList ExtractedFiles;
};
