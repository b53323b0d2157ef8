// The main window's picture hint as the map windows reach it: a text hint
// under the pointer that turns into a picture viewer, paged with the wheel,
// when the pointer rests over a waypoint with pictures or over flight
// photos. The main window installs the hooks while its hint window lives
// (main thread only); without them nothing shows and the wheel zooms.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

struct TPictureHintHooks {
  // Arms the hint: text below globalPos, then the pages (full paths, or names
  // in the pictures folder) once the pointer has rested.
  std::function<void(const QPoint& globalPos, const QString& text, const QStringList& pages)> Show;
  // Ends an armed or text hint; a picture view stays until a click or a key.
  std::function<void()> CancelText;
  // The wheel over a map: the next or previous page; false when no picture view shows.
  std::function<bool(bool next)> Page;
};

TPictureHintHooks& PictureHints() noexcept;

// The pages of a ";"-separated picture list (empty names dropped).
QStringList PictureHintPages(const QString& list);
