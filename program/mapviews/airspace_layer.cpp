/*
 * Draws the active airspace container onto a map window's canvas. It tells the container the
 * visible area, copies the window's transform numbers into a view record and lets the container
 * paint with it.
 */
#include "mapviews/airspace_layer.h"

#include <QPainter>

#include "planning/airspace_container.h"

void TAirspaceLayer::Paint(const TMapPaintContext& context) {
  TAirspaceContainer* container = ActiveAirspaceContainer();
  if (!container || !context.Canvas || !context.Numbers.Valid()) return;
  container->SetViewRect(context.Rect);
  TAirspaceView view;
  view.Rect = context.Box;
  view.Scale = context.Scale;
  view.Kx = context.Numbers.Kx;
  view.Nx = context.Numbers.Nx;
  view.Ky = context.Numbers.Ky;
  view.Ny = context.Numbers.Ny;
  container->Paint(*context.Canvas, view);
}
