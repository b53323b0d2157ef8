// The folder and name boxes of the device wizards: remembered entries and a
// typed folder that may not exist yet.
#pragma once

#include <QStringList>

class QComboBox;

// The box's text moves to the top of its items (or goes in new when not
// empty), becomes the selected item, and at most 16 items stay. Returns the items.
QStringList AddRecentItem(QComboBox* box);

// A typed folder that does not exist is offered for creation ("Folder %s\r
// does not exist. Do you want to create it?", the path shortened to 240
// pixels); when it is not created the text is cut back to the nearest
// existing folder, or emptied. An empty text stays as it is.
void ConfirmFolderBox(QComboBox* box);
