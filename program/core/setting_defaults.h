// Built-in values of the settings records that are stored as memory images.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "core/fix.h"

// 50 colours (0x00BBGGRR), one per 100 m altitude band from 0 m up.
using TAltColorTable = std::array<uint32_t, 50>;
// Per-column widths (-100: the column's own width) or positions of a grid.
using TColumnInts = std::array<int32_t, 32>;
// Route drawing switches of the map and the 3D view (64 bytes).
using TRouteDrawRecord = std::array<uint8_t, 64>;
// The airspace display styles (216 bytes).
using TAirspaceStyleRecord = std::array<uint8_t, 216>;

// Waypoint styles 0 to 17 visible.
inline constexpr uint32_t kAllWpStyles = 0x3FFFF;
// 27 February 1972 as days since 1899-12-30.
inline constexpr double kDefaultBirthDate = 26356;
// Anonymous access to an elevation-tile mirror: the host is an installation
// value (none built in), the password the customary anonymous e-mail.
inline const QString kDefaultSrtmHost;
inline const QString kDefaultSrtmPassword = QStringLiteral("anonymous@localhost");

TFix DefaultGridInc() noexcept;
TFix DefaultUnitVal() noexcept;
TFix DefaultMinVal() noexcept;
TFix DefaultMaxVal() noexcept;
TAltColorTable DefaultAltColors() noexcept;
TColumnInts ColumnWidthsDefault() noexcept;
TColumnInts ColumnOrderDefault() noexcept;
TRouteDrawRecord DefaultDrawRoute() noexcept;
TRouteDrawRecord DefaultDraw3d() noexcept;
TAirspaceStyleRecord DefaultAirspaceStyles() noexcept;
