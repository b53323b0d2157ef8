// A library memory stream holding bytes, positioned at its start so that a
// reader of the library takes it from the first byte.
#pragma once

#include <QByteArray>
#include <memory>

#include "binding/streams.h"

inline std::unique_ptr<TCStreamMemory> StreamFromStart(const QByteArray& bytes) {
  auto stream = std::make_unique<TCStreamMemory>();
  stream->SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size()));
  Host_CStreamBase_Seek(stream->GetCObjPtr(), 0, 0);
  return stream;
}
