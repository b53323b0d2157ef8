// The vector-map options record (283 bytes) and colour scheme record (365
// bytes) at their fixed offsets, written from and read into the settings'
// TVecMapSettings; the altitude colour functions, the adaptive altitude
// colours, the world overview's palette and the list of vector-map folders.
// Colours are Windows colour values (red in the low byte).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/setting.h"

class QSettings;

inline constexpr int kVm2OptionsSize = 283;
inline constexpr int kVm2SchemeSize = 365;
inline constexpr int kVm2SchemeEntries = 30;

// The option fields set to their defaults (the cache folder is the program's).
void InitVm2Options(TVecMapSettings& settings);
// The scheme fields set to the first built-in scheme (the settings' defaults).
void InitVm2Scheme(TVecMapSettings& settings);
// The scheme fields set to the second built-in scheme.
void InitVm2SchemeAlt(TVecMapSettings& settings);

QByteArray Vm2OptionsRecord(const TVecMapSettings& settings);
// False (settings untouched) for a record of another length.
bool ReadVm2OptionsRecord(const QByteArray& record, TVecMapSettings& settings);
QByteArray Vm2SchemeRecord(const TVecMapSettings& settings);
bool ReadVm2SchemeRecord(const QByteArray& record, TVecMapSettings& settings);

// The colour of an altitude (m) over a table of 50 colours for 0, 100 ...
// 4900 m: blended between steps; below 0 (the no-value -16384 included) the
// first colour, from 4900 m the last.
uint32_t GetAltitudeColor(const TAltColorTable& table, double altM) noexcept;
// The same as 0xAARRGGBB with alpha 255.
uint32_t GetAltitudeColor32(const TAltColorTable& table, double altM) noexcept;
uint32_t WinColorToArgb(uint32_t winColor) noexcept;

// The source table spread over the elevations of a view (m).
void AdaptAltitudeColors(const TAltColorTable& source, TAltColorTable& result, double average, double maximum,
                         double minimum) noexcept;
// 256 colours (0xAARRGGBB): entry 0 the background, entry i the altitude
// colour of i * 6500 div 255 m.
QList<unsigned int> BuildPalette(const TAltColorTable& table, uint32_t bgColor);

// The vector-map folders kept under "CitFolders" as Cit_1, Cit_2 ...: read in
// numeric order, duplicates dropped.
void LoadCitFolders(QSettings& store, QStringList& folders);
void SaveCitFolders(QSettings& store, const QStringList& folders);
QString FoldersToText(const QStringList& folders);
