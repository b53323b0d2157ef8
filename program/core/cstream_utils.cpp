/*
 * Copies bytes between Qt devices and the library's memory streams through the library's content
 * pointer and size, and reads JSON from a library stream by way of such a copy.
 */
#include "core/cstream_utils.h"

#include <limits>

#include "binding/streams.h"
#include "core/json_utils.h"

std::unique_ptr<QBuffer> CStreamToMemStream(const TCStreamBase* stream) {
  if (!stream) return nullptr;
  auto buffer = std::make_unique<QBuffer>();
  int32_t size = 0;
  const void* bytes = stream->GetContentPtr(size);
  // The bytes are copied into the QByteArray, so the buffer does not depend on the library stream
  // afterwards. The device is opened after filling, so it starts at position 0.
  if (bytes && size > 0) buffer->buffer() = QByteArray(static_cast<const char*>(bytes), size);
  buffer->open(QIODevice::ReadWrite);
  return buffer;
}

std::unique_ptr<TCStreamMemory> StreamToCStream(QIODevice* stream) {
  if (!stream || !stream->isOpen() || !stream->isReadable() || stream->isSequential()) return nullptr;
  // SetContentPtr takes an int32_t size.
  if (stream->size() > std::numeric_limits<int32_t>::max()) return nullptr;
  auto result = std::make_unique<TCStreamMemory>();
  if (auto* memory = qobject_cast<QBuffer*>(stream)) {
    const QByteArray& bytes = memory->data();
    // A non-zero result of SetContentPtr means failure, and nothing is returned.
    if (!bytes.isEmpty() && result->SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size())) != 0)
      return nullptr;
    return result;
  }
  // The caller's position is put back after reading from the start.
  const qint64 position = stream->pos();
  if (!stream->seek(0)) return nullptr;
  const QByteArray copy = stream->readAll();
  stream->seek(position);
  if (!copy.isEmpty() && result->SetContentPtr(copy.constData(), static_cast<int32_t>(copy.size())) != 0)
    return nullptr;
  return result;
}

std::unique_ptr<TJSONObject> JsonLoadFromCStream(const TCStreamBase* stream) {
  const std::unique_ptr<QBuffer> copy = CStreamToMemStream(stream);
  return copy ? JsonLoadFromStream(*copy) : nullptr;
}
