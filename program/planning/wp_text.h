// The item codec of the waypoint text file (.qzp): header columns, waypoint
// lines read and written, and the small value forms they use.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/ansi_text.h"  // the Windows-1252 form of the files, their lines and items
#include "planning/waypoint.h"

// "name,code,country,lat,lon,elev,style,rwdir,rwlen,rwwidth,freq,desc,userdata,pics".
QString DefaultWpHeader();
// "-----Related Tasks-----".
QString WpTaskSeparator();

// The columns of a header (the default header when empty), and the header
// text rebuilt from the short names of the recognised columns. The long
// names ("title", "latitude" ...) count only with aliases. Unrecognised
// names give wfUnknown columns but do not appear in the text.
TWpFields ParseWpHeader(const QString& header, QString& text, bool aliases);
// The recognised columns only (as the writer uses them).
TWpFields KnownWpFields(const TWpFields& fields);

// Picture names to put in place of others while reading (".qzpx" renames).
using TPictureRenames = QHash<QString, QString>;

// A waypoint from the items of a line, starting at item `first`, with style 1
// when the line has no style. Raises EAppError/EConvertError for a value that
// does not parse or a coordinate out of range.
std::unique_ptr<TWp> ReadWpItems(const QStringList& items, int first, const TWpFields& fields,
                                 const TPictureRenames* renames = nullptr);

// The text in double quotes, inner quotes doubled, line breaks as blanks.
QString QuoteWpText(const QString& text);
// As it is, unless a reader would split or unquote it: then quoted.
QString QuoteWpTextIfNeeded(const QString& text);
// Blanks, digits and ASCII letters only.
QString KeepPlainChars(const QString& text);

