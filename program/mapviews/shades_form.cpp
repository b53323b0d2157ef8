/*
 * Builds one row per shading value, each a caption, a slider and a value label, with each slider
 * at its value times 100. Any settled slider move writes all four values into the shared shade
 * parameters, refreshes the labels, drops the rendered vector-map tiles and, when there is a main
 * window, posts UM_REFRESHMAPS to it.
 */
#include "mapviews/shades_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <cmath>

#include "core/main_messages.h"
#include "mapdata/shade_params.h"
#include "mapdata/tile_container.h"
#include "mapviews/tile_layers.h"

namespace {

QString ValueText(double v) { return QString::number(v); }

}  // namespace

TShadesForm::TShadesForm(QObject* mainWindow, QWidget* parent) : QDialog(parent), FMainWindow(mainWindow) {
  setObjectName(QStringLiteral("TShadesForm"));
  setWindowTitle(tr("Shading"));
  auto* layout = new QGridLayout(this);
  const TShadeParams& p = ShadeParams();
  struct TRow {
    QString caption;
    const char* name;  // of the slider; its label is "Label" + name
    QSlider*& track;
    QLabel*& label;
    int maximum;
    double value;
  };
  // Altitude up to a vertical sun (pi / 2 rad); depth up to five times the heights.
  const TRow rows[] = {
      {tr("Altitude"), "Alt", FTrackAlt, FLabelAlt, 157, p.Altitude.load()},
      {tr("Depth"), "Depth", FTrackDepth, FLabelDepth, 500, p.Depth.load()},
      {tr("Shadow"), "Shadow", FTrackShadow, FLabelShadow, 100, p.Shadow.load()},
      {tr("Highlight"), "Highlight", FTrackHighlight, FLabelHighlight, 100, p.Highlight.load()},
  };
  int r = 0;
  for (const TRow& row : rows) {
    row.track = new QSlider(Qt::Horizontal, this);
    row.track->setObjectName(QStringLiteral("Track") + QLatin1String(row.name));
    row.track->setRange(0, row.maximum);
    // A value is kept as position / 100, so an altitude of 1.2 puts the slider at 120; rounding
    // keeps 0.29 at 29 rather than truncating it to 28.
    row.track->setValue(static_cast<int>(std::lround(row.value * 100)));
    row.track->setMinimumWidth(240);
    row.label = new QLabel(this);
    row.label->setObjectName(QStringLiteral("Label") + QLatin1String(row.name));
    row.label->setMinimumWidth(40);
    layout->addWidget(new QLabel(row.caption, this), r, 0);
    layout->addWidget(row.track, r, 1);
    layout->addWidget(row.label, r, 2);
    connect(row.track, &QSlider::sliderReleased, this, &TShadesForm::TrackChange);
    // Keys and clicks beside the handle move the slider without a release.
    connect(row.track, &QSlider::valueChanged, this, [this, t = row.track] {
      // While the handle is dragged the value changes are ignored, so the tiles are cleared once,
      // on release.
      if (!t->isSliderDown()) TrackChange();
    });
    ++r;
  }
  ShowLabels();
}

void TShadesForm::ShowLabels() {
  const TShadeParams& p = ShadeParams();
  FLabelAlt->setText(ValueText(p.Altitude.load()));
  FLabelDepth->setText(ValueText(p.Depth.load()));
  FLabelShadow->setText(ValueText(p.Shadow.load()));
  FLabelHighlight->setText(ValueText(p.Highlight.load()));
}

void TShadesForm::TrackChange() {
  TShadeParams& p = ShadeParams();
  // All four values are rewritten whichever slider moved, so the parameters always match the
  // dialog.
  p.Altitude.store(FTrackAlt->value() / 100.0);
  p.Depth.store(FTrackDepth->value() / 100.0);
  p.Shadow.store(FTrackShadow->value() / 100.0);
  p.Highlight.store(FTrackHighlight->value() / 100.0);
  ShowLabels();
  // The hook comes first; without it or a program tile container nothing is dropped, but the
  // refresh is still posted.
  if (ClearVectorTiles)
    ClearVectorTiles();
  else if (TTileContainer* tiles = ProgramTiles())
    tiles->ClearCache(tsVectorMap);
  if (FMainWindow) PostMainMessage(FMainWindow, UM_REFRESHMAPS);
}
