// Texts at the library boundary. Texts go in as NUL-terminated UTF-8; text
// results are heap copies of the library, copied and freed at once; in/out
// texts go in as a copy the library may free and come back as a new copy.
// Short texts are encoded on the stack, so the only heap copies of a round
// trip are the two the protocol needs.
#pragma once

#include <QString>
#include <QVarLengthArray>

#include "cloud/cloud.h"

namespace binding {

// A text argument: the UTF-8 form of a QString, valid while this object lives.
class TUtf8Arg {
 public:
  explicit TUtf8Arg(const QString& text);
  TUtf8Arg(const TUtf8Arg&) = delete;
  TUtf8Arg& operator=(const TUtf8Arg&) = delete;

  const char* c_str() const noexcept { return FBytes.constData(); }
  qsizetype size() const noexcept { return FBytes.size() - 1; }
  operator const char*() const noexcept { return c_str(); }

 private:
  QVarLengthArray<char, 256> FBytes;  // with the terminating NUL
};

// A text result: the copy the library returned, freed at once; NULL gives "".
QString TakeHostText(char* text);

// An in/out text exchanged in four steps: a heap copy made with
// Host_NStr_Dup (1), whose slot the export receives (2); after the call the
// text the slot names is copied back into the variable (3) and freed (4).
// A slot the library left alone still holds our copy; the destructor frees
// whatever the slot names, so nothing leaks if copying back throws.
class TInOutText {
 public:
  explicit TInOutText(QString& variable);
  ~TInOutText();
  TInOutText(const TInOutText&) = delete;
  TInOutText& operator=(const TInOutText&) = delete;

  char** Slot() noexcept { return &FCopy; }
  // Steps 3 and 4. An unchanged text leaves the variable as it is.
  void CopyBack();

 private:
  QString& FVariable;
  TUtf8Arg FSent;
  char* FCopy;
};

// A call with one in/out text (an error list, a hash, a table text): call
// receives the slot and answers the library's truth value.
template <class F>
bool WithInOutText(QString& text, F&& call) {
  TInOutText inOut(text);
  const bool ok = call(inOut.Slot()) != 0;
  inOut.CopyBack();
  return ok;
}

}  // namespace binding
