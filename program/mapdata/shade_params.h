// The four values of the hill shading that the vector-map tile renderer
// applies when it shades tiles from elevation. Program-wide and never
// stored: every start begins with the initial values; the "Shading"
// dialog changes them while tile workers read them for every tile.
#pragma once

#include <atomic>

struct TShadeParams {
  std::atomic<double> Altitude{0.4};    // the sun's elevation, rad
  std::atomic<double> Depth{1.0};       // exaggeration of the heights before the gradients
  std::atomic<double> Shadow{0.35};     // strength of the shadow, 0..1
  std::atomic<double> Highlight{0.15};  // strength of the highlight, 0..1
};

// The program's one set of values.
TShadeParams& ShadeParams() noexcept;
