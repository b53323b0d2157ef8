// Meshes the 3D flight view draws: the glider models (".ddd" text models or
// ".3ds"), the windsock, and the built-in artwork used when the models
// folder lacks a file.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "flightviews/scene3d_numbers.h"

class TFlight;
struct TDDDMesh;

// One mesh of coloured triangle groups (model units).
struct T3dModel {
  struct TGroup {
    float Rgba[4] = {1, 1, 1, 1};
    std::vector<uint32_t> Indices;  // three per triangle
  };
  QString Name;
  std::vector<T3dPoint> Vertices;
  std::vector<TGroup> Groups;

  // Extent along x (model units), the glider's span.
  float LengthX() const noexcept;
  bool Empty() const noexcept { return Vertices.empty() || Groups.empty(); }
};

T3dModel ModelFromDDD(const TDDDMesh& mesh);
// A model file by its extension (".ddd" or ".3ds"); null when it is
// missing, of another kind or broken. error receives why.
std::shared_ptr<const T3dModel> LoadModelFile(const QString& path, QString* error = nullptr);
// A ".3ds" file's bytes through the scene importer; null when broken.
std::shared_ptr<const T3dModel> Load3dsBytes(const QByteArray& bytes, QString* error = nullptr);

// The path of a model file named in the models folder: the folder's own
// copy when there is one, else the built-in copy (resource path); empty
// when neither exists.
QString ModelPath(const QString& modelsDir, const QString& name);

// The model of a flight: the kind (0 autoselect .. 5 none) and custom
// file, a ".qzg" naming the file actually loaded. Null (the view draws a
// sphere) when nothing could be loaded; scale receives the model scale.
std::shared_ptr<const T3dModel> LoadGliderModel(int kind, const QString& customFile, const QString& modelsDir,
                                                const QString& gliderType, double meanStraightSpeedMps,
                                                double& scale, QString* error = nullptr);
