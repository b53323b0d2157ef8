#include "flightviews/model3d.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <limits>

#include "core/glider_index.h"
#include "flightviews/ddd_file.h"

static void InitModelResources() { Q_INIT_RESOURCE(flightviews_models); }

namespace {
// Model files are small; anything larger is not one of ours.
constexpr qint64 kMaxModelBytes = 32 << 20;
const QString kBuiltInDir = QStringLiteral(":/models");

bool ReadSmallFile(const QString& path, QByteArray& bytes, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot open %1").arg(path);
    return false;
  }
  if (file.size() > kMaxModelBytes) {
    if (error) *error = QStringLiteral("%1 is too large").arg(path);
    return false;
  }
  bytes = file.readAll();
  return true;
}
}  // namespace

float T3dModel::LengthX() const noexcept {
  if (Vertices.empty()) return 0;
  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (const T3dPoint& v : Vertices) {
    lo = std::min(lo, v.x);
    hi = std::max(hi, v.x);
  }
  return hi - lo;
}

T3dModel ModelFromDDD(const TDDDMesh& mesh) {
  T3dModel model;
  model.Name = mesh.Name;
  model.Vertices.reserve(mesh.Vertices.size());
  for (const TDDDVertex& v : mesh.Vertices) model.Vertices.push_back({v.x, v.y, v.z});
  for (const TDDDGroup& g : mesh.Groups) {
    T3dModel::TGroup group;
    group.Rgba[0] = g.Rgb[0] / 256.0f;
    group.Rgba[1] = g.Rgb[1] / 256.0f;
    group.Rgba[2] = g.Rgb[2] / 256.0f;
    group.Rgba[3] = static_cast<float>(std::clamp(g.Opacity, 0.0, 1.0));
    group.Indices = g.Indices;
    model.Groups.push_back(std::move(group));
  }
  return model;
}

std::shared_ptr<const T3dModel> Load3dsBytes(const QByteArray& bytes, QString* error) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(
      bytes.constData(), static_cast<size_t>(bytes.size()),
      aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure, "3ds");
  if (!scene || !scene->mRootNode || scene->mNumMeshes == 0) {
    if (error) *error = QString::fromUtf8(importer.GetErrorString());
    return nullptr;
  }
  auto model = std::make_shared<T3dModel>();
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    const uint32_t base = static_cast<uint32_t>(model->Vertices.size());
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
      model->Vertices.push_back({mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
    T3dModel::TGroup group;
    if (mesh->mMaterialIndex < scene->mNumMaterials) {
      aiColor4D diffuse(1, 1, 1, 1);
      if (scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == aiReturn_SUCCESS) {
        group.Rgba[0] = diffuse.r;
        group.Rgba[1] = diffuse.g;
        group.Rgba[2] = diffuse.b;
      }
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (unsigned k = 0; k < 3; ++k) group.Indices.push_back(base + face.mIndices[k]);
    }
    if (!group.Indices.empty()) model->Groups.push_back(std::move(group));
  }
  if (model->Empty()) {
    if (error) *error = QStringLiteral("The model holds no triangles");
    return nullptr;
  }
  return model;
}

std::shared_ptr<const T3dModel> LoadModelFile(const QString& path, QString* error) {
  if (!IsLoadableModel(path)) {
    if (error) *error = QStringLiteral("%1 is not a model file").arg(path);
    return nullptr;
  }
  QByteArray bytes;
  if (!ReadSmallFile(path, bytes, error)) return nullptr;
  if (QFileInfo(path).suffix().toLower() == QLatin1String("3ds")) return Load3dsBytes(bytes, error);
  try {
    auto model = std::make_shared<T3dModel>(ModelFromDDD(LoadDDDMesh(bytes)));
    if (model->Empty()) {
      if (error) *error = QStringLiteral("The model holds no faces");
      return nullptr;
    }
    return model;
  } catch (const EAppError& e) {
    if (error) *error = e.Message();
    return nullptr;
  }
}

QString ModelPath(const QString& modelsDir, const QString& name) {
  static const bool once = (InitModelResources(), true);
  (void)once;
  if (name.isEmpty()) return QString();
  if (!modelsDir.isEmpty()) {
    const QString own =
        modelsDir.endsWith(QLatin1Char('/')) ? QString(modelsDir + name) : QString(modelsDir + QLatin1Char('/') + name);
    if (QFileInfo::exists(own)) return own;
  }
  const QString builtIn = kBuiltInDir + QLatin1Char('/') + name;
  return QFileInfo::exists(builtIn) ? builtIn : QString();
}

std::shared_ptr<const T3dModel> LoadGliderModel(int kind, const QString& customFile, const QString& modelsDir,
                                                const QString& gliderType, double meanStraightSpeedMps,
                                                double& scale, QString* error) {
  scale = 1.0;
  QString indexFile;
  if (kind == 0 && !gliderType.isEmpty()) {
    // The glider index's fourth field may name a model, its fifth the scale.
    TGliderIndexMatch match;
    FindGliderIndex(gliderType, match, -1);
    if (!match.Fourth.trimmed().isEmpty() && IsLoadableModel(match.Fourth.trimmed())) {
      indexFile = match.Fourth.trimmed();
      scale = match.Fifth > 0 ? match.Fifth : 1.0;
    }
  }
  const QString name = ModelFileOfKind(kind, customFile, indexFile, meanStraightSpeedMps);
  if (name.isEmpty()) return nullptr;
  // A custom file stands where it is; the others are looked up by name.
  QString path = kind == 4 ? name : ModelPath(modelsDir, QFileInfo(name).fileName());
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("The model %1 was not found").arg(name);
    return nullptr;
  }
  if (QFileInfo(path).suffix().toLower() == QLatin1String("qzg")) {
    QByteArray text;
    if (!ReadSmallFile(path, text, error)) return nullptr;
    path = QzgModelFile(text, QFileInfo(path).path());
    if (path.isEmpty()) {
      if (error) *error = QStringLiteral("The model description names no model file");
      return nullptr;
    }
  }
  return LoadModelFile(path, error);
}
