// The pictures folder of waypoints and flights: "Pics" in the per-user data
// folder. Tests point it elsewhere.
#pragma once

#include <QString>

// Without a trailing separator.
QString PicsDir();
// A folder to use instead (empty restores the per-user one); main thread only.
void SetPicsDirOverride(const QString& dir);

// The picture a user asked to open, as a path for the desktop opener: the
// name (relative to the folder, "\" taken as "/") must resolve to an existing
// file inside the folder with a picture extension; anything else (a ".."
// step, a path elsewhere, another kind of file) gives an empty text.
QString PictureToOpen(const QString& name, const QString& folder);
