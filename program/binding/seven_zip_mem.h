// The library's in-memory 7-Zip extraction (CSevenZipMem); the program sets
// only the process-wide path of the 7-Zip library it loads.
#pragma once

#include <QString>

class TCSevenZipMem {
 public:
  TCSevenZipMem() = delete;

  // The 7-Zip library file the extraction loads; an empty text restores the
  // default. csLibPath comes back as the path now in force.
  static void SetLibPath(QString& csLibPath);
};
