#include "planning/wp_events.h"

namespace {

IWpEvents* GEvents = nullptr;
IWpEditor* GEditor = nullptr;

}  // namespace

IWpEvents* CurrentWpEvents() noexcept { return GEvents; }

IWpEvents* SetCurrentWpEvents(IWpEvents* events) noexcept {
  IWpEvents* previous = GEvents;
  GEvents = events;
  return previous;
}

IWpEditor* CurrentWpEditor() noexcept { return GEditor; }

IWpEditor* SetCurrentWpEditor(IWpEditor* editor) noexcept {
  IWpEditor* previous = GEditor;
  GEditor = editor;
  return previous;
}

void NotifyWaypointsChanged(TWp* wp) {
  if (GEvents) GEvents->WaypointsChanged(wp);
}

void NotifyWaypointDeleting(TWp* wp) {
  if (GEvents) GEvents->WaypointDeleting(wp);
}
