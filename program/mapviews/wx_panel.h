// The weather panel beside the map of the waypoints-and-tasks window: the
// provider, the forecast hour with hour and day steps, the layers and their
// levels, classes and transparency, held in the weather configuration; and
// the colour legend of the flight-distance and wave layers.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPainter;
class QRadioButton;
class QSlider;
class QTimer;
class QToolButton;
struct TCWxConfig;
struct TSettingValues;
class IWxContainer;

// The legend of the potential flight distance (or wave) layer in the rectangle.
void DrawPfdLegend(QPainter& canvas, const QRect& rect, const TCWxConfig& config, const IWxContainer* container);

// Cuts the caption before " [" and appends a blank and the unit.
QString CaptionWithUnit(const QString& caption, const QString& unit);
// The caption without a bracketed percentage, then " (p%)" for 0 <= p <= 99.
QString CaptionWithProgress(const QString& caption, int percent);

// TMPFDLegend: paints DrawPfdLegend from 4 pixels in.
class TPfdLegend final : public QWidget {
  Q_OBJECT
 public:
  TPfdLegend(const TCWxConfig& config, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const TCWxConfig& FConfig;
};

// TMScrollBox holding TMPanel.
class TWxPanel final : public QScrollArea {
  Q_OBJECT
 public:
  // The distance forecast panel is shown.
  bool PfdPanelShown() const;
  TWxPanel(TSettingValues& settings, QWidget* parent);
  ~TWxPanel() override;

  // Fills every control from the configuration, then writes them back once.
  void UpdateWeatherControls();
  // Writes the controls into the configuration (nothing while filling).
  void TMTrackChange();
  void RadioProviderClick();
  // "Previous hour" / "Next hour".
  void StepHour(int delta);
  // "Next day" / "Previous day".
  void JumpDay(bool forward);
  void UpdateTimeLabel();
  // The track shows the hour without writing it (a timetable click).
  void ShowHour(int hour);
  void SetWindProgress(int percent);
  void SetDistanceProgress(int percent);
  // The configuration draws the potential flight distance or the waves.
  bool LegendWanted() const;
  // Starts the downloads of the enabled areas under the view box (radians).
  void AutoDownload(double north, double east, double south, double west);
  // The first weather area (0..13) under the box for the provider, 0 when none.
  int AreaOf(double north, double east, double south, double west) const;
  bool ControlsReady() const noexcept { return FControlsReady; }

  // The window's services.
  std::function<void()> OnRefreshMaps;    // UM_REFRESHMAPS to the main window
  std::function<void()> OnPlanCalculate;  // the plans for the new hour
  std::function<void()> OnClearNightTiles;
  std::function<void()> OnLegendChanged;  // the legend's visibility or picture may differ
  std::function<void()> OnWindTick;       // the wind animation's 50 ms tick
  // The map's view box (radians); false when the map has none.
  std::function<bool(double& north, double& east, double& south, double& west)> ViewBox;

  QRadioButton* TMRadioWind[5] = {};  // 500Agl, 5000ftAMSL, FL65, FL85, FL130
  QTimer* FWindTimer = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void LoadProvider();
  void SetProgress(QLabel* label, int percent);
  TSettingValues& FSettings;
  TCWxConfig& FConfig;
  bool FControlsReady = false;
  QButtonGroup* FPfdGroup = nullptr;
  QButtonGroup* FWindGroup = nullptr;
  QButtonGroup* FClassGroup = nullptr;
  QWidget* FTMPanel = nullptr;
  QWidget* FTMPickPanel = nullptr;
  QLabel* FImageLogo = nullptr;
  QRadioButton* FRadioTopMeteo = nullptr;
  QRadioButton* FRadioSkySight = nullptr;
  QLabel* FTMLblNameTime = nullptr;
  QLabel* FTMLblTime = nullptr;
  QSlider* FTMTrack = nullptr;
  QToolButton* FTMBtnBack = nullptr;
  QToolButton* FTMBtnForward = nullptr;
  QToolButton* FTMBtnJmpBack = nullptr;
  QToolButton* FTMBtnJmpForward = nullptr;
  QLabel* FTMDisplayLabel = nullptr;
  QCheckBox* FTMCheckBoxWind = nullptr;
  QCheckBox* FTMCheckboxWindAni = nullptr;
  QCheckBox* FTMCheckBoxHeight = nullptr;
  QRadioButton* FTMCheckBoxPfd = nullptr;
  QRadioButton* FTMCheckBoxWaves = nullptr;
  QWidget* FTMExPanel = nullptr;
  QWidget* FTMWindPanel = nullptr;
  QLabel* FLabel5 = nullptr;
  QWidget* FTMHgtPanel = nullptr;
  QRadioButton* FTMRadioHgtHourly = nullptr;
  QRadioButton* FTMRadioHgtDailyMax = nullptr;
  QWidget* FTMPFDPanel = nullptr;
  QLabel* FLabel2 = nullptr;
  QSlider* FTMPFDTrack = nullptr;
  QRadioButton* FTMRadioPfd18 = nullptr;
  QRadioButton* FTMRadioPfdStd = nullptr;
  QRadioButton* FTMRadioPfdHg = nullptr;
  QRadioButton* FTMRadioPfdPara = nullptr;
};
