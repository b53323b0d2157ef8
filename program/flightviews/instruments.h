// The replay instruments: altimeter, variometer and airspeed dials in the
// main window's cockpit panel. One TQzInstrument per needle draws over the
// clean dial face of its picture; the container chooses the faces by the
// user's units and draws every needle for the current fix.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "core/fix.h"

#include <QLabel>

// Needle kinds, in the order the main window adds them.
enum TInstrumentKind : int { ikAltSlow = 0, ikAltFast = 1, ikAltThird = 2, ikVario = 3, ikAirspeed = 4 };

// Which scale each dial shows, from the unit factors (display = SI x factor).
struct TDialUnits {
  enum TAlt : uint8_t { AltMetres, AltFeet } Alt = AltMetres;
  enum TVario : uint8_t { VarioMps, VarioKnots, VarioBad } Vario = VarioMps;
  enum TSpeed : uint8_t { SpeedKmh, SpeedKnots, SpeedMph, SpeedBad } Speed = SpeedKmh;

  // A factor matches a table entry when it differs by less than 0.001.
  static TDialUnits Of(double altFactor, double varioFactor, double speedFactor) noexcept;
  // The resource names of the faces: altimeter, variometer, airspeed.
  QString AltimeterFace() const;
  QString VarioFace() const;
  QString AirspeedFace() const;
};

// The needle's screen angle (radians; 0 at 3 o'clock, pi/2 at 6 o'clock) for
// a fix; false when the kind draws no needle in these units. Pressure
// altitude, vario and airspeed (IAS from TAS and altitude, else the ground
// speed) of -16384 count as 0.
bool NeedleAngle(int kind, const TDialUnits& units, const TFix& fix, double& angleRad) noexcept;
// The same from the values themselves (m, m/s, m/s): the dial faces place
// their scale marks with it.
bool NeedleAngleOf(int kind, const TDialUnits& units, double altM, double varioMps, double speedMps,
                   double& angleRad) noexcept;

// One needle over one dial picture.
class TQzInstrument {
 public:
  // target: the label that shows the dial (not owned); its current picture
  // becomes the clean face.
  TQzInstrument(QLabel* target, int kind);
  int Kind() const noexcept { return FKind; }
  QLabel* Target() const noexcept { return FTarget; }
  // A new clean face (also drawn on the target).
  void SetFace(const QImage& face);
  // Draws the needle for the fix on the target's picture.
  void Draw(const TFix& fix, const TDialUnits& units);
  // Draws the needle onto a picture of the dial (false: no needle here).
  bool DrawOn(QImage& picture, const TFix& fix, const TDialUnits& units) const;
  const QImage& CleanFace() const noexcept { return FClean; }

 private:
  QPointer<QLabel> FTarget;
  int FKind;
  QImage FClean;   // the dial face without needles
  QImage FBitmap;  // where the needle is drawn
  QPoint FCentre;
  int FLength = 0;  // needle length, px
  int FWidth = 0;   // needle half width, px
};

// The needles of the cockpit panel, drawn in the order they were added.
class TQzInstrumentContainer {
 public:
  TQzInstrumentContainer();
  ~TQzInstrumentContainer();
  void Add(QLabel* image, int kind);
  // Chooses the faces by the unit factors (altitude, vario, speed).
  void SetUnits(double altFactor, double varioFactor, double speedFactor);
  // Loads the face stored under the resource name for every needle of the kind.
  void SetDial(int kind, const QString& resource);
  // Draws every needle for the fix.
  void Draw(const TFix& fix);
  const TDialUnits& Units() const noexcept { return FUnits; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }

 private:
  std::vector<std::unique_ptr<TQzInstrument>> FItems;
  TDialUnits FUnits;
};

// The instrument pictures of the cockpit panel: n square pictures below a
// text band of h0 pixels in a client area of width x height pixels.
std::vector<QRect> CockpitLayout(int width, int height, int h0, int n);

// The cockpit panel: the three dials with their needles below a text band,
// as large as the panel allows.
class TCockpitPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TCockpitPanel(QWidget* parent = nullptr);
  TQzInstrumentContainer& Instruments() noexcept { return FInstruments; }
  QLabel* Altimeter() const noexcept { return FAlt; }
  QLabel* Variometer() const noexcept { return FVario; }
  QLabel* Airspeed() const noexcept { return FSpeed; }
  // Room for the text band and the dials stacked in a side dock.
  QSize sizeHint() const override { return {130, 40 + 3 * 130}; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QLabel* FText;
  QLabel* FAlt;
  QLabel* FVario;
  QLabel* FSpeed;
  TQzInstrumentContainer FInstruments;
};

// The face of a dial stored under a resource name ("VARIOMPS", "BAD" ...);
// a null image for an unknown name.
QImage DialFace(const QString& resource);
