// Reversible scrambling of short secrets (stored passwords, log values) into
// printable text. An obfuscation with a 16-bit key, not a cipher.
#pragma once

#include <QByteArray>
#include <cstdint>

// Which stored data a key belongs to. Each use keeps its own fixed key so
// that values written by earlier runs read back.
enum class TScramblerKeyUse {
  StoredPassword,   // service passwords in the settings and the scoring-service login
  LogValue,         // secrets written to log files ("[Enc:...]")
  ReportSettings,   // the mail settings of problem reports, fetched from the URL table
  TileSourceUrl,    // URL templates of tile sources in the unwanted-tiles list
  FlightListCache,  // the cached flight-list reply of the scoring service
};

// The keys in force. Defaults are the built-in values; the settings may
// replace them (SetScramblerKeys). Never log these.
struct TScramblerKeys {
  uint16_t StoredPassword = 0x5A3C;
  uint16_t LogValue = 0x2E71;
  uint16_t ReportSettings = 0x6B19;
  uint16_t TileSourceUrl = 0x4D82;
  uint16_t FlightListCache = 0x3F06;

  uint16_t For(TScramblerKeyUse use) const noexcept;
};

// The current key of a use: the built-in value unless the settings set another.
uint16_t ScramblerKey(TScramblerKeyUse use);
// Replaces the keys in force (thread-safe).
void SetScramblerKeys(const TScramblerKeys& keys);

// Scrambles 8-bit text: 1 byte gives 2 characters, 2 bytes 3, 3 bytes 4.
QByteArray EncryptStr(const QByteArray& text, uint16_t key);
// The reverse of EncryptStr under the same key. A wrong key gives other bytes
// of the same length, never an error; characters outside the alphabet count
// as digit 0 and a trailing single character yields nothing.
QByteArray DecryptStr(const QByteArray& text, uint16_t key);

inline QByteArray EncryptStr(const QByteArray& text, TScramblerKeyUse use) {
  return EncryptStr(text, ScramblerKey(use));
}
inline QByteArray DecryptStr(const QByteArray& text, TScramblerKeyUse use) {
  return DecryptStr(text, ScramblerKey(use));
}
