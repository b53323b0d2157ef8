// The body of the "Optimization" panel: the glider index box, the soaring
// window links and the contest results as radio buttons under bold group
// titles. It holds no results itself: the main window fills it from the
// flight's result list on the main thread.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The factor that turns metres into points with the handicap: 0.1 / index;
// index 0 reads the box's text, and a text that is no whole number, or 0,
// counts as index 100 (0.001).
double OptScoreFactor(int index, const QString& indexText) noexcept;
// The contest kind the optimisation thread reports by its negative code
// ("FAI Triangle" for -13); empty for other codes.
QString OptResultName(int code);

// A group title that reports its clicks.
class TOptGroupLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 Q_SIGNALS:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

class TOptimizationPanel : public QWidget {
  Q_OBJECT
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 public:
  explicit TOptimizationPanel(QWidget* parent = nullptr);

  // A typed index: true (and kept) when it is a whole number, else the box
  // shows its previous text again.
  bool AcceptIndexText(const QString& text);
  // The glider index shown and taken as if typed.
  void SetIndex(int index);
  QString IndexText() const;
  // The soaring window's links.
  void SetSoaringTexts(const QString& begin, const QString& end);
  void SetCopyEnabled(bool on);
  // The list is built into the hidden page and then shown, so it never
  // flickers. The panel asks for the width of its longest line (up to
  // kMaxListWidth pixels); a line that still does not fit ends in "..." and
  // its tool tip holds all of it.
  static constexpr int kMaxListWidth = 420;
  void BeginResults();
  void AddGroup(int group, const QString& title);
  QRadioButton* AddResult(int group, int index, const QString& text, bool checked);
  void EndResults();
  // The shown list's controls (tests and the group-title click).
  QWidget* ShownList() const;
  QRadioButton* RadioByTag(int tag) const;

  // A result's whole line (its radio button may show it shortened).
  static QString ResultText(const QRadioButton* radio);

  // The panel's width (pixels) that shows the built list whole.
  std::function<void(int widthPx)> OnWidthWanted;
  std::function<void(int tag)> OnResultClick;
  std::function<void(int group)> OnGroupClick;
  std::function<void(int index)> OnIndexAccepted;
  // Copy, Close and a click on a soaring window link.
  std::function<void()> OnCopy;
  std::function<void()> OnClose;
  std::function<void()> OnSoaringClick;

 private:
  QStackedWidget* FPages = nullptr;
  QScrollArea* FScroll = nullptr;
  // Shortens the shown lines to the list's width.
  void FitResultLines();
  QWidget* FBuilding = nullptr;
  QVBoxLayout* FBuildingLayout = nullptr;
  QString FAcceptedIndex;
  QLineEdit* FOptEditIndex = nullptr;
  TOptGroupLabel* FOptLinkSoarBgn = nullptr;
  TOptGroupLabel* FOptLinkSoarEnd = nullptr;
  QPushButton* FBtnOptCopy = nullptr;
  QPushButton* FBtnOptClose = nullptr;
};
