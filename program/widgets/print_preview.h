// Printing and its preview. The print processor turns the active child
// window into pages; the previewer shows them inside the main window. Both
// are replaceable: the main window asks its factory for them.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

class IPrintProcessor {
 public:
  virtual ~IPrintProcessor() = default;
  // Lays the printout out; the page count (at least 1 when there is anything).
  virtual int PreparePages() = 0;
  // Paints page (from 1) into the rectangle, in device pixels of the painter.
  virtual void PaintPage(QPainter& painter, const QRect& pageRect, int page) = 0;
  // Prints pages first..last (from 1) on the printer.
  virtual void PrintPages(QPrinter& printer, int first, int last);
  // The sheet of a page in points (empty: the previewer's own size).
  virtual QSizeF PageSizePt(int page) { return {}; }
};

// A child window printed as one page: its picture, fitted into the page.
class TWidgetPrintProcessor final : public IPrintProcessor {
 public:
  explicit TWidgetPrintProcessor(QWidget* child) : FChild(child) {}
  int PreparePages() override;
  void PaintPage(QPainter& painter, const QRect& pageRect, int page) override;

 private:
  QPointer<QWidget> FChild;
};

// The preview frame: the current page on a paint box in a scroll box, at a
// zoom of "Whole Page", "Page Width" or a percentage ("75%").
class TPreviewer : public QScrollArea {
  Q_OBJECT
 public:
  TPreviewer(IPrintProcessor& processor, QWidget* parent = nullptr);

  // The widget the page is painted on; its mouse presses go to OnPageClick.
  QWidget* PaintBox() const noexcept { return FBox; }
  std::function<void(QMouseEvent* e)> OnPageClick;

  virtual void SetActive(bool active);
  bool Active() const noexcept { return FActive; }
  // An unknown text leaves the zoom as it was.
  virtual void SetZoom(const QString& text);
  virtual QString GetZoom() const { return FZoom; }
  // Shown larger than the whole page.
  virtual bool ZoomedIn() const;
  // The point (page pixels of the shown zoom, scroll included) that the next
  // zoom keeps in view.
  virtual void SetScaledPoint(const QPoint& point) { FScaledPoint = point; }
  QPoint ScaledPoint() const noexcept { return FScaledPoint; }
  virtual void SetOptionsFromSettings(bool) {}
  // Clamped to 1..page count.
  virtual void SetPage(int page);
  int Page() const noexcept { return FPage; }
  int PageCount() const noexcept { return FPageCount; }
  virtual void UpdatePreview();

  // The page size in points at 100% (A4 portrait by default).
  QSizeF PageSizePt = QSizeF(595, 842);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  double Scale() const;

  IPrintProcessor& FProcessor;
  QWidget* FBox = nullptr;
  bool FActive = false;
  QString FZoom;
  QPoint FScaledPoint;
  int FPage = 1;
  int FPageCount = 1;
};
