// Line lists compared as one text, so that a failure shows readable lines.
#pragma once

#include <QStringList>
#include <string>

inline std::string Joined(const QStringList& lines) { return lines.join(u'\n').toStdString(); }
