/*
 * Runs the UTF-8 text exchange with the library: arguments are encoded into a small buffer,
 * returned copies are taken over and freed, and in/out texts follow the copy protocol.
 */
#include "binding/host_text.h"

#include <QStringEncoder>
#include <cstring>
#include <memory>
#include <new>

namespace binding {

TUtf8Arg::TUtf8Arg(const QString& text) {
  QStringEncoder encoder(QStringEncoder::Utf8);
  // The buffer first takes the worst-case UTF-8 size plus the NUL, then shrinks to what was
  // written; for "abc" that is 3 bytes plus the NUL.
  FBytes.resize(encoder.requiredSpace(text.size()) + 1);
  char* end = encoder.appendToBuffer(FBytes.data(), text);
  *end = '\0';
  FBytes.resize(end - FBytes.data() + 1);
}

QString TakeHostText(char* text) {
  // The copy is freed even if fromUtf8 throws, and a NULL text never reaches the free function.
  const std::unique_ptr<char, void (*)(char*)> owned(text, Host_NStr_Free);
  return text ? QString::fromUtf8(text) : QString();
}

TInOutText::TInOutText(QString& variable) : FVariable(variable), FSent(variable), FCopy(Host_NStr_Dup(FSent)) {
  if (!FCopy) throw std::bad_alloc();
}

TInOutText::~TInOutText() { Host_NStr_Free(FCopy); }

void TInOutText::CopyBack() {
  const char* back = FCopy ? FCopy : "";
  const size_t length = std::strlen(back);
  // Comparing with the bytes that were sent skips rebuilding the variable when the library handed
  // back the same text.
  if (length != static_cast<size_t>(FSent.size()) || std::memcmp(back, FSent.c_str(), length) != 0)
    FVariable = QString::fromUtf8(back, static_cast<qsizetype>(length));
  Host_NStr_Free(FCopy);
  FCopy = nullptr;
}

}  // namespace binding
