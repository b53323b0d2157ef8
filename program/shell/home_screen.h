// The start page that fills the main window while no map window is open: a
// header picture and a flow of clickable tiles (fixed tiles, recent files,
// forecast tiles that the weather code replaces as a group).
#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "widgets/interval_timer.h"

class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;
class THomeScreen;

// What a tile shows in its list slots: the lines as they stand when they
// fit, else the first ones, "..." and the last line in the last two slots.
QStringList TileSlotTexts(const QStringList& lines, int slots);
// Drops one more character before a trailing "..." (or the last three
// characters of a text without one) and appends "...".
QString ShortenWithEllipsis(const QString& text);

// The tile pictures are drawn here (no picture files): a missing name gives
// the plain grey of a tile without picture.
QImage HomePicture(const QString& name, const QSize& size);

class THomeScreenItem final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 185, kHeight = 136, kMargin = 10;

  QString Title;
  QString FileName;
  int Kind = 0;
  void* Data = nullptr;
  std::function<void(void* data)> Action;

  // Renders the tile into image (sized to the picture area) and keeps the
  // shortened title. Returns the number of list slots drawn (0 without lines).
  int RenderTile(QImage& image, const QString& pictureName, const QStringList& lines);
  const QImage& Picture() const noexcept { return FPicture; }
  // Shown alpha of an animated tile, 255 when fully in.
  int Alpha() const noexcept { return FAlpha; }
  // What a click does: the action, else the opener for an existing file;
  // nothing while the tile is disabled.
  void Click();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  friend class THomeScreen;
  explicit THomeScreenItem(QWidget* parent);
  THomeScreen* FScreen = nullptr;
  QImage FPicture;
  int FAlpha = 255;
  bool FHot = false;
};

class THomeScreen final : public QObject {
  Q_OBJECT
 public:
  // Opens a recent file by type (the main window's file opener).
  using TOpener = std::function<void(const QString& path)>;

  // timer: the tiles' fade timer; windowTimer: the fade of the whole screen
  // (null: Qt timers).
  THomeScreen(QWidget* hostPanel, TOpener opener, std::unique_ptr<IIntervalTimer> timer = nullptr,
              std::unique_ptr<IIntervalTimer> windowTimer = nullptr);
  ~THomeScreen() override;

  THomeScreenItem* AddItem(const QString& title, const QString& fileName, const QString& pictureName, int kind,
                           std::function<void(void*)> action = {}, void* data = nullptr,
                           const QStringList& lines = {}, bool animate = false);
  void RemoveItems(int kind);
  // Fades in every tile added with animate: 21 frames, one every 5 ms, on
  // the timer (the event loop is never pumped here).
  void FadeInItems();
  void UpdateLayout();
  // Hidden while documents are open; shown again when the last one closes.
  // The screen's picture fades out to grey (or in from grey) over the place
  // it fills, 21 frames, one every 5 ms, on the timer.
  void HideWithFade();
  void ShowWithFade();
  // 0 none, 1 fading in, 2 fading out.
  int FadeState() const noexcept { return FFadeState; }
  // The picture's opacity in the current frame (0..255).
  int FadeAlpha() const noexcept;
  // Draws the current frame over rect: grey, the picture blended over it.
  void PaintFade(QPainter& painter, const QRect& rect) const;
  QWidget* FadeOverlay() const noexcept { return FOverlay; }
  IIntervalTimer& WindowFadeTimer() noexcept { return *FWindowTimer; }

  const std::vector<THomeScreenItem*>& Items() const noexcept { return FItems; }
  QWidget* HostPanel() const noexcept { return FHost; }
  IIntervalTimer& FadeTimer() noexcept { return *FTimer; }
  const TOpener& Opener() const noexcept { return FOpener; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FadeStep();
  void StartWindowFade(int state);
  void WindowFadeStep();

  QWidget* FHost;
  TOpener FOpener;
  QScrollArea* FScroll;
  QWidget* FContent;
  QWidget* FFlow;
  QLabel* FHeader;
  std::vector<THomeScreenItem*> FItems;
  std::unique_ptr<IIntervalTimer> FTimer;
  int FFrame = -1;  // 20..0 while a fade runs
  std::vector<QPointer<THomeScreenItem>> FFading;
  std::unique_ptr<IIntervalTimer> FWindowTimer;
  QPointer<QWidget> FOverlay;  // shows the frames over the host's place
  QImage FSnapshot;
  int FFadeState = 0;
  int FWindowFrame = -1;  // 20..0 while the screen fades
};
