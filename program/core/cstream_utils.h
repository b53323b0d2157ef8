// Bytes between the program's streams and the cloud library's memory streams,
// and JSON read from a library stream.
#pragma once

#include <QBuffer>
#include <memory>

class QIODevice;
class TCStreamBase;
class TCStreamMemory;
class TJSONObject;

// A new open read/write memory stream holding a copy of the library stream's
// content block, positioned at 0; empty for a stream without a block (a file
// stream); nil for nil.
std::unique_ptr<QBuffer> CStreamToMemStream(const TCStreamBase* stream);
// A new library memory stream holding the whole stream from position 0; the
// stream's position is kept. A memory stream's own bytes are handed over
// without an extra copy. Nil for nil, for a stream that cannot be read from
// the start, and for one of 2 GiB or more (the library's size limit).
std::unique_ptr<TCStreamMemory> StreamToCStream(QIODevice* stream);
// The root object of the JSON text in the library stream; nil when it holds
// none (JsonLoadFromStream).
std::unique_ptr<TJSONObject> JsonLoadFromCStream(const TCStreamBase* stream);
