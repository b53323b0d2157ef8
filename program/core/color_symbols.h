// Colour arithmetic and the point lists of the map symbols (glider, circling
// and curved arrows) that the flight views draw.
#pragma once

#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

// Colours are 0x00BBGGRR (red in the low byte).
uint32_t HueToColor(double h);
uint32_t HsvToColor(int hueDeg, int saturation, int value);
uint32_t RainbowColor(int index, int count);
uint32_t ColorToARGB(uint32_t color, uint8_t alpha) noexcept;
uint32_t DarkenColor(uint32_t color, int amount) noexcept;
uint32_t LightenColor(uint32_t color, int percent) noexcept;
uint32_t BlendColors(uint32_t c1, uint32_t c2, int percent) noexcept;

// The glider symbol's 18 points rotated by courseRad, scaled by symSize/200
// and moved to (x, y).
void RotateSymbolPoints(std::array<QPoint, 18>& points, double courseRad, int x, int y, int symSize);
// The circling arrow (29 points) and the curved arrow (14 points), scaled,
// rotated by angleRad and placed at (x, y).
std::vector<QPoint> CircleArrowPoints(int x, int y, bool mirrored, double size, double angleRad);
std::vector<QPoint> CurveArrowPoints(int x, int y, bool mirrored, double size, double angleRad);
