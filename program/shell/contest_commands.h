// What the main window's competition commands need of a competition window,
// and the rules that show and enable them. The competition window plugs in
// through IContestWindow; the rules are plain functions so they can be
// checked without one.
#pragma once

#include <QString>
#include <QStringList>

#include "competitionviews/contest_window.h"

// Whether the window may change the competition: credentials for its open
// class and not read-only, or offline mode.
bool ContestMayEdit(const IContestWindow& w);

struct TContestCommandState {
  bool Visible = false;  // ranking list, edit pilot, export, properties, auto evaluate, publish, reload
  bool PublishEnabled = false;
  bool AutoEvalChecked = false;
  bool AutoEvalEnabled = false;
  bool EditVisible = false;  // import, add/remove pilot, add/remove day
  bool EditEnabled = false;
};
// The states for the active child: w is null when it is no competition window.
TContestCommandState ContestCommandState(const IContestWindow* w);

// The day box's items: "Pilot list", then "date - title" per day; selected
// receives the item of the current day (0 without one).
QStringList ContestDayItems(const IContestWindow* w, int& selected);

// The export file: a name without extension gets ".fsdb" for filter index
// 2, ".csv" otherwise; fsXml tells whether its extension asks for FS XML.
QString ContestExportName(const QString& chosen, int filterIndex, bool& fsXml);
