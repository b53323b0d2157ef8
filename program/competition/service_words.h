// The scoring service's words for the model's enumerations, as the
// competition database stores them. Words compare case-insensitively; a
// value without a word and a word outside the table take fixed defaults.
#pragma once

#include <QByteArray>
#include <cstdint>

// 0 any, 1 glider, 2 hang_glider, 3 paraglider; others "" / 0.
QByteArray CategoryToText(uint8_t value);
uint8_t TextToCategory(const QByteArray& word);
// 0 none, 1 ogn, 2 flymaster; others "none" / 0.
QByteArray LiveTrackingToText(uint8_t value);
uint8_t TextToLiveTracking(const QByteArray& word);
// 0 cancelled, 1 preliminary, 2 unofficial, 3 official, 4 practice,
// 5 no_task; others "" / 1.
QByteArray DayStatusToText(uint8_t value);
uint8_t TextToDayStatus(const QByteArray& word);
// 0 unknown ... 9 unknown_triangle; others "unknown" / 0.
QByteArray TaskTypeToText(uint8_t value);
uint8_t TextToTaskType(const QByteArray& word);
// 0 start, 1 point, 2 finish, 4 marker, 5 takeoff, 6 landing; others "point" / 1.
QByteArray PointTypeToText(uint8_t value);
uint8_t TextToPointType(const QByteArray& word);
// 0 fixed, 1 symmetric, 2 next, 3 previous, 4 start, 5 unknown; others "unknown" / 5.
QByteArray OzTypeToText(uint8_t value);
uint8_t TextToOzType(const QByteArray& word);
// 0 unknown, 1 ok, 2 bad, 3 not_approved; others "unknown" / 0.
QByteArray IntegrityToText(uint8_t value);
uint8_t TextToIntegrity(const QByteArray& word);

// Both UTF-8 texts compared case-insensitively; 0 when equal.
int CompareServiceText(const QByteArray& a, const QByteArray& b);
