#include "core/save_file.h"

#include <QSaveFile>

bool CommitWhole(QSaveFile& file) {
  // Not committed: the temporary file goes with the object, and the flush
  // error stays readable for the caller's message.
  if (!file.flush()) return false;
  return file.commit();
}
