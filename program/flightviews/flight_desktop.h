// The flight window's desktop record: its place, view, graph type,
// colouring, zoom, legend and list layouts in a fixed 584-byte little-endian
// record, which the main window keeps per window under a named desktop.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>

inline constexpr int kFlightDesktopSize = 584;
inline constexpr int kDesktopColumns = 32;
inline constexpr int32_t kNoColumnWidth = -100;

struct TFlightDesktopRecord {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;  // px, MDI client coordinates
  uint8_t LegendWanted = 0;
  uint8_t ParamVisible = 0;
  uint8_t View = 0;       // 4 map, 5 graph, 6 statistics, 7 3D
  uint8_t GraphType = 0;
  uint8_t ColorMode = 0;
  std::array<char, 33> Zoom{};  // Windows-1252, zero-terminated, at most 32 characters
  uint8_t State = 0;            // 0 normal, 1 minimised, 2 maximised
  uint8_t Reserved = 0;         // offset 55, never written
  std::array<int32_t, kDesktopColumns> ParamWidths{}, PhaseWidths{};  // by column tag
  std::array<int32_t, kDesktopColumns> ParamOrder{}, PhaseOrder{};    // tag at each display position
  std::array<int32_t, 4> Client{};  // the MDI client when made: left, top, right, bottom

  // The defaults: state 0, widths "none", orders 0..31, client all 0; the
  // other fields stay as they are.
  void Init();
  QByteArray Serialize() const;
  // Reads the bytes over the record: a shorter value keeps the tail.
  void Parse(const QByteArray& bytes);
  QString ZoomText() const;
  // Cut to 32 characters.
  void SetZoomText(const QString& text);
};

// The window's place in a client of the given size: scaled from the stored
// client size, keeping a right or bottom edge it touched; as stored when the
// record has no client rectangle.
QRect ScaledDesktopBounds(const TFlightDesktopRecord& record, const QSize& client);
