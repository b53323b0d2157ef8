// Zip archives of one entry protected with a password by the traditional
// PKWARE encryption (ZipCrypto), as the zip and 7z tools write them by
// default. The encryption is done here: the zip library's own is broken on
// this platform.
#pragma once

#include <QByteArray>
#include <QString>

// The content of the archive's only entry, whatever its name. False for any
// other number of entries, a wrong password, damage, content over maxBytes,
// or a method or encryption other than Deflate/Store and ZipCrypto. An entry
// that is not encrypted is read without the password.
bool ReadSingleZipEntry(const QByteArray& archive, const QByteArray& password, QByteArray& content,
                        qint64 maxBytes);

// An archive with one deflated entry, encrypted with the password (none when
// it is empty); empty when it cannot be built.
QByteArray WriteSingleZipEntry(const QString& entryName, const QByteArray& content, const QByteArray& password);
