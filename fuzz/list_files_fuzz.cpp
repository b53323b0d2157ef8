// The small list files of the data folder and of users: the raster-map
// catalogue (".mds", as a user's import and as the program's own catalogue,
// written back), the flight-file list (".mul"), the wind store
// ("Volantis.qzw", written and read again) and the downloaded glider
// handicap list ("gindex.txt", searched for a few types). The first byte
// chooses.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_error.h"
#include "core/file_opener.h"
#include "core/glider_index.h"
#include "flights/wind.h"
#include "fuzz_support.h"
#include "mapdata/raster_map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  QTemporaryDir scratch;
  const QDir dir(scratch.path());
  switch (data[0] % 5) {
    case 0: {
      const QString path = dir.filePath(QStringLiteral("import.mds"));
      fuzz::WriteFile(path, bytes);
      TMapContainer maps;
      try {
        maps.AddMaps(path, false);
        const QString again = dir.filePath(QStringLiteral("again.mds"));
        if (maps.SaveToFile(again)) maps.AddMaps(again, false);
      } catch (const EAppError&) {
        return 0;  // the import's own refusal
      }
      break;
    }
    case 1: {
      TMapContainer maps;
      maps.CatalogueFile = dir.filePath(QStringLiteral("Volantis.mds"));
      fuzz::WriteFile(maps.CatalogueFile, bytes);
      maps.Load();
      maps.Save();
      break;
    }
    case 2: {
      const QString path = dir.filePath(QStringLiteral("flights.mul"));
      fuzz::WriteFile(path, bytes);
      (void)ReadMulFileList(path);
      break;
    }
    case 3: {
      const QString path = dir.filePath(QStringLiteral("gindex.txt"));
      fuzz::WriteFile(path, bytes);
      for (const char* type : {"LS 8", "Discus 2b (FG)", "", "ASW 27-18"}) {
        TGliderIndexMatch match;
        (void)FindGliderIndex(QString::fromLatin1(type), match, -1, path);
      }
      break;
    }
    default: {
      const QString path = dir.filePath(QStringLiteral("Volantis.qzw"));
      fuzz::WriteFile(path, bytes);
      TWindContainer winds;
      try {
        winds.LoadFromFile(path);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        winds.SaveToStream(buffer);
        buffer.seek(0);
        TWindContainer back;
        back.LoadFromStream(buffer);
      } catch (const EAppError&) {
        return 0;  // not a wind store
      }
      break;
    }
  }
  return 0;
}
