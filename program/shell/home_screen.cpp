#include "shell/home_screen.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPictureW = 165, kPictureH = 116, kHeaderH = 150, kTopBand = 50;
const QColor kBack(171, 171, 171);

struct TPictureStyle {
  const char* name;
  QColor top, bottom;
  const char* glyph;
};

// Our own tile art: a gradient and a sign per kind of tile.
const TPictureStyle kPictures[] = {
    {"HOMEOPENJPG", QColor(70, 110, 160), QColor(30, 50, 90), "\u2191"},
    {"HOMECLOUDJPG", QColor(120, 170, 220), QColor(60, 100, 160), "\u2601"},
    {"HOMERPJPG", QColor(160, 120, 60), QColor(90, 60, 30), "\u2691"},
    {"HOMEWPTASKJPG", QColor(90, 150, 90), QColor(40, 80, 40), "\u25B3"},
    {"HOMETOPMETEOJPG", QColor(200, 150, 60), QColor(140, 80, 20), "\u2600"},
    {"HOMESKYSJPG", QColor(90, 160, 200), QColor(30, 90, 140), "\u2601"},
    {"HOMEFLTJPG", QColor(80, 120, 170), QColor(20, 40, 80), "\u2708"},
    {"HOMEQZPJPG", QColor(100, 150, 100), QColor(40, 70, 40), "\u25CE"},
    {"HOMEAIRJPG", QColor(170, 90, 90), QColor(100, 40, 40), "\u25A7"},
    {"HOMEQZCJPG", QColor(150, 110, 170), QColor(80, 50, 100), "\u2605"},
    {"HOMEUNKJPG", QColor(140, 140, 140), QColor(90, 90, 90), "?"},
    {"HOMEPSSJPG", QColor(90, 160, 200), QColor(30, 90, 140), "\u2248"},
    {"HOMEPTMJPG", QColor(200, 150, 60), QColor(140, 80, 20), "\u2248"},
    {"HOMEHEADERJPG", QColor(60, 90, 140), QColor(20, 30, 60), "Volantis"},
};

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

}  // namespace

QString ShortenWithEllipsis(const QString& text) {
  if (text.endsWith(QLatin1String("..."))) return text.left(std::max<qsizetype>(0, text.size() - 4)) + QStringLiteral("...");
  return text.left(std::max<qsizetype>(0, text.size() - 3)) + QStringLiteral("...");
}

QStringList TileSlotTexts(const QStringList& lines, int slots) {
  const int count = std::min<int>(slots, static_cast<int>(lines.size()));
  QStringList texts;
  for (int j = 0; j < count; ++j) texts << lines[j];
  if (lines.size() > slots && slots >= 2) {
    texts[slots - 1] = lines.last();
    texts[slots - 2] = QStringLiteral("...");
  } else if (lines.size() > slots && slots == 1) {
    texts[0] = lines.last();
  }
  return texts;
}

QImage HomePicture(const QString& name, const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  for (const TPictureStyle& style : kPictures) {
    if (name != QLatin1String(style.name)) continue;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, style.top);
    g.setColorAt(1, style.bottom);
    p.fillRect(image.rect(), g);
    // A ridge line, as seen from a glider.
    QPainterPath ridge;
    ridge.moveTo(0, size.height());
    for (int x = 0; x <= size.width(); x += 8)
      ridge.lineTo(x, size.height() * (0.78 - 0.12 * std::sin(x * 0.05) * std::cos(x * 0.013)));
    ridge.lineTo(size.width(), size.height());
    p.fillPath(ridge, QColor(0, 0, 0, 60));
    QFont f = p.font();
    f.setPixelSize(std::max(12, size.height() / 3));
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(image.rect().adjusted(0, 14, 0, 0), Qt::AlignCenter, QString::fromUtf8(style.glyph));
    return image;
  }
  image.fill(Rgb(190, 190, 190));
  return image;
}

// --- Tiles

THomeScreenItem::THomeScreenItem(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
}

int THomeScreenItem::RenderTile(QImage& image, const QString& pictureName, const QStringList& lines) {
  image = HomePicture(pictureName, QSize(kPictureW, kPictureH));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(QRect(0, 0, image.width(), 20), Rgb(220, 220, 220));
  QFont titleFont(QStringLiteral("Helvetica"), 9);
  p.setFont(titleFont);
  QFontMetricsF tm(titleFont);
  const double h = tm.height();
  const double x = 10 - h / 2, y = 10 - h / 2;
  while (!Title.isEmpty() && x + tm.horizontalAdvance(Title) > image.width()) {
    const QString shorter = ShortenWithEllipsis(Title);
    if (shorter == Title) break;
    Title = shorter;
  }
  p.setPen(Rgb(100, 100, 100));
  p.drawText(QPointF(x, y + tm.ascent()), Title);
  if (lines.isEmpty()) return 0;
  QFont listFont(QStringLiteral("Consolas"), 8);
  listFont.setStyleHint(QFont::Monospace);
  p.setFont(listFont);
  QFontMetricsF lm(listFont);
  const int e = static_cast<int>(std::lround(20 - h));
  const int pitch = std::max(1, static_cast<int>(std::lround(lm.height())));
  const int slots = (image.height() - 23) / pitch;
  for (int i = 1; i <= slots; ++i) {
    p.setPen(Rgb(107, 90, 48));
    const int right = i < 4 ? image.width() - e - 2 : image.width() - e - 35;
    p.drawLine(e + 10, pitch * i + 22, right, pitch * i + 22);
    p.setPen(Qt::NoPen);
    p.setBrush(Rgb(130, 130, 130));
    p.drawEllipse(QRect(e - 2, pitch * (i - 1) + 27, 7, 7));
  }
  const QStringList texts = TileSlotTexts(lines, slots);
  double ty = 23;
  for (int j = 0; j < texts.size(); ++j) {
    QString text = texts[j];
    p.setPen(j == 0 ? Rgb(104, 128, 150) : j == texts.size() - 1 ? Rgb(116, 155, 115) : Rgb(166, 151, 100));
    const int limit = j >= 4 ? image.width() - 33 : image.width();
    while (!text.isEmpty() && e + 10 + lm.horizontalAdvance(text) > limit) {
      const QString shorter = ShortenWithEllipsis(text);
      if (shorter == text) break;
      text = shorter;
    }
    p.drawText(QPointF(e + 10, ty + lm.ascent()), text);
    ty += std::lround(lm.height());
  }
  return slots;
}

void THomeScreenItem::Click() {
  if (!isEnabled()) return;
  if (Action) {
    Action(Data);
    return;
  }
  // A recent file that is gone does nothing.
  if (!FileName.isEmpty() && QFileInfo(FileName).isFile() && FScreen && FScreen->Opener())
    FScreen->Opener()(FileName);
}

void THomeScreenItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBack);
  if (FHot) {
    p.setPen(Rgb(200, 200, 200));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(Rgb(140, 140, 140));
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
  }
  // A tile that cannot be used yet shows faded.
  p.setOpacity(FAlpha / 255.0 * (isEnabled() ? 1.0 : 0.35));
  p.drawImage(kMargin, kMargin, FPicture);
}

void THomeScreenItem::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Click();
}

void THomeScreenItem::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QWidget::changeEvent(e);
}

void THomeScreenItem::enterEvent(QEnterEvent*) {
  FHot = isEnabled();
  update();
}

void THomeScreenItem::leaveEvent(QEvent*) {
  FHot = false;
  update();
}

// --- Screen

THomeScreen::THomeScreen(QWidget* hostPanel, TOpener opener, std::unique_ptr<IIntervalTimer> timer,
                         std::unique_ptr<IIntervalTimer> windowTimer)
    : QObject(hostPanel),
      FHost(hostPanel),
      FOpener(std::move(opener)),
      FTimer(timer ? std::move(timer) : std::make_unique<TQtIntervalTimer>()),
      FWindowTimer(windowTimer ? std::move(windowTimer) : std::make_unique<TQtIntervalTimer>()) {
  FWindowTimer->SetInterval(5);
  FWindowTimer->OnTimer = [this] { WindowFadeStep(); };
  auto* hostLayout = new QVBoxLayout(FHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  FScroll = new QScrollArea(FHost);
  FScroll->setObjectName(QStringLiteral("HomeScrollBox"));
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->setWidgetResizable(false);
  hostLayout->addWidget(FScroll);
  FContent = new QWidget;
  FContent->setObjectName(QStringLiteral("ContentPanel"));
  FContent->setAutoFillBackground(true);
  QPalette pal = FContent->palette();
  pal.setColor(QPalette::Window, kBack);
  FContent->setPalette(pal);
  FHeader = new QLabel(FContent);
  FHeader->setObjectName(QStringLiteral("HeaderImage"));
  FHeader->setAlignment(Qt::AlignCenter);
  FHeader->setPixmap(QPixmap::fromImage(HomePicture(QStringLiteral("HOMEHEADERJPG"), QSize(265, 122))));
  FFlow = new QWidget(FContent);
  FFlow->setObjectName(QStringLiteral("FlowPanel"));
  FScroll->setWidget(FContent);
  FTimer->SetInterval(5);
  FTimer->OnTimer = [this] { FadeStep(); };
  // The tiles follow the visible width of the scroll box.
  FScroll->viewport()->installEventFilter(this);
  UpdateLayout();
}

THomeScreen::~THomeScreen() {
  FTimer->SetEnabled(false);
  FWindowTimer->SetEnabled(false);
  delete FOverlay;
}

THomeScreenItem* THomeScreen::AddItem(const QString& title, const QString& fileName, const QString& pictureName,
                                      int kind, std::function<void(void*)> action, void* data,
                                      const QStringList& lines, bool animate) {
  auto* item = new THomeScreenItem(FFlow);
  item->FScreen = this;
  item->Title = title;
  item->FileName = fileName;
  item->Kind = kind;
  item->Data = data;
  item->Action = std::move(action);
  item->RenderTile(item->FPicture, pictureName, lines);
  item->FAlpha = animate ? 0 : 255;
  item->setToolTip(fileName.isEmpty() ? item->Title : fileName);
  item->show();
  FItems.push_back(item);
  return item;
}

void THomeScreen::RemoveItems(int kind) {
  FFading.clear();
  for (auto it = FItems.begin(); it != FItems.end();) {
    if ((*it)->Kind == kind) {
      delete *it;
      it = FItems.erase(it);
    } else {
      ++it;
    }
  }
}

void THomeScreen::FadeInItems() {
  FFading.clear();
  for (THomeScreenItem* item : FItems)
    if (item->FAlpha < 255) FFading.emplace_back(item);
  if (FFading.empty()) return;
  FFrame = 20;
  FadeStep();
  FTimer->SetEnabled(FFrame >= 0);
}

void THomeScreen::FadeStep() {
  if (FFrame < 0) {
    FTimer->SetEnabled(false);
    return;
  }
  const int alpha = 255 - (FFrame * 255 / 20);
  for (const QPointer<THomeScreenItem>& item : FFading)
    if (item) {
      item->FAlpha = alpha;
      item->update();
    }
  if (--FFrame < 0) {
    FTimer->SetEnabled(false);
    FFading.clear();
  }
}

bool THomeScreen::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FScroll->viewport() && e->type() == QEvent::Resize) UpdateLayout();
  return QObject::eventFilter(watched, e);
}

void THomeScreen::UpdateLayout() {
  const int width = std::max(THomeScreenItem::kWidth, FScroll->viewport()->width());
  const int perRow = std::max(1, width / THomeScreenItem::kWidth);
  const int used = std::min<int>(perRow, std::max<int>(1, static_cast<int>(FItems.size()))) * THomeScreenItem::kWidth;
  const int left = std::max(0, (width - used) / 2);
  FHeader->setGeometry(0, kTopBand, width, kHeaderH);
  int i = 0;
  for (THomeScreenItem* item : FItems) {
    item->move(left + (i % perRow) * THomeScreenItem::kWidth, (i / perRow) * THomeScreenItem::kHeight);
    ++i;
  }
  const int rows = (static_cast<int>(FItems.size()) + perRow - 1) / perRow;
  FFlow->setGeometry(0, kTopBand + kHeaderH, width, rows * THomeScreenItem::kHeight);
  // The content never shrinks, so removing tiles does not jump the view.
  const int height = std::max(FContent->height(), kTopBand + kHeaderH + rows * THomeScreenItem::kHeight + 50);
  FContent->resize(width, height);
}

namespace {
// Paints the screen's fade frames where the home screen was (or will be).
class TFadeOverlay final : public QWidget {
 public:
  TFadeOverlay(QWidget* parent, const THomeScreen* screen) : QWidget(parent), FScreen(screen) {
    setObjectName(QStringLiteral("HomeFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FScreen->PaintFade(p, rect());
  }

 private:
  const THomeScreen* FScreen;
};
}  // namespace

int THomeScreen::FadeAlpha() const noexcept {
  if (FFadeState == 0 || FWindowFrame < 0) return FFadeState == 2 ? 0 : 255;
  const int k = FWindowFrame * 255 / 20;
  return FFadeState == 2 ? k : 255 - k;
}

void THomeScreen::PaintFade(QPainter& painter, const QRect& rect) const {
  painter.fillRect(rect, kBack);
  if (FSnapshot.isNull()) return;
  painter.setOpacity(FadeAlpha() / 255.0);
  painter.drawImage(rect, FSnapshot);
  painter.setOpacity(1);
}

void THomeScreen::StartWindowFade(int state) {
  QWidget* place = FHost->parentWidget();
  if (!place) return;
  if (!FOverlay) FOverlay = new TFadeOverlay(place, this);
  // The picture as it shows now (a hidden panel renders as it would show).
  FSnapshot = FHost->grab().toImage();
  FFadeState = state;
  FWindowFrame = 20;
  FOverlay->setGeometry(FHost->geometry());
  FOverlay->show();
  FOverlay->raise();
  FOverlay->update();
  FWindowTimer->SetEnabled(true);
}

void THomeScreen::WindowFadeStep() {
  if (--FWindowFrame < 0) {
    FWindowTimer->SetEnabled(false);
    FFadeState = 0;
    FSnapshot = QImage();
    if (FOverlay) FOverlay->hide();
    return;
  }
  if (FOverlay) FOverlay->update();
}

void THomeScreen::HideWithFade() {
  StartWindowFade(2);
  FHost->hide();
}

void THomeScreen::ShowWithFade() {
  FHost->show();
  StartWindowFade(1);
}
