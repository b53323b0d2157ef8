// Glider models of the 3D view from the models folder: a ".3ds" file through
// the scene importer, and a ".qzg" description naming the model file beside
// it, which must stay a plain name in that folder. The first byte chooses.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "flightviews/model3d.h"
#include "flightviews/scene3d_numbers.h"
#include "fuzz_support.h"

namespace {

void CheckModel(const std::shared_ptr<const T3dModel>& model) {
  if (!model) return;
  for (const T3dModel::TGroup& g : model->Groups)
    for (const uint32_t i : g.Indices)
      if (i >= model->Vertices.size()) std::abort();  // a face names a vertex that is not there
  (void)model->LengthX();
}

}  // namespace

// The models folder, with the built-in models in it.
QTemporaryDir& Folder() {
  static QTemporaryDir folder;
  return folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  const QDir models(QStringLiteral(VOLANTIS_SOURCE_DIR "/program/flightviews/resources/models"));
  for (const QString& name : models.entryList(QDir::Files))
    QFile::copy(models.filePath(name), QDir(Folder().path()).filePath(name));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MaxInput) return -1;
  const QByteArray bytes = fuzz::Bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    CheckModel(Load3dsBytes(bytes));
    return 0;
  }
  const QString folder = Folder().path();
  const QString path = QzgModelFile(bytes, folder);
  if (path.isEmpty()) return 0;
  if (QFileInfo(path).absolutePath() != QDir(folder).absolutePath()) std::abort();  // left its folder
  CheckModel(LoadModelFile(path));
  return 0;
}
