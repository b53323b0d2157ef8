// LO4 and LOG memory dumps built record by record for the tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

#include "flights/conv_memory_dump.h"

namespace dump_test {

struct TRec {
  int index;
  int type;  // bit 7 = valid fix
  float latDeg = 0, lonDeg = 0;
  int alt = 0;
  const char* time = nullptr;  // LO4 "hhmmss" as seconds below; LOG its five characters
  const char* text = nullptr;  // bytes 1.. (date, name rest) or byte 15 (name first character)
};

inline void PutFloat(QByteArray& d, qsizetype at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(bits >> (8 * i));
}

inline int Seconds(const char* hhmmss) {
  const QString t = QString::fromLatin1(hhmmss);
  return t.left(2).toInt() * 3600 + t.mid(2, 2).toInt() * 60 + t.mid(4, 2).toInt();
}

// A dump of `size` bytes whose ring (the last records bytes) holds the records.
inline QByteArray Dump(TDumpKind kind, qsizetype size, const std::vector<TRec>& recs) {
  QByteArray d(size, '\0');
  const int count = kind == TDumpKind::Lo4 ? Lo4RingRecords : LogRingRecords;
  const qsizetype ring = size - qsizetype(count) * 16;
  for (const TRec& r : recs) {
    const qsizetype at = ring + qsizetype(r.index) * 16;
    d[at] = static_cast<char>(r.type);
    const bool nameFirst = (r.type & 0x7F) >= 16 && (r.type & 0x7F) <= 43 && ((r.type & 0x7F) - 16) % 3 == 0;
    const bool nameRest = (r.type & 0x7F) >= 17 && (r.type & 0x7F) <= 44 && ((r.type & 0x7F) - 17) % 3 == 0;
    if (nameFirst && r.text) {
      d[at + 15] = r.text[0];
      continue;
    }
    if (nameRest && r.text) {
      for (int i = 0; i < 7 && r.text[i]; ++i) d[at + 1 + i] = r.text[i];
      PutFloat(d, at + 8, r.latDeg);
      PutFloat(d, at + 12, r.lonDeg);
      continue;
    }
    if (r.text) {
      for (int i = 0; r.text[i]; ++i) d[at + 1 + i] = r.text[i];
      continue;
    }
    PutFloat(d, at + 1, r.lonDeg);
    PutFloat(d, at + 5, r.latDeg);
    d[at + 9] = static_cast<char>(r.alt >> 8);
    d[at + 10] = static_cast<char>(r.alt);
    if (!r.time) continue;
    if (kind == TDumpKind::Lo4) {
      const int s = Seconds(r.time);
      for (int i = 0; i < 4; ++i) d[at + 11 + i] = static_cast<char>(s >> (24 - 8 * i));
    } else {
      for (int i = 0; i < 5; ++i) d[at + 11 + i] = r.time[i];
    }
  }
  return d;
}

}  // namespace dump_test
