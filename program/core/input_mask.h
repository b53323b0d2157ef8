// Edit masks of the program's form ("mask;keep;blank": "L" letter, "9"
// optional digit, "0" digit) as the line edits take them.
#pragma once

#include <QString>

// The mask in the line edit's form ("mask;blank"); the keep-literals field
// is dropped, since the edits always keep them. Empty for an empty mask.
QString ToInputMask(const QString& editMask);
