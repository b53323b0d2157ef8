// The "Vector Maps" dialog: the vector-map options frame with "+" and "-"
// beside the altitude colours. OK stores the edited options, scheme and
// colours in the settings and the vector map; Cancel drops the edits.
#pragma once

#include <QDialog>
#include <functional>

#include "core/setting.h"

class QPushButton;
class QSettings;
class TFrameVm2Options;
class TVM2Container;

class TVectorMapDialog : public QDialog {
  Q_OBJECT
 public:
  // settings: the program's vector-map settings, written by OK; store: the
  // settings store's root; maps: the vector map (null: none); mainWindow
  // receives the refresh messages.
  TVectorMapDialog(TVecMapSettings& settings, QSettings& store, TVM2Container* maps, QObject* mainWindow,
                   QWidget* parent = nullptr);

  // "+": every altitude colour 10 % lighter toward white; "-": each channel 10 darker.
  void Button1Click();
  void Button2Click();

  // Writes the settings to the store (null: nothing written); may raise EAppError.
  std::function<void()> OnSaveSettings;
  // Drops the rendered vector-map tiles (null: the program's tile container's).
  std::function<void()> ClearVectorTiles;

  void accept() override;

 private:
  void ColorsEdited();

  TVecMapSettings& FSettings;
  QSettings& FStore;
  TVM2Container* FMaps;
  QObject* FMainWindow;
  TFrameVm2Options* FFrmOptions = nullptr;
  QPushButton* FPlusBtn = nullptr;
  QPushButton* FMinusBtn = nullptr;
};
