// Printing and its preview. The print processor turns the active child
// window into pages; the previewer shows them inside the main window. Both
// are replaceable: the main window asks its factory for them.
#pragma once

#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/setting_defaults.h"

class QPainter;
class QPrinter;
struct TSettingValues;

// The printer's sheet of a page (device pixels); a page width of 0 means
// there is no printer to preview for.
struct TPreviewSheet {
  int PageWidth = 0, PageHeight = 0;  // the whole sheet
  int OffsetX = 0, OffsetY = 0;       // unprintable left and top edge
  int DpiX = 0;                       // printer pixels per inch across
  QRect Printable;                    // from the printable origin
};

// The drawing options a preview draws with: copies of the settings' route
// and graph records, or built-in values (useSettings off).
struct TPreviewRecords {
  TRouteDrawRecord Route{};
  std::array<int32_t, 8> Graph{};
  bool UseSettings = true;
};

class IPrintProcessor {
 public:
  virtual ~IPrintProcessor() = default;
  // Lays the printout out; the page count (at least 1 when there is anything).
  virtual int PreparePages() = 0;
  // Paints page (from 1) into the rectangle, in device pixels of the painter.
  virtual void PaintPage(QPainter& painter, const QRect& pageRect, int page) = 0;
  // Prints pages first..last (from 1) on the printer.
  virtual void PrintPages(QPrinter& printer, int first, int last);
  // The last PrintPages left a file it could not write whole (the printer's
  // PDF writer keeps failing after that: the host makes a new printer).
  virtual bool LastJobFailed() const { return false; }
  // The sheet of a page in points (empty: the previewer's own size).
  virtual QSizeF PageSizePt(int page) { return {}; }
  // Applies the page's orientation; its sheet (none: the page is painted
  // by PaintPage into the preview's box).
  virtual TPreviewSheet PrepareSheet(int page) { return {}; }
  // Draws the page as the printer would, at scale screen pixels per printer
  // pixel; rect is the printable rectangle on the canvas, the offsets the
  // scaled unprintable edges.
  virtual void DrawPreviewPage(QPainter& canvas, const QRect& rect, int page, double yOff, double xOff, double scale,
                               const TPreviewRecords& records) {}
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

// The preview frame: the current page as a white sheet with a shadow on a
// paint box in a scroll box, at a zoom of "Whole Page", "Page Width" or a
// percentage ("75%"); at 100 % one printer inch is one screen inch.
class TPreviewer : public QScrollArea {
  Q_OBJECT
 public:
  TPreviewer(IPrintProcessor& processor, QWidget* parent = nullptr);

  // The widget the page is painted on; its mouse presses go to OnPageClick.
  QWidget* PaintBox() const noexcept { return FBox; }
  std::function<void(QMouseEvent* e)> OnPageClick;

  virtual void SetActive(bool active);
  bool Active() const noexcept { return FActive; }
  // "Whole Page", "Page Width", or a number before "%" (letters there give
  // 100 %); a text without "%" changes nothing, as does a missing printer.
  virtual void SetZoom(const QString& text);
  virtual QString GetZoom() const { return FZoom; }
  double ZoomPercent() const noexcept { return FZoomPercent; }
  // The zoom is 100 % or more.
  virtual bool ZoomedIn() const;
  // The point (paint box pixels of the shown zoom) that the next update
  // brings to the centre.
  virtual void SetScaledPoint(const QPoint& point);
  QPoint ScaledPoint() const noexcept { return FPoint; }
  // True: the settings' route and graph records; false: built-in values.
  virtual void SetOptionsFromSettings(bool useSettings);
  const TPreviewRecords& Records() const noexcept { return FRecords; }
  // Another page updates the preview; the update wraps it into 1..count.
  virtual void SetPage(int page);
  int Page() const noexcept { return FPage; }
  int PageCount() const noexcept { return FPageCount; }
  virtual void UpdatePreview();
  // The settings the records come from (not owned; none: the defaults).
  void SetSettings(const TSettingValues* settings) noexcept { FSettings = settings; }

  // The sheet used for processors without one: A4 portrait in points.
  static TPreviewSheet DefaultSheet();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Paint();

  IPrintProcessor& FProcessor;
  QWidget* FHolder = nullptr;  // the scroll range: the box with a 10-pixel border
  QWidget* FBox = nullptr;
  bool FActive = false;
  bool FOwnSheet = false;  // the processor gave its sheet
  QString FZoom;
  double FZoomPercent = 100;
  QPoint FPoint;  // 100 % screen pixels
  int FPage = 1;
  int FPageCount = 1;
  int FRange = 0;  // horizontal scroll range
  TPreviewSheet FSheet;
  TPreviewRecords FRecords;
  const TSettingValues* FSettings = nullptr;
};
