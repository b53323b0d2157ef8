// Whether a competition or a class changed since it was loaded or saved: the
// object tree rendered as indented "key: value" lines (two blanks a level),
// compared as text, and the first line that differs named by its section
// and key. The texts live in memory only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class TContest;
class TRPDB;

// One line each: the text as it stands, "%.5f", a 64-bit integer, "1"/"0".
void AddDumpLine(const QString& key, const QString& value, int level, QStringList& lines);
void AddDumpFloat(const QString& key, double value, int level, QStringList& lines);
void AddDumpInt(const QString& key, int64_t value, int level, QStringList& lines);
void AddDumpBool(const QString& key, bool value, int level, QStringList& lines);

// The competition ("competition" at level 0) or one class ("class <name in
// lower case>" at level 2) with everything under it; the lines each ended by
// CR LF, also appended to parent when given. Rendering a class makes each of
// its days the active one in turn (so the totals shown are that day's) and
// restores the active day, the contestants' sort and the script-error flag.
QString DumpObjectText(const QString& key, TRPDB& db, int level, QStringList* parent = nullptr);
QString DumpObjectText(const QString& key, TContest& contest, int level, QStringList* parent = nullptr);
// The key of a class's text: "class " and its name in lower case.
QString ClassChangeKey(const TContest& contest);

// The first line of the old text that differs from the new one at the same
// place: the key before its ":" (empty when the keys differ too) and the
// section of the nearest line above it with a smaller indent of at most six
// characters. Both empty when nothing differs (lines added at the end are
// no change).
void DescribeFirstChange(const QString& oldText, const QString& newText, QString& section, QString& key);
