// The one way a user's file is finished: QSaveFile::commit with the last
// buffered bytes checked first.
#pragma once

class QSaveFile;

// Flushes the file, then renames it over the target; false when a byte did
// not reach the disk or the rename failed (errorString() says why, and the
// old file is untouched). QSaveFile::commit alone flushes its buffer after
// its last error check, so a full disk at that moment would replace the
// user's file with a cut one.
bool CommitWhole(QSaveFile& file);
