// Small helpers on widgets shared by the dialogs and frames: enabling a whole
// tree, moving a control, and the dialog units that fixed layouts use.
#pragma once

#include <QList>
#include <functional>
#include <QSize>

class QFontMetrics;
class QLabel;
class QWidget;

// Sets the enabled state of the control and of every widget below it, so a
// child re-enabled on its own earlier follows the tree again.
void EnableControls(QWidget* control, bool enabled);
// Moves the control by dx, dy pixels.
void OffsetControl(QWidget* control, int dx, int dy);
// The composited painting that stops whole trees from flickering: Qt already
// paints every widget tree into one back buffer, so there is nothing to add.
inline void SetCompositedStyle(QWidget*) noexcept {}

// The base of dialog units: the width of "A".."Z" and "a".."z" divided by 52
// (truncated) and the line height, pixels.
QSize GetAveCharSize(const QFontMetrics& metrics);
// Pixels of horizontal (a quarter of the average width) and vertical (an
// eighth of the height) dialog units, rounded as the platform's MulDiv.
int DialogUnitsToPixelsX(int units, QSize aveCharSize) noexcept;
int DialogUnitsToPixelsY(int units, QSize aveCharSize) noexcept;

// The small loading animation: the image plays "LoadSmallGif" (colour) or
// "LoadSmallGifGrey", comes to the front of its siblings, and each control
// of the list is disabled until StopLoadingAnimation empties the image and
// enables them again.
void StartLoadingAnimation(QLabel* image, const QList<QWidget*>& controls, bool colour);
void StopLoadingAnimation(QLabel* image, const QList<QWidget*>& controls);

// Makes the widgets' own pictures (":/widgets/...") available; the functions
// that use them call it.
void InitWidgetResources();

// The system warning sound (QApplication::beep). Tests hear it through a hook
// of their own; SetBeepHook returns the previous one (empty: the real sound).
void Beep();
std::function<void()> SetBeepHook(std::function<void()> hook);
