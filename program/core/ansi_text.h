// 8-bit text of the files the original platform wrote in its "ANSI" code
// page: the one Windows-1252 codec of the program, and the splitting of such
// texts into lines and delimited items.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// Every byte is one character: 0x80-0x9F by the Windows-1252 table, the rest
// as Latin-1. The five codes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become the control characters of the same value, as
// Windows itself reads them, so that they survive a round trip.
QString DecodeWindows1252(QByteArrayView bytes);
// One byte per character; characters the code page lacks become "?". The
// five control characters above go back to their own codes.
QByteArray EncodeWindows1252(QStringView text);

// The lines of a text whatever its line ends (CR LF, LF or CR).
QStringList SplitTextLines(const QString& text);

// The items of a delimited text: blanks and tabs before an item are skipped;
// an item starting with a double quote runs to its closing quote (two quotes
// stand for one, the rest up to the delimiter is dropped, a lone quote as
// content counts as empty); other items are trimmed. Empty items, and an
// empty last item after a trailing delimiter, are kept only with keepEmpty.
QStringList SplitDelimited(const QString& text, QChar delimiter, bool keepEmpty);

// The items of a comma text as the original platform's string lists read
// it: items end at a comma or, outside double quotes, at a blank or control
// character; a quoted item runs to its closing quote (two quotes stand for
// one). A comma at the very end adds an empty item.
QStringList SplitCommaText(const QString& text);
// The comma text SplitCommaText reads back as the same items: an item that
// is empty or holds a blank, a control character, a comma or a double quote
// is quoted (its quotes doubled).
QString JoinCommaText(const QStringList& items);
