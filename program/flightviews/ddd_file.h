// The ".ddd" text model format of the 3D flight view: a line-oriented file
// of header values, vertices, coloured faces, 2D points and polygons.
// TFileDDD parses it into arrays; BuildDDDMesh turns those into one mesh
// of coloured face groups. The format is read only.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/app_error.h"

// A line that is missing, a count that is not a plain decimal integer, a
// vertex index outside the vertex list or an entry with too many corners.
class EDDDError : public EAppError {
 public:
  using EAppError::EAppError;
};

struct TDDDVertex {
  float x = 0, y = 0, z = 0;
};

// One face: up to 10 corners, its flags, opacity and colour.
struct TDDDFace {
  static constexpr int kMaxCorners = 10;
  int Count = 0;                         // corners used of Corners
  std::array<int32_t, kMaxCorners> Corners{};  // 0-based vertex indices
  int32_t Attr1 = 0;
  int32_t TwoSided = 0;                  // 1 = two-sided
  double Opacity = 1;                    // 0 transparent .. 1 opaque
  std::array<uint16_t, 3> Rgb{};         // red, green, blue 0..255
  int32_t Attr2 = 0;
};

struct TDDDPolygon {
  int Count = 0;
  std::array<int32_t, TDDDFace::kMaxCorners> Corners{};
};

class TFileDDD {
 public:
  QString Name;
  int32_t Header1 = 0, Header2 = 0, Header3 = 0, Header4 = 0, Header5 = 0, Header6 = 0;
  QString HeaderText1, HeaderText2;
  std::vector<TDDDVertex> Vertices;
  std::vector<TDDDFace> Faces;
  std::vector<std::array<int32_t, 2>> Points;  // absolute values
  std::vector<TDDDPolygon> Polygons;

  // Parses a whole file (CR LF, LF or CR line ends; a byte-order mark
  // selects UTF-8 or UTF-16, else Windows-1252). Raises EDDDError.
  void LoadFromBytes(const QByteArray& bytes);

  // The numbers of one line as the format reads them: from the cursor on,
  // every character that cannot start a number is skipped; a number missing
  // at the end of the line reads as 0.
  static int32_t ReadInt(const QString& line, int& cursor) noexcept;
  static double ReadReal(const QString& line, int& cursor) noexcept;
};

// One face group of a mesh: the faces that follow each other with one
// colour and attributes, as triangles facing both ways.
struct TDDDGroup {
  QString Material;             // "Mat" + index of the face that starts the group
  std::array<uint16_t, 3> Rgb{};  // 0..255
  double Opacity = 1;
  bool TwoSided = false;
  std::vector<uint32_t> Indices;  // three per triangle
};

struct TDDDMesh {
  QString Name;
  std::vector<TDDDVertex> Vertices;
  std::vector<TDDDGroup> Groups;
};

// The mesh of a parsed file. A triangle adds its corners from the last to
// the first and then from the first to the last, so it faces both ways; a
// face of more corners is cut into a fan of such triangles, one of fewer
// than three adds nothing.
TDDDMesh BuildDDDMesh(const TFileDDD& file);
// Parse and build in one step (raises EDDDError).
TDDDMesh LoadDDDMesh(const QByteArray& bytes);
