/*
 * These are the shared widget helpers: enabling a widget tree, dialog-unit conversion, the loading
 * animation, one-time resource registration and a beep that tests can replace.
 */
#include "widgets/control_helpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QWidget>
#include <cmath>

// The resources of a static library are registered only when named.
static void InitWidgetResourcesOnce() { Q_INIT_RESOURCE(widgets); }

namespace {

std::function<void()> GBeepHook;

// a * b / c rounded half away from zero, as the platform's MulDiv; 0 for c = 0.
int MulDiv(int a, int b, int c) noexcept {
  // Example: DialogUnitsToPixelsX(10, width 7) gives 70 / 4 = 17.5, which rounds to 18.
  return c == 0 ? 0 : static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

}  // namespace

void EnableControls(QWidget* control, bool enabled) {
  if (!control) return;
  control->setEnabled(enabled);
  for (QWidget* child : control->findChildren<QWidget*>()) child->setEnabled(enabled);
}

void OffsetControl(QWidget* control, int dx, int dy) {
  if (control) control->move(control->pos() + QPoint(dx, dy));
}

QSize GetAveCharSize(const QFontMetrics& metrics) {
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The integer division truncates: letters 330 pixels wide give 6.
  return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

int DialogUnitsToPixelsX(int units, QSize aveCharSize) noexcept { return MulDiv(units, aveCharSize.width(), 4); }
int DialogUnitsToPixelsY(int units, QSize aveCharSize) noexcept { return MulDiv(units, aveCharSize.height(), 8); }

void InitWidgetResources() {
  // A function-local static is initialised once, even when first reached from several threads.
  static const bool done = (InitWidgetResourcesOnce(), true);
  (void)done;
}

void StartLoadingAnimation(QLabel* image, const QList<QWidget*>& controls, bool colour) {
  if (image) {
    InitWidgetResources();
    // Any movie already on the label is deleted before the new one takes its place.
    delete image->movie();
    auto* movie = new QMovie(colour ? QStringLiteral(":/widgets/LoadSmallGif") : QStringLiteral(":/widgets/LoadSmallGifGrey"),
                             QByteArray(), image);
    image->setMovie(movie);
    movie->start();
  }
  for (QWidget* c : controls)
    if (c) c->setEnabled(false);
  if (image) image->raise();
}

void StopLoadingAnimation(QLabel* image, const QList<QWidget*>& controls) {
  if (image) {
    QMovie* movie = image->movie();
    // setPixmap makes the label let go of the movie before it is deleted.
    image->setPixmap(QPixmap());
    delete movie;
  }
  for (QWidget* c : controls)
    if (c) c->setEnabled(true);
}

void Beep() {
  if (GBeepHook)
    GBeepHook();
  else
    QApplication::beep();
}

std::function<void()> SetBeepHook(std::function<void()> hook) {
  // The previous hook is returned so a test can put it back.
  std::function<void()> previous = std::move(GBeepHook);
  GBeepHook = std::move(hook);
  return previous;
}
