// Numbers as the user reads and types them. The engine writes every number
// with "." (files, exchange formats, logs, settings texts); what a window
// shows or a user types passes through these two functions, which use the
// decimal separator of the user's locale (QLocale()).
#pragma once

#include <QString>

// The user's decimal separator ("," under de_DE).
QString DisplayDecimalPoint();
// An engine text ("12.5km", "N46°03.500'", the edit mask "L99°99.999'")
// with every "." between two digits replaced by the user's separator;
// everything else stays as it was.
QString ToDisplayNumber(const QString& text);
// What the user typed, in the engine's form: the user's separator becomes
// "."; a typed "." stays one.
QString FromDisplayNumber(const QString& text);
