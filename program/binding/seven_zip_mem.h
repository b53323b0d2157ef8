// The library's in-memory 7-Zip extraction (CSevenZipMem): the process-wide
// path of the 7-Zip library it loads, and one extraction object whose items
// (path and bytes) stay its own until the next extraction or its end.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "binding/counted.h"

class TCStreamBase;

class TCSevenZipMem {
 public:
  // A new extraction object within the library's bounds.
  TCSevenZipMem();
  ~TCSevenZipMem();
  TCSevenZipMem(const TCSevenZipMem&) = delete;
  TCSevenZipMem& operator=(const TCSevenZipMem&) = delete;

  // The 7-Zip library file the extraction loads; an empty text restores the
  // default. csLibPath comes back as the path now in force.
  static void SetLibPath(QString& csLibPath);

  // Every file of the archive in source; false (no items) for a wrong
  // password, a damaged archive or a missing plugin, the reason in GetLastError.
  bool Extract(const TCStreamBase* source, const QString& csPassword);
  // The same, every item's path and bytes appended to items as the library
  // writes them: the bytes live only there (no copy stays with this object,
  // which then lists the paths with empty streams). On false the items
  // appended are dropped again.
  bool ExtractItems(const TCStreamBase* source, const QString& csPassword,
                    std::vector<std::pair<QString, QByteArray>>& items);
  int32_t GetCount() const noexcept;
  QString GetPath(int32_t index) const;
  // A copy of the item's bytes; empty for an empty item or an index outside.
  QByteArray GetStream(int32_t index) const;
  QString GetLastError() const;

 private:
  HostObj FCObjPtr;
};
