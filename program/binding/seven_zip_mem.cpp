#include "binding/seven_zip_mem.h"

#include "binding/host_text.h"
#include "cloud/cloud.h"

void TCSevenZipMem::SetLibPath(QString& csLibPath) {
  binding::TInOutText path(csLibPath);
  Host_CSevenZipMem_SetLibPath(path.Slot());
  path.CopyBack();
}
