// The "Shading" dialog: four sliders for the hill shading of the vector-map
// tiles (sun elevation, depth, shadow and highlight strength). A change
// applies at once: the rendered vector-map tiles are dropped and the maps
// repainted. Reached only by its keyboard shortcut.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QSlider;

class TShadesForm : public QDialog {
  Q_OBJECT
 public:
  // mainWindow receives UM_REFRESHMAPS (null: nobody).
  explicit TShadesForm(QObject* mainWindow, QWidget* parent = nullptr);

  // The sliders' positions become the shading values (position / 100).
  void TrackChange();

  // Drops the rendered vector-map tiles (null: the program's tile container's).
  std::function<void()> ClearVectorTiles;

 private:
  void ShowLabels();
  QObject* FMainWindow;
  QSlider* FTrackAlt = nullptr;
  QSlider* FTrackDepth = nullptr;
  QSlider* FTrackShadow = nullptr;
  QSlider* FTrackHighlight = nullptr;
  QLabel* FLabelAlt = nullptr;
  QLabel* FLabelDepth = nullptr;
  QLabel* FLabelShadow = nullptr;
  QLabel* FLabelHighlight = nullptr;
};
