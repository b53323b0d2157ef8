/*
 * Turns a fix's height, climb rate and speed into needle angles on pictures of an altimeter, a
 * variometer and an airspeed dial, and places those dials in a cockpit panel. TDialUnits chooses
 * the dial faces from the program's unit factors, and NeedleAngleOf maps each value to an angle in
 * radians. TQzInstrument draws one needle on an image. The container groups consecutive needles
 * that share a label, so the altimeter's three hands end up on one picture per draw. The panel
 * makes three labels with a blank face, registers five needles in order, and lays the labels out
 * with CockpitLayout on each resize.
 */
#include "flightviews/instruments.h"

#include <QFile>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/atmosphere.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, which is why this wrapper sits at file scope.
static void InitDialResources() { Q_INIT_RESOURCE(flightviews_dials); }

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double FeetPerMetre = 3.2808399;
constexpr double KnotsPerMps = 1.942606;
constexpr double MphPerMps = 2.236937682;

// The 0.001 tolerance lets rounded stored factors still match the constants.
bool Near(double a, double b) noexcept { return std::abs(a - b) < 0.001; }
// To nearest, ties to even (the default rounding mode).
double RoundEven(double x) noexcept { return std::nearbyint(x); }
// The value -16384 marks a missing reading, which counts as 0.
double ValueOrZero(double v) noexcept { return v == -16384 ? 0 : v; }

QPoint RoundPoint(double x, double y) {
  return QPoint(static_cast<int>(RoundEven(x)), static_cast<int>(RoundEven(y)));
}

}  // namespace

// Any altitude factor other than 1 selects the feet face. A speed factor of 1 also selects km/h.
// Example: factors 3.2808399, 1.942606 and 1.942606 give feet, knots and knots.
TDialUnits TDialUnits::Of(double altFactor, double varioFactor, double speedFactor) noexcept {
  TDialUnits u;
  u.Alt = Near(altFactor, 1) ? AltMetres : AltFeet;
  if (Near(varioFactor, 1))
    u.Vario = VarioMps;
  else if (Near(varioFactor, KnotsPerMps) || Near(varioFactor, 196.850394))
    u.Vario = VarioKnots;
  else
    u.Vario = VarioBad;
  if (Near(speedFactor, 3.6) || Near(speedFactor, 1))
    u.Speed = SpeedKmh;
  else if (Near(speedFactor, KnotsPerMps))
    u.Speed = SpeedKnots;
  else if (Near(speedFactor, MphPerMps))
    u.Speed = SpeedMph;
  else
    u.Speed = SpeedBad;
  return u;
}

QString TDialUnits::AltimeterFace() const {
  return Alt == AltMetres ? QStringLiteral("ALTMETERKM") : QStringLiteral("ALTMETERFT");
}
QString TDialUnits::VarioFace() const {
  switch (Vario) {
    case VarioMps: return QStringLiteral("VARIOMPS");
    case VarioKnots: return QStringLiteral("VARIOKT");
    default: return QStringLiteral("BAD");
  }
}
QString TDialUnits::AirspeedFace() const {
  switch (Speed) {
    case SpeedKmh: return QStringLiteral("AIRSPEEDKPH");
    case SpeedKnots: return QStringLiteral("AIRSPEEDKT");
    case SpeedMph: return QStringLiteral("AIRSPEEDMPH");
    default: return QStringLiteral("BAD");
  }
}

// Angles follow Qt's downward y axis, so 0 points right and +π/2 points down. The slow altimeter
// hand turns once per 10000 units; its zero points down in metres and up in feet.
bool NeedleAngleOf(int kind, const TDialUnits& units, double h, double v, double s, double& angleRad) noexcept {
  const bool feet = units.Alt == TDialUnits::AltFeet;
  double a = 0;
  switch (kind) {
    case ikAltSlow:
      a = feet ? h * FeetPerMetre / 10000 * 2 * Pi - Pi / 2 : h / 10000 * 2 * Pi + Pi / 2;
      break;
    // Example in metres: h 1234.4 rounds to 1234, and the remainder 234 gives 0.468π + π/2. Below
    // zero the remainder is negative, so the hand turns back from zero.
    case ikAltFast: {
      const auto r = static_cast<int64_t>(RoundEven(feet ? h * FeetPerMetre : h));
      a = static_cast<double>(r % 1000) / 1000 * 2 * Pi + (feet ? -Pi / 2 : Pi / 2);
      break;
    }
    case ikAltThird:
      if (!feet) return false;
      a = h * FeetPerMetre / 50000 * Pi - Pi / 2;
      break;
    // The zero sits at π, pointing left. In m/s the value is clamped to ±5.6 and 3.3 makes a
    // quarter turn, so 3.3 points up. In knots the value is clamped to ±11 and 3.3 makes an eighth
    // turn.
    case ikVario:
      if (units.Vario == TDialUnits::VarioMps) {
        a = std::clamp(v, -5.6, 5.6) / 3.3 * Pi / 2 + Pi;
      } else if (units.Vario == TDialUnits::VarioKnots) {
        a = std::clamp(v * KnotsPerMps, -11.0, 11.0) / 3.3 * Pi / 4 + Pi;
      } else {
        return false;
      }
      break;
    // The speed s arrives in m/s and is converted before the piecewise fit in degrees. Example:
    // 100 km/h gives 361.04 − 19.43 − 66.01 ≈ 275.6°. Below 40 km/h, or below 20 knots or mph, the
    // needle moves linearly.
    case ikAirspeed: {
      double deg = 0;
      if (units.Speed == TDialUnits::SpeedKmh) {
        const double b = s * 3.6;
        if (b < 40)
          deg = b * 0.55 + 90;
        else if (b < 160)
          deg = b * 3.6103503996004043 - 19.431585914086206 - b * b * 0.006600574425574446;
        else
          deg = b * 2.2658858920491327 + 75.40584389140221 - b * b * 0.001806359082094389;
      } else if (units.Speed == TDialUnits::SpeedKnots || units.Speed == TDialUnits::SpeedMph) {
        const double d = s * (units.Speed == TDialUnits::SpeedKnots ? KnotsPerMps : MphPerMps);
        deg = d < 20 ? d * 1.25 + 270 : d * 5.130397553516818 - d * d * 0.010257754477937956 - 148.80838794233279;
      } else {
        return false;
      }
      a = deg * Pi / 180;
      break;
    }
    default:
      return false;
  }
  angleRad = a;
  return true;
}

// When a true airspeed is present, the dial shows the airspeed derived from it at height h.
// Otherwise it shows ground speed.
bool NeedleAngle(int kind, const TDialUnits& units, const TFix& fix, double& angleRad) noexcept {
  const double h = ValueOrZero(fix.aa), v = ValueOrZero(fix.w);
  const double s = fix.tas != -16384 ? TasToIas(h, fix.tas) : ValueOrZero(fix.gsp);
  return NeedleAngleOf(kind, units, h, v, s, angleRad);
}

// --- Faces

QImage DialFace(const QString& resource) {
  // The static initialiser registers the resources once, on the first call.
  static const bool once = (InitDialResources(), true);
  (void)once;
  QImage face(QStringLiteral(":/dials/%1.jpg").arg(resource));
  // A missing resource yields a null image, which callers test for. Any other face is converted to
  // RGB32.
  return face.isNull() ? face : face.convertToFormat(QImage::Format_RGB32);
}

// --- One needle

TQzInstrument::TQzInstrument(QLabel* target, int kind) : FTarget(target), FKind(kind) {
  // If there is no label, or its pixmap is empty, a 1×1 face is used. The geometry is then near
  // zero but still defined.
  QImage face = target ? target->pixmap().toImage() : QImage();
  if (face.isNull()) face = QImage(1, 1, QImage::Format_RGB32);
  SetFace(face);
}

// All geometry follows the face width. Example: a 400-px face gives centre (200, 200), needle
// length 140 and half-width 8.
void TQzInstrument::SetFace(const QImage& face) {
  FClean = face.convertToFormat(QImage::Format_RGB32);
  FBitmap = FClean;
  FCentre = QPoint(FClean.width() / 2, FClean.height() / 2);
  FLength = FClean.width() * 7 / 20;
  FWidth = FClean.width() / 50;
  if (FTarget) FTarget->setPixmap(QPixmap::fromImage(FClean));
}

namespace {

QPointF Dir(double a) { return QPointF(std::cos(a), std::sin(a)); }
QPoint Rounded(const QPointF& p) { return RoundPoint(p.x(), p.y()); }

void FillOutlined(QPainter& p, const QPolygon& poly, const QColor& fill, const QColor& line) {
  p.setBrush(fill);
  p.setPen(QPen(line, 1));
  p.drawPolygon(poly);
}

// The 16-gon starts at the needle angle, so it turns with the hand.
QPolygon Circle16(const QPointF& c, double r, double start) {
  QPolygon poly;
  for (int i = 0; i < 16; ++i) poly << Rounded(c + r * Dir(start + i * 2 * Pi / 16));
  return poly;
}

}  // namespace

// The picture is shown only when this kind has an angle in the current units.
void TQzInstrument::Draw(const TFix& fix, const TDialUnits& units) {
  // The later hands of a dial draw over the ones already on its picture.
  QImage picture = (FKind == ikAltFast || FKind == ikAltThird) && FTarget && !FTarget->pixmap().isNull()
                       ? FTarget->pixmap().toImage().convertToFormat(QImage::Format_RGB32)
                       : FClean;
  if (DrawOn(picture, fix, units) && FTarget) FTarget->setPixmap(QPixmap::fromImage(picture));
}

// Returns false without touching the picture when the units have no scale for this kind.
bool TQzInstrument::DrawOn(QImage& picture, const TFix& fix, const TDialUnits& units) const {
  double a = 0;
  if (!NeedleAngle(FKind, units, fix, a)) return false;
  const QPointF c(FCentre);
  const double L = FLength, W = FWidth;
  // The third hand reaches 3/5 and the slow hand 2/3 of the full length. All other needles reach
  // the full length.
  const double tipLen = FKind == ikAltThird ? 3 * L / 5 : FKind == ikAltSlow ? 2 * L / 3 : L;
  const QPointF tip = c + tipLen * Dir(a);
  QPointF base = c;
  // A variometer needle starts partway out, at L/2 for m/s or 4/7 L for knots, rather than at the
  // centre.
  if (FKind == ikVario)
    base = units.Vario == TDialUnits::VarioMps ? c + (L / 2) * Dir(a) + QPointF(1, 1)
                                                : c + (4 * L / 7) * Dir(a) - QPointF(2, 2);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QPolygon needle{Rounded(base + W * Dir(a + 3 * Pi / 4)), Rounded(base + W * Dir(a + 5 * Pi / 4)),
                        Rounded(tip + W * Dir(a + 5 * Pi / 4)), Rounded(tip), Rounded(tip + W * Dir(a + 3 * Pi / 4))};
  FillOutlined(p, needle, FKind == ikAltThird ? QColor(253, 113, 77) : QColor(220, 220, 220), QColor(210, 210, 210));
  // Every kind except the variometer gets a dark shaft from half length forward to a quarter
  // length behind the centre. A hub of radius L/7 and a counterweight of radius L/8 sit on it.
  if (FKind != ikVario) {
    const QColor dark(70, 70, 70), rim(80, 80, 80);
    const QPointF m1 = c + static_cast<double>(FLength / 2) * Dir(a);
    const QPointF m2 = c + static_cast<double>(FLength / 4) * Dir(a + Pi);
    const double w = 1.3 * W;
    const QPolygon shaft{Rounded(m1 + w * Dir(a + 3 * Pi / 4)), Rounded(m1 + w * Dir(a + 5 * Pi / 4)),
                         Rounded(m2 + w * Dir(a + 5 * Pi / 4)), Rounded(m2 + w * Dir(a + 3 * Pi / 4))};
    FillOutlined(p, shaft, dark, rim);
    FillOutlined(p, Circle16(c, FLength / 7, a), dark, rim);
    FillOutlined(p, Circle16(m2, FLength / 8, a), dark, rim);
  }
  return true;
}

// --- Container

TQzInstrumentContainer::TQzInstrumentContainer() = default;
TQzInstrumentContainer::~TQzInstrumentContainer() = default;

// The order of Add calls matters: Draw groups only consecutive items that share a label.
void TQzInstrumentContainer::Add(QLabel* image, int kind) {
  FItems.push_back(std::make_unique<TQzInstrument>(image, kind));
}

void TQzInstrumentContainer::SetUnits(double altFactor, double varioFactor, double speedFactor) {
  FUnits = TDialUnits::Of(altFactor, varioFactor, speedFactor);
  SetDial(ikVario, FUnits.VarioFace());
  SetDial(ikAltSlow, FUnits.AltimeterFace());
  SetDial(ikAirspeed, FUnits.AirspeedFace());
}

// A missing face leaves the current faces unchanged. Setting the altimeter face also resets every
// item whose kind is at most ikAltThird.
void TQzInstrumentContainer::SetDial(int kind, const QString& resource) {
  const QImage face = DialFace(resource);
  if (face.isNull()) return;
  for (auto& item : FItems) {
    // The altimeter's hands share one picture: each keeps the clean face.
    const bool altimeter = kind == ikAltSlow && item->Kind() <= ikAltThird;
    if (item->Kind() == kind || altimeter) item->SetFace(face);
  }
}

// With feet units all three altimeter hands draw. With metres the third hand returns false, but
// the slow and fast hands still mark the picture as drawn.
void TQzInstrumentContainer::Draw(const TFix& fix) {
  // The needles of one dial in list order on one picture, shown once: the
  // first starts from the clean face, the later ones draw over it.
  for (size_t i = 0; i < FItems.size();) {
    QLabel* target = FItems[i]->Target();
    QImage picture = FItems[i]->CleanFace();
    bool drawn = false;
    size_t j = i;
    for (; j < FItems.size() && FItems[j]->Target() == target; ++j) drawn = FItems[j]->DrawOn(picture, fix, FUnits) || drawn;
    if (drawn && target) target->setPixmap(QPixmap::fromImage(picture));
    i = j;
  }
}

// --- Panel

TCockpitPanel::TCockpitPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CockpitPanel"));
  FText = new QLabel(this);
  FText->setObjectName(QStringLiteral("CockpitText"));
  FText->setFixedHeight(40);
  // The "BAD" face stays until SetUnits loads real faces.
  const QImage blank = DialFace(QStringLiteral("BAD"));
  const auto dial = [&](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setPixmap(QPixmap::fromImage(blank));
    label->setScaledContents(true);
    return label;
  };
  FAlt = dial("ImageAltmeterKmph");
  FVario = dial("ImageVariometerMps");
  FSpeed = dial("ImageAirspeedMps");
  // The three altimeter hands are added one after another so that the container draws them onto
  // one picture.
  FInstruments.Add(FAlt, ikAltSlow);
  FInstruments.Add(FAlt, ikAltFast);
  FInstruments.Add(FAlt, ikAltThird);
  FInstruments.Add(FVario, ikVario);
  FInstruments.Add(FSpeed, ikAirspeed);
}

void TCockpitPanel::resizeEvent(QResizeEvent*) {
  FText->setGeometry(0, 0, width(), FText->height());
  // The 40-px text strip sits on top, and the dials go below it. places holds exactly as many
  // entries as the dials array.
  const std::vector<QRect> places = CockpitLayout(width(), height(), FText->height(), 3);
  QLabel* const dials[] = {FAlt, FVario, FSpeed};
  for (size_t i = 0; i < places.size(); ++i) dials[i]->setGeometry(places[i]);
}

namespace {
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : a; }
}  // namespace

// The largest square size is searched for twice, once by columns and once by rows, and the larger
// result wins. Example: width 300, height 340, h0 40 and n 3 give 2 columns of 150 px, with the
// third square at (75, 190).
std::vector<QRect> CockpitLayout(int width, int height, int h0, int n) {
  std::vector<QRect> out;
  if (n <= 0) return out;
  // The 20-px floors keep the sizes and divisors above zero.
  const int w = std::max(width, 20), h = std::max(height - h0, 20);
  int c = 1, s = w;
  for (;;) {
    while (s * c > w) s = w / ++c;
    if (CeilDiv(n, c) * s > h) {
      s = w / ++c;
      continue;
    }
    break;
  }
  int r = 1, t = h;
  for (;;) {
    while (t * r > h) t = h / ++r;
    if (CeilDiv(n, r) * t > w) {
      t = h / ++r;
      continue;
    }
    break;
  }
  // When the row search gives bigger squares, the column count is recomputed for that size, with
  // at least 1 column.
  if (s < t) {
    s = t;
    c = std::max(w / t, 1);
  }
  for (int i = 0; i < n; ++i) {
    // Three pictures in two columns: the third centred under the first two.
    if (c == 2 && i == 2)
      out.emplace_back(s / 2, h0 + s * (i / c), s, s);
    else
      out.emplace_back(s * (i % c), h0 + s * (i / c), s, s);
  }
  return out;
}
