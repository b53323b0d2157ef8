/*
 * Asks where the waypoints and tasks of an opened file should go and keeps the answer as an action
 * code plus a "do this every time" flag. The constructor fills the combo box with one item per
 * possible target, each carrying its code as item data. The enabling of the repeat box follows the
 * current code. OkBtnClick reads both values, which the caller then gets through Action and
 * Repeat.
 */
#include "mapviews/wp_task_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "core/url_container.h"
#include "mapviews/wp_task_win.h"

TWpTaskDialog::TWpTaskDialog(QWidget* owner, TWpTaskWin* active, const QList<TWpTaskWin*>& windows,
                             const QString& fileName)
    : QDialog(owner) {
  setWindowTitle(tr("Open Waypoints and Tasks"));
  setObjectName(QStringLiteral("WpTaskDialog"));
  auto* top = new QVBoxLayout(this);
  FLabel1 = new QLabel(tr("What do you want to do with %1?").arg(fileName), this);
  FLabel1->setObjectName(QStringLiteral("Label1"));
  top->addWidget(FLabel1);
  FComboBox1 = new QComboBox(this);
  FComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  FComboBox1->addItem(tr("Open %1 in new window").arg(fileName), 1);
  FComboBox1->addItem(tr("Add %1 to My Waypoints & Tasks").arg(fileName), 2);
  FComboBox1->addItem(tr("Overwrite My Waypoints & Tasks"), -1);
  if (active) FComboBox1->addItem(tr("Add %1 to active window (%2)").arg(fileName, active->windowTitle()), 3);
  // The code uses the window's index in the windows list, not its place in the combo box. Because
  // skipped windows keep their indexes, the codes can have gaps.
  for (qsizetype i = 0; i < windows.size(); ++i) {
    TWpTaskWin* w = windows[i];
    // The active window already has its own item, and the main and competition windows are not
    // offered as targets.
    if (w == active || w->IsMainFile() || w->IsCompetitionFile()) continue;
    FComboBox1->addItem(tr("Add %1 to %2").arg(fileName, w->windowTitle()), static_cast<int>(i) + 4);
  }
  top->addWidget(FComboBox1);
  FCheckRepeat = new QCheckBox(tr("Do this every time you open waypoints && tasks file"), this);
  FCheckRepeat->setObjectName(QStringLiteral("CheckRepeat"));
  top->addWidget(FCheckRepeat);
  FLabelMore = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("Tell me more")), this);
  FLabelMore->setObjectName(QStringLiteral("LabelMore"));
  top->addWidget(FLabelMore);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TWpTaskDialog::OkBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FLabelMore, &QLabel::linkActivated, this, [this] { LabelMoreClick(); });
  // Only new window, add to My Waypoints & Tasks and add to active window can be repeated.
  // Overwrite and named windows disable the box.
  connect(FComboBox1, &QComboBox::currentIndexChanged, this, [this] {
    const int code = FComboBox1->currentData().toInt();
    FCheckRepeat->setEnabled(code >= 1 && code <= 3);
  });
  // Item 0 has code 1, which allows repeating, so the box's initial enabled state already fits the
  // first item.
  FComboBox1->setCurrentIndex(0);
  FCheckRepeat->setChecked(FRepeat);
}

QList<int> TWpTaskDialog::Codes() const {
  QList<int> codes;
  for (int i = 0; i < FComboBox1->count(); ++i) codes << FComboBox1->itemData(i).toInt();
  return codes;
}

void TWpTaskDialog::OkBtnClick() {
  // A ticked but disabled box does not count, so a repeat is never stored for overwrite or a named
  // window.
  FRepeat = FCheckRepeat->isEnabled() && FCheckRepeat->isChecked();
  FAction = FComboBox1->currentData().toInt();
  accept();
}

void TWpTaskDialog::LabelMoreClick() {
  const QUrl url(TUrlContainer().GetValue(QStringLiteral("WAYPOINT_MANAGEMENT_REDIRECT")));
  // Only a web page leaves the program.
  if (url.scheme() != u"http" && url.scheme() != u"https") return;
  // A set OpenUrl replaces the desktop's handler for the page.
  if (OpenUrl)
    OpenUrl(url);
  else
    QDesktopServices::openUrl(url);
}
