// The IGC text lines that every flight log becomes before it is parsed, and
// the 8-bit text conversion of IGC files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// IGC text is ASCII; other bytes pass through as the Windows-1252 code page
// gives them. The five bytes that code page leaves undefined map to the C1
// controls of the same value, so every byte survives a read and a write.
QString DecodeIgcText(QByteArrayView bytes);
QByteArray EncodeIgcText(QStringView text);

class TIgcStringList : public QStringList {
 public:
  // Splits 8-bit text into lines at CR LF, LF or CR; a byte 0 becomes "_" so
  // that a NUL inside a record cannot cut it.
  void SetIgcText(QByteArrayView bytes);
  // The lines of an IGC file; raises EAppError when the file cannot be read.
  void LoadIgcFile(const QString& path);

  uint8_t DefaultKind = 0;  // file kind of names that no rule recognises
};
