// What the 3D flight view shows, built without the graphics library: the
// mapping, ground heights and textures, one item per flight (track, shadow,
// colours, attitudes, model, pose), airspace prisms, sky and windsock. The
// renderer only uploads and draws what this holds; the generation numbers
// tell it what changed.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/fix.h"
#include "flightviews/model3d.h"
#include "flightviews/scene3d_numbers.h"

class IElevationSource;
class TAirspaceContainer;
class TColorScale;
class TFlight;
struct TFlightViewState;
struct TSettingValues;

// One ground texture to draw: pixels square over a geographic box (rad).
struct T3dTextureRequest {
  int SizePx = 0;
  double LatS = 0, LatN = 0, LonW = 0, LonE = 0;
  double CosLat = 1;
};

// The scene's part of one flight.
struct T3dItem {
  TFlight* Flight = nullptr;  // not owned
  std::vector<T3dPoint> Track, Shadow;  // one node per fix (scene units)
  std::vector<uint32_t> Colors;         // per node, 0x00BBGGRR
  std::vector<float> Alpha;             // per node, 0..1
  std::vector<int32_t> Times;           // per node, fix time (s)
  std::vector<TD3D> Attitudes;
  std::shared_ptr<const T3dModel> Model;  // null: a sphere stands in
  double ModelScale = 1;                  // applied on all axes
  uint32_t ModelColor = 0;                // 0x00BBGGRR tint
  QString Label;
  // Pose at the current fix.
  bool Posed = false;
  T3dPoint Position, Marker;
  float HeadingDeg = 0, PitchDeg = 0, BankDeg = 0;
  double MarkerRadius = 1;
};

// One airspace volume: its outline (scene units) between two heights.
struct T3dPrism {
  std::vector<T3dPoint> Outline;  // z unused
  float Bottom = 0, Top = 0;      // scene units
  float Rgba[4] = {1, 0, 0, 0.4f};
};

class TScene3D {
 public:
  // What the scene reads; set once by its owner. Empty functions stand for
  // the service that knows nothing.
  struct TContext {
    TSettingValues* Settings = nullptr;          // not owned; camera settings are written back
    const IElevationSource* Terrain = nullptr;   // null: flat ground
    const TColorScale* Scale = nullptr;          // the window's colouring
    const TFlightViewState* State = nullptr;
    // Draws the map into a texture; a null image leaves the ground plain.
    std::function<QImage(const T3dTextureRequest&)> RenderTexture;
    // Waits for map tiles of the ground; false when the user cancels.
    std::function<bool(const T3dMapping& map, int texturesPerSide)> WaitForTiles;
    std::function<TAirspaceContainer*()> Airspace;
    std::function<std::shared_ptr<const T3dModel>(const TFlight& flight, double& scale)> LoadModel;
    std::function<std::shared_ptr<const T3dModel>()> LoadWindSock;
    QString ModelsDir;
  };
  TContext Context;

  // How often each refresh step ran (tests follow the flags with these).
  struct TStepCounts {
    int Mapping = 0, Textures = 0, Terrain = 0, Sky = 0, Models = 0, Tracks = 0, Airspace = 0, Camera = 0,
        Items = 0, WindSock = 0;
  };
  TStepCounts Steps;

  // --- Flights
  void AddFlight(TFlight* flight);
  void RemoveFlight(const TFlight* flight);
  void Clear();
  int IndexOf(const TFlight* flight) const noexcept;  // -1 none; the last match
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  T3dItem& Item(int index) { return FItems[static_cast<size_t>(index)]; }
  const T3dItem& Item(int index) const { return FItems[static_cast<size_t>(index)]; }
  int Selected() const noexcept { return FSelected; }
  void Select(int index) noexcept { FSelected = index; }

  // Rebuilds what the flags name from the flights' box (low and high
  // records, rad and m); tracks and per-item state every time. False when
  // the tile wait was cancelled: the scene stays as it was.
  bool Refresh(const TFix& low, const TFix& high, uint32_t flags);
  // Places one item at its flight's current fix; while animating (replay
  // with AniSel) the track is blended around the current time.
  void UpdatePose(int index, bool animating);
  void RecolourTracks();
  void BlendTrack(int index, bool all);

  // --- Results
  const T3dMapping& Mapping() const noexcept { return FMap; }
  int TexturesPerSideN() const noexcept { return FTexN; }
  const std::vector<QImage>& Textures() const noexcept { return FTextures; }  // column-major: i * N + j
  bool Relief() const noexcept { return FRelief; }
  int GridCells() const noexcept { return FGrid; }
  // Ground heights, (GridCells + 1)² row by row from the south-west.
  const std::vector<float>& Heights() const noexcept { return FHeights; }
  // Height of the ground (scene units) at a scene point; the plate's when relief is off.
  float GroundAt(double x, double y) const noexcept;
  float PlateZ() const noexcept { return FPlateZ; }
  // --- Ground detail: with relief the ground is cut into tiles that nest in
  // the textures; each is drawn with as many cells as its distance from the
  // eye allows (TerrainTileCells).
  int TerrainTilesPerSide() const noexcept;
  int TerrainFullCells() const noexcept;  // cells a side of a tile at full detail
  // Cells a side of every tile seen from eye (scene units), column-major:
  // column * TerrainTilesPerSide() + row, from the south-west.
  std::vector<int> TerrainDetail(const T3dPoint& eye) const;
  // Appends one tile's triangles (x, y, z per corner) and texture
  // coordinates (u, v within its texture) at the detail chosen; an edge next
  // to a coarser tile follows that tile's edge, so no gap opens between them.
  void TerrainTileMesh(int column, int row, const std::vector<int>& detail, std::vector<float>& xyz,
                       std::vector<float>& uv) const;
  // The texture (index into Textures()) under a tile.
  int TextureOfTile(int column, int row) const noexcept;
  const std::vector<T3dPrism>& Prisms() const noexcept { return FPrisms; }
  bool SkyVisible() const noexcept { return FSky; }
  uint32_t Background() const noexcept { return FBackground; }  // 0x00BBGGRR
  const std::shared_ptr<const T3dModel>& WindSock() const noexcept { return FWindSock; }
  bool WindSockShown() const noexcept { return FWindSockShown; }
  float WindSockDeg() const noexcept { return FWindSockDeg; }
  bool ShowLabels() const noexcept { return FShowLabels; }
  bool ShowShadow() const noexcept { return FShowShadow; }
  double LineWidth() const noexcept { return FLineWidth; }
  uint32_t ShadowColor() const noexcept { return FShadowColor; }

  // The camera relative to its target and the target (scene units).
  T3dVector Camera;
  T3dPoint Target;
  bool Follow = true;       // the selected glider moves the target
  bool Blending = false;    // some nodes are see-through
  double FocalLength = 150;
  // Writes a usable camera to the settings, else places it from them.
  void SyncCamera();
  // The camera's offset from its target as drawn: turned with the selected
  // glider while the camera is fixed to it.
  T3dVector CameraOffset() const noexcept;
  // "Focus position at lon: …, lat: …, alt: …\rCamera position at …": the
  // target and the camera back in geographic terms.
  QString GetPositionText() const;

  // Bumped when the renderer must upload again.
  uint64_t GroundGeneration = 0, TrackGeneration = 0, ModelGeneration = 0, AirspaceGeneration = 0;

 private:
  void BuildTextures(const T3dMapping& map, int n);
  void BuildTerrain();
  void BuildModels();
  void BuildTracks();
  void BuildAirspace();
  void RecolourTrack(int index);
  float Elevation(double lonRad, double latRad) const;

  std::vector<T3dItem> FItems;
  int FSelected = -1;
  T3dMapping FMap;
  TFix FLow, FHigh;
  int FTexN = 1;
  std::vector<QImage> FTextures;
  bool FRelief = true;
  int FGrid = 128;
  std::vector<float> FHeights;
  float FPlateZ = 0;
  std::vector<T3dPrism> FPrisms;
  bool FSky = true;
  uint32_t FBackground = 0;
  std::shared_ptr<const T3dModel> FWindSock;
  bool FWindSockWanted = true, FWindSockShown = false;
  float FWindSockDeg = 0;
  bool FShowLabels = true, FShowShadow = true;
  double FLineWidth = 3;
  uint32_t FShadowColor = 0xC0C0C0;
};
