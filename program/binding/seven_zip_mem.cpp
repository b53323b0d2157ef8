#include "binding/seven_zip_mem.h"

#include "binding/host_text.h"
#include "binding/streams.h"
#include "cloud/cloud.h"

using namespace binding;

TCSevenZipMem::TCSevenZipMem() : FCObjPtr(Host_new_CSevenZipMem()) {}

TCSevenZipMem::~TCSevenZipMem() {
  if (FCObjPtr) Host_delete_CSevenZipMem(FCObjPtr);
}

void TCSevenZipMem::SetLibPath(QString& csLibPath) {
  binding::TInOutText path(csLibPath);
  Host_CSevenZipMem_SetLibPath(path.Slot());
  path.CopyBack();
}

bool TCSevenZipMem::Extract(const TCStreamBase* source, const QString& csPassword) {
  return source && Host_CSevenZipMem_Extract(FCObjPtr, source->GetCObjPtr(), TUtf8Arg(csPassword));
}

int32_t TCSevenZipMem::GetCount() const noexcept { return Host_CSevenZipMem_GetCount(FCObjPtr); }

QString TCSevenZipMem::GetPath(int32_t index) const { return TakeHostText(Host_CSevenZipMem_GetPath(FCObjPtr, index)); }

QByteArray TCSevenZipMem::GetStream(int32_t index) const {
  HostObj handle = Host_CSevenZipMem_GetStream(FCObjPtr, index);
  if (!handle) return {};
  const TCStreamBase stream(handle, false);
  int32_t size = 0;
  const void* data = stream.GetContentPtr(size);
  return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

QString TCSevenZipMem::GetLastError() const { return TakeHostText(Host_CSevenZipMem_GetLastError(FCObjPtr)); }
