#include "core/protected_zip.h"
#include "core/zip_io.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdint>

namespace {

constexpr int EncryptionHeaderBytes = 12;
constexpr uLong EncryptedFlag = 1u << 0;
constexpr uLong DataDescriptorFlag = 1u << 3;

// One byte of the CRC-32 register, as the encryption keys advance.
inline uint32_t CrcStep(uint32_t crc, uint8_t b) noexcept {
  static const z_crc_t* const table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ b) & 0xFFu]) ^ (crc >> 8);
}

uint32_t Crc32(const QByteArray& bytes) noexcept {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: a larger buffer goes in pieces.
  for (qsizetype at = 0; at < bytes.size();) {
    const auto n = static_cast<uInt>(std::min<qsizetype>(bytes.size() - at, 1 << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData() + at), n);
    at += n;
  }
  return static_cast<uint32_t>(crc);
}

// The three-key stream cipher of the traditional zip encryption.
class TZipCrypto {
 public:
  explicit TZipCrypto(const QByteArray& password) noexcept {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  uint8_t Decrypt(uint8_t c) noexcept {
    const uint8_t plain = c ^ KeyByte();
    Update(plain);
    return plain;
  }
  uint8_t Encrypt(uint8_t plain) noexcept {
    const uint8_t c = plain ^ KeyByte();
    Update(plain);
    return c;
  }

 private:
  uint8_t KeyByte() const noexcept {
    const uint16_t t = static_cast<uint16_t>(FKey2 | 2u);
    return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1u)) >> 8);
  }
  void Update(uint8_t c) noexcept {
    FKey0 = CrcStep(FKey0, c);
    FKey1 = (FKey1 + (FKey0 & 0xFFu)) * 134775813u + 1u;
    FKey2 = CrcStep(FKey2, static_cast<uint8_t>(FKey1 >> 24));
  }

  uint32_t FKey0 = 0x12345678u;
  uint32_t FKey1 = 0x23456789u;
  uint32_t FKey2 = 0x34567890u;
};

bool InflateRaw(const QByteArray& packed, qint64 expected, qint64 maxBytes, QByteArray& out) {
  if (expected < 0 || expected > maxBytes) return false;
  out.resize(static_cast<qsizetype>(expected));
  z_stream s{};
  if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return false;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  s.avail_in = static_cast<uInt>(packed.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&s, Z_FINISH);
  const bool ok = rc == Z_STREAM_END && s.total_out == static_cast<uLong>(expected);
  inflateEnd(&s);
  return ok;
}

QByteArray DeflateRaw(const QByteArray& plain) {
  z_stream s{};
  if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(plain.size()))), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  s.avail_in = static_cast<uInt>(plain.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  out.resize(static_cast<qsizetype>(s.total_out));
  deflateEnd(&s);
  return rc == Z_STREAM_END ? out : QByteArray();
}


}  // namespace

bool ReadSingleZipEntry(const QByteArray& archive, const QByteArray& password, QByteArray& content,
                        qint64 maxBytes) {
  const TZipReader reader(archive);
  if (!reader) return false;
  unzFile zf = reader.Handle();
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zf, &global) != UNZ_OK || global.number_entry != 1) return false;
  if (unzGoToFirstFile(zf) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  const auto packedSize = static_cast<qint64>(info.compressed_size);
  const auto plainSize = static_cast<qint64>(info.uncompressed_size);
  if (plainSize > maxBytes || packedSize > maxBytes + EncryptionHeaderBytes) return false;
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return false;

  // The stored bytes as they are; decryption and inflation are ours.
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(zf, &method, &level, 1) != UNZ_OK) return false;
  QByteArray packed(static_cast<qsizetype>(packedSize), '\0');
  qsizetype got = 0;
  while (got < packed.size()) {
    const int n = unzReadCurrentFile(zf, packed.data() + got, static_cast<unsigned>(packed.size() - got));
    if (n <= 0) break;
    got += n;
  }
  unzCloseCurrentFile(zf);
  if (got != packed.size()) return false;

  if ((info.flag & EncryptedFlag) != 0) {
    if (packed.size() < EncryptionHeaderBytes) return false;
    TZipCrypto cipher(password);
    for (char& b : packed) b = static_cast<char>(cipher.Decrypt(static_cast<uint8_t>(b)));
    // The last header byte checks the password against the CRC (or, with a
    // trailing data descriptor, the file time).
    const uint8_t check = static_cast<uint8_t>(packed[EncryptionHeaderBytes - 1]);
    const uint8_t expected = (info.flag & DataDescriptorFlag) != 0 ? static_cast<uint8_t>((info.dosDate >> 8) & 0xFFu)
                                                                   : static_cast<uint8_t>(info.crc >> 24);
    if (check != expected) return false;
    packed.remove(0, EncryptionHeaderBytes);
  }
  if (info.compression_method == 0) {
    if (packed.size() != plainSize) return false;
    content = packed;
  } else if (!InflateRaw(packed, plainSize, maxBytes, content)) {
    return false;
  }
  return Crc32(content) == static_cast<uint32_t>(info.crc);
}

QByteArray WriteSingleZipEntry(const QString& entryName, const QByteArray& content, const QByteArray& password) {
  const uint32_t crc = Crc32(content);
  QByteArray packed = DeflateRaw(content);
  if (packed.isEmpty()) return {};
  const bool encrypt = !password.isEmpty();
  if (encrypt) {
    TZipCrypto cipher(password);
    QByteArray sealed;
    sealed.reserve(EncryptionHeaderBytes + packed.size());
    for (int i = 0; i < EncryptionHeaderBytes - 2; ++i)
      sealed.append(static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(QRandomGenerator::system()->generate()))));
    sealed.append(static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(crc >> 16))));
    sealed.append(static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(crc >> 24))));
    for (char b : packed) sealed.append(static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(b))));
    packed = sealed;
  }

  TZipWriter writer;
  if (!writer) return {};
  zipFile zf = writer.Handle();
  zip_fileinfo fi = ZipFileInfoNow();
  const QByteArray name = entryName.toUtf8();
  // Written raw: the entry's bytes are already deflated (and encrypted).
  bool ok = zipOpenNewFileInZip4_64(zf, name.constData(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                    0, 0, encrypt ? EncryptedFlag : 0, 0) == ZIP_OK;
  if (ok) ok = zipWriteInFileInZip(zf, packed.constData(), static_cast<unsigned>(packed.size())) == ZIP_OK;
  if (ok) ok = zipCloseFileInZipRaw64(zf, static_cast<ZPOS64_T>(content.size()), crc) == ZIP_OK;
  const bool closed = writer.Close();
  return ok && closed ? writer.Bytes() : QByteArray();
}
