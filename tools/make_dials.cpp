// Draws the faces of the replay dials into JPEG files (the program keeps
// them as resources): make_dials <folder>. The scale marks stand where the
// needles point for the marked values, so face and needle always agree.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>

#include "flightviews/instruments.h"

namespace {

// Side length in pixels of every face; the scale radius, fonts and caption rows are fractions of
// it, so changing it rescales the whole drawing.
constexpr int Size = 160;

// angle(value, &a): where the needle points for a scale value.
struct TScale {
  // From and To bound the marks, Minor spaces all ticks and Major the labelled ones, all in the
  // dial's display unit.
  double From, To, Minor, Major;  // scale values
  double LabelDivisor = 1;        // label = value / divisor
  // Returns false for a value that has no needle position; DrawScale then skips that mark.
  std::function<bool(double, double&)> Angle;
};

void Background(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 0, Size, Size, QColor(40, 40, 40));
  // The rim stays dark out to 90% of the radius and brightens only in the outer tenth, giving a
  // light bezel around the dark face.
  QRadialGradient rim(Size / 2.0, Size / 2.0, Size / 2.0);
  rim.setColorAt(0.9, QColor(20, 20, 20));
  rim.setColorAt(1.0, QColor(90, 90, 90));
  p.setBrush(rim);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(Size / 2.0, Size / 2.0), Size / 2.0 - 1, Size / 2.0 - 1);
}

void DrawScale(QPainter& p, const TScale& s) {
  const QPointF c(Size / 2.0, Size / 2.0);
  const double r = Size * 0.44;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(Size / 13);
  font.setBold(true);
  p.setFont(font);
  // Marks are counted rather than reached by adding Minor repeatedly, so rounding cannot drop the
  // last one: 0 to 980 by 20 gives 49 steps and 50 ticks.
  const double steps = std::round((s.To - s.From) / s.Minor);
  for (int i = 0; i <= steps; ++i) {
    const double v = s.From + i * s.Minor;
    double a = 0;
    if (!s.Angle(v, a)) continue;
    // A mark is major when it lies within 1e-6 of a multiple of Major; remainder handles negative
    // values too, so -4 on the m/s vario with Major 1 is labelled.
    const bool major = std::abs(std::remainder(v, s.Major)) < 1e-6;
    const QPointF d(std::cos(a), std::sin(a));
    p.setPen(QPen(Qt::white, major ? 2.5 : 1.2));
    // Ticks run inward from radius 0.44·Size (70.4 px): 10 px for major marks and 5 px for minor
    // ones; labels are centred 20 px inside that radius.
    p.drawLine(c + d * r, c + d * (r - (major ? 10 : 5)));
    if (major) {
      // Labels drop the sign, so -4 and 4 read alike on the vario, and the UP/DOWN caption tells
      // them apart; with divisor 100, the 700 m mark reads 7.
      const QString text = QString::number(std::abs(v / s.LabelDivisor), 'g', 4);
      const QPointF at = c + d * (r - 20);
      p.drawText(QRectF(at.x() - 16, at.y() - 8, 32, 16), Qt::AlignCenter, text);
    }
  }
}

void Caption(QPainter& p, const QString& top, const QString& bottom) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(Size / 16);
  p.setFont(font);
  p.setPen(QColor(230, 230, 230));
  p.drawText(QRectF(0, Size * 0.28, Size, 14), Qt::AlignCenter, top);
  p.drawText(QRectF(0, Size * 0.64, Size, 14), Qt::AlignCenter, bottom);
}

QImage Face(const std::function<void(QPainter&)>& draw) {
  QImage img(Size, Size, QImage::Format_RGB32);
  QPainter p(&img);
  Background(p);
  draw(p);
  return img;
}

// valueKind picks which of the three needle inputs carries the value (0 the first, 1 the second, 2
// the third); the other two stay zero. The value is divided by toSi first, so 90 on the km/h
// airspeed face is passed on as 25.
std::function<bool(double, double&)> AngleFor(int kind, TDialUnits units, int valueKind, double toSi) {
  return [=](double v, double& a) {
    double h = 0, w = 0, s = 0;
    (valueKind == 0 ? h : valueKind == 1 ? w : s) = v / toSi;
    return NeedleAngleOf(kind, units, h, w, s, a);
  };
}

}  // namespace

int main(int argc, char** argv) {
  // A QGuiApplication must exist before fonts can be used and text drawn on a QImage.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_dials <folder>\n");
    return 2;
  }
  // The folder is not created here; if it is missing, the first save fails and the tool exits with
  // 1.
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const double ft = 3.2808399, kt = 1.942606, mph = 2.236937682;
  TDialUnits metric = TDialUnits::Of(1, 1, 3.6), imperial = TDialUnits::Of(ft, kt, kt);
  TDialUnits mphUnits = TDialUnits::Of(ft, kt, mph);
  struct {
    const char* name;
    std::function<void(QPainter&)> draw;
  } faces[] = {
      {"ALTMETERKM",
       [&](QPainter& p) {
         // The fast hand's turn: 1000 m; labels in hundreds.
         DrawScale(p, {0, 980, 20, 100, 100, AngleFor(ikAltFast, metric, 0, 1)});
         Caption(p, QStringLiteral("ALT"), QStringLiteral("x100 m"));
       }},
      {"ALTMETERFT",
       [&](QPainter& p) {
         DrawScale(p, {0, 980, 20, 100, 100, AngleFor(ikAltFast, imperial, 0, ft)});
         Caption(p, QStringLiteral("ALT"), QStringLiteral("x100 ft"));
       }},
      {"VARIOMPS",
       [&](QPainter& p) {
         DrawScale(p, {-5, 5, 0.5, 1, 1, AngleFor(ikVario, metric, 1, 1)});
         Caption(p, QStringLiteral("UP  m/s"), QStringLiteral("DOWN"));
       }},
      {"VARIOKT",
       [&](QPainter& p) {
         DrawScale(p, {-10, 10, 1, 2, 1, AngleFor(ikVario, imperial, 1, kt)});
         Caption(p, QStringLiteral("UP  kt"), QStringLiteral("DOWN"));
       }},
      {"AIRSPEEDKPH",
       [&](QPainter& p) {
         DrawScale(p, {0, 180, 10, 40, 1, AngleFor(ikAirspeed, metric, 2, 3.6)});
         Caption(p, QStringLiteral("IAS"), QStringLiteral("km/h"));
       }},
      {"AIRSPEEDKT",
       [&](QPainter& p) {
         DrawScale(p, {0, 90, 5, 20, 1, AngleFor(ikAirspeed, imperial, 2, kt)});
         Caption(p, QStringLiteral("IAS"), QStringLiteral("kt"));
       }},
      {"AIRSPEEDMPH",
       [&](QPainter& p) {
         DrawScale(p, {0, 90, 5, 20, 1, AngleFor(ikAirspeed, mphUnits, 2, mph)});
         Caption(p, QStringLiteral("IAS"), QStringLiteral("mph"));
       }},
      {"BAD",
       [&](QPainter& p) {
         QFont font(QStringLiteral("DejaVu Sans"));
         font.setPixelSize(Size / 11);
         p.setFont(font);
         p.setPen(QColor(240, 160, 60));
         p.drawText(QRectF(10, 0, Size - 20, Size), Qt::AlignCenter | Qt::TextWordWrap,
                    QStringLiteral("Unit not\nsupported"));
       }},
  };
  // Faces are written in list order; a failure stops the loop and leaves the files already saved
  // in place.
  for (const auto& f : faces) {
    const QString path = out.filePath(QString::fromLatin1(f.name) + QStringLiteral(".jpg"));
    if (!Face(f.draw).save(path, "JPEG", 92)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
