// The pictures folder of waypoints and flights: "Pics" in the per-user data
// folder. Tests point it elsewhere.
#pragma once

#include <QString>

// Without a trailing separator.
QString PicsDir();
// A folder to use instead (empty restores the per-user one); main thread only.
void SetPicsDirOverride(const QString& dir);
