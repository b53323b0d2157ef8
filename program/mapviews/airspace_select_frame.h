// The frame of the competition dialogs that divides airspaces into active
// and inactive ones by name, finds one by typing and shows the chosen ones
// on a small map.
#pragma once

#include <QWidget>
#include <functional>

#include "core/geo_rect.h"
#include "mapviews/map_layers.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TAirspaceContainer;
class TAirspaceItem;
class TMapForm;
class TPaintPic;
class TPopupSearchForm;

class TFrameExAirspace : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameExAirspace(QWidget* parent = nullptr);
  ~TFrameExAirspace() override;

  // Fills the lists: the excluded names inactive, every other airspace's
  // name active (a name once per airspace). The container must outlive the frame.
  void SetAirspace(const QStringList& excluded, TAirspaceContainer* container);
  // The inactive list: the new exclusion list.
  QStringList ExcludedNames() const;

  void SelBtnClick();
  void DeSelBtnClick();
  // A click (or select-all) in one of the two lists.
  void ListBoxAsClick(QListWidget* list);
  // The search list's pick: the airspace (null none).
  void PickAirspace(TAirspaceItem* item);
  void ZoomInBtnClick();
  void ZoomOutBtnClick();

  TLoLaRect Bounds() const noexcept { return FBounds; }
  TLoLaRect ViewBounds() const noexcept { return FView; }
  TAirspaceItem* SelectedAirspace() const noexcept { return FSelected; }
  double ZoomFactor() const noexcept { return FZoom; }
  // The mini map's transform for a picture of the size.
  TMapTransformNumbers ViewNumbers(QSize size) const;
  // The map window that draws the background (null: nothing drawn).
  std::function<TMapForm*()> ActiveMap;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PaintPicAsPaint(TPaintPic* pic);
  static QString InfoText(const TAirspaceItem& item);
  void MoveSelected(QListWidget* from, QListWidget* to);

  TAirspaceContainer* FContainer = nullptr;
  TLoLaRect FBounds{}, FView{};
  TAirspaceItem* FSelected = nullptr;
  double FZoom = 1.0;
  QListWidget* FListBoxAs = nullptr;
  QListWidget* FListBoxInAs = nullptr;
  QPushButton* FSelBtn = nullptr;
  QPushButton* FDeSelBtn = nullptr;
  QPushButton* FZoomInBtn = nullptr;
  QPushButton* FZoomOutBtn = nullptr;
  QLineEdit* FComboAirspace = nullptr;
  TPopupSearchForm* FSearchPopup = nullptr;
  QLabel* FStaticAirspaceInfo = nullptr;
  TPaintPic* FPaintPicAs = nullptr;
};
