/*
 * Lets the user choose which waypoints and tasks of a container go into a file. Each of the two
 * groups has a computer-side list and a file-side list, and the arrow buttons move entries between
 * them, setting or clearing each item's selection flag at once. The lists are vectors of container
 * indices (FWpSrc, FWpDest, FRteSrc, FRteDest) that FillGrids redraws in order, so a grid row
 * number is a position in its vector. Moving a task to the file pulls the waypoints with a
 * positive SelTaskUseCount along, and moving such a waypoint back sends the file-side tasks that
 * contain it back too. For the format code wfkNdb an extra panel edits the home, UTC offset,
 * magnetic variation and description, stored only on OK.
 */
#include "mapviews/save_wp_rte_dialog.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "core/file_types.h"
#include "planning/planning_settings.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {
// The UTC offset moves in half-hour steps and stays within 14 hours either way.
constexpr int kUtcStep = 1800, kUtcLimit = 50400;  // s
constexpr double kMagLimit = 60;                  // degrees
// The description is shown in lines of this many characters, and the line breaks are removed again
// on OK.
constexpr int kDescLine = 16;

QListWidget* Grid(QWidget* parent, const char* name) {
  auto* g = new QListWidget(parent);
  g->setObjectName(QLatin1String(name));
  // Take relies on the selection being one block of rows, which this mode ensures.
  g->setSelectionMode(QAbstractItemView::ContiguousSelection);
  return g;
}
}  // namespace

// The result is hours padded to two places and minutes with a leading zero. For example, 5400
// gives " 1:30" and -1800 gives "-0:30".
QString TSaveWpRteDialog::UtcText(int seconds) {
  // The sign stays visible for offsets between an hour before and 0.
  const int a = std::abs(seconds);
  // The hours are built from the absolute value, so without the explicit sign -1800 would read as
  // "0:30".
  const QString hours = (seconds < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 3600);
  return QStringLiteral("%1:%2").arg(hours, 2).arg(a % 3600 / 60, 2, 10, QLatin1Char('0'));
}

TSaveWpRteDialog::TSaveWpRteDialog(TWpContainer& wps, int formatCode, QWidget* parent)
    : QDialog(parent), FWps(wps), FRtes(wps.RteContainer()) {
  setWindowTitle(tr("Save"));
  setObjectName(QStringLiteral("SaveWpRteDialog"));
  auto* top = new QVBoxLayout(this);
  // Builds one group with a source list at left, a file list at right and four buttons between
  // them. ">" and "<" move the selection, and ">>" and "<<" move every entry. The event filter on
  // both lists drives GridEnter and the sort menu.
  const auto pair = [this](QGroupBox* group, QListWidget*& src, QListWidget*& dest, QLabel*& srcLabel,
                           QLabel*& destLabel, const char* srcName, const char* destName,
                           const std::function<void(bool)>& toFile, const std::function<void(bool)>& back) {
    auto* grid = new QGridLayout(group);
    src = Grid(group, srcName);
    dest = Grid(group, destName);
    srcLabel = new QLabel(group);
    destLabel = new QLabel(group);
    grid->addWidget(srcLabel, 0, 0);
    grid->addWidget(destLabel, 0, 2);
    grid->addWidget(src, 1, 0);
    grid->addWidget(dest, 1, 2);
    auto* buttons = new QVBoxLayout;
    const auto button = [group, buttons](const QString& text, const std::function<void()>& action) {
      auto* b = new QToolButton(group);
      b->setText(text);
      QObject::connect(b, &QToolButton::clicked, group, action);
      buttons->addWidget(b);
    };
    buttons->addStretch();
    button(QStringLiteral(">"), [toFile] { toFile(false); });
    button(QStringLiteral(">>"), [toFile] { toFile(true); });
    button(QStringLiteral("<"), [back] { back(false); });
    button(QStringLiteral("<<"), [back] { back(true); });
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1);
    src->installEventFilter(this);
    dest->installEventFilter(this);
  };
  auto* wpGroup = new QGroupBox(tr("Waypoint"), this);
  pair(wpGroup, FWpSrcList, FWpDestList, FSrcWpLabel, FDestWpLabel, "WpSrc", "WpDest", [this](bool all) { WpToFile(all); },
       [this](bool all) { WpToComputer(all); });
  FSrcWpLabel->setObjectName(QStringLiteral("SrcWpLabel"));
  FDestWpLabel->setObjectName(QStringLiteral("DestWpLabel"));
  top->addWidget(wpGroup);
  FTaskGroup = new QGroupBox(tr("Task"), this);
  FTaskGroup->setObjectName(QStringLiteral("TaskGroup"));
  pair(FTaskGroup, FRteSrcList, FRteDestList, FSrcRteLabel, FDestRteLabel, "RteSrc", "RteDest",
       [this](bool all) { RteToFile(all); }, [this](bool all) { RteToComputer(all); });
  FSrcRteLabel->setObjectName(QStringLiteral("SrcRteLabel"));
  FDestRteLabel->setObjectName(QStringLiteral("DestRteLabel"));
  top->addWidget(FTaskGroup);
  // The task group shows only when there is a task container and the file format takes at least
  // one task.
  FTaskGroup->setVisible(FRtes && FWps.FileFormat.MaxTasks > 0);

  FIlecPanel = new QWidget(this);

  FIlecPanel->setObjectName(QStringLiteral("IlecPanel"));
  auto* ilec = new QFormLayout(FIlecPanel);
  FIlecHome = new QComboBox(FIlecPanel);
  FIlecHome->setObjectName(QStringLiteral("IlecHome"));
  FIlecHome->setEditable(true);
  FIlecHome->setInsertPolicy(QComboBox::NoInsert);
  FIlecHome->lineEdit()->installEventFilter(this);
  ilec->addRow(tr("&Home waypoint:"), FIlecHome);
  const auto spinRow = [this, ilec](QLineEdit*& edit, const QString& caption, const std::function<void(int)>& step) {
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(FIlecPanel);
    edit->setReadOnly(true);
    auto* up = new QToolButton(FIlecPanel);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(FIlecPanel);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, [step] { step(1); });
    connect(down, &QToolButton::clicked, this, [step] { step(-1); });
    row->addWidget(edit);
    row->addWidget(up);
    row->addWidget(down);
    ilec->addRow(caption, row);
  };
  spinRow(FUTCEdit, tr("&UTC Offset [h]:"), [this](int d) { UtcStep(d); });
  spinRow(FMagEdit, tr("&Magnetic Variation:"), [this](int d) { MagStep(d); });
  FUTCEdit->setObjectName(QStringLiteral("UTCEdit"));
  FMagEdit->setObjectName(QStringLiteral("MagEdit"));
  FIlecDesc = new QPlainTextEdit(FIlecPanel);
  FIlecDesc->setObjectName(QStringLiteral("IlecDesc"));
  ilec->addRow(tr("&Description:"), FIlecDesc);
  top->addWidget(FIlecPanel);
  // The panel's fields are filled from the file options only for this format. Otherwise the edits
  // show FUtc and FMag as they already stand.
  const bool isIlec = formatCode == wfkNdb;
  FIlecPanel->setVisible(isIlec);
  if (isIlec) {
    for (int i = 0; i < FWps.Count(); ++i) FIlecHome->addItem(FWps.GetWp(i)->Name);
    // When the home's name is not among the items, findText gives -1 and the combo has no current
    // item.
    FIlecHome->setCurrentIndex(FWps.Home() ? FIlecHome->findText(FWps.Home()->Name, Qt::MatchExactly) : -1);
    const TWpFileOptions& o = WpFileOptions();
    QStringList lines;
    // Splits the stored description into lines of kDescLine characters. For example, 40 characters
    // become lines of 16, 16 and 8.
    for (qsizetype i = 0; i < o.IlecDesc.size(); i += kDescLine) lines << o.IlecDesc.mid(i, kDescLine);
    FIlecDesc->setPlainText(lines.join(QLatin1Char('\n')));
    // Stored values out of range are clamped, so the step buttons start from a value they can
    // reach.
    FUtc = std::clamp(o.IlecUtc, -kUtcLimit, kUtcLimit);
    FMag = std::clamp(o.IlecMag, -kMagLimit, kMagLimit);
  }
  FUTCEdit->setText(UtcText(FUtc));
  FMagEdit->setText(QString::asprintf("%4.1f", FMag));

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* settings = box->addButton(tr("&Settings ..."), QDialogButtonBox::ActionRole);
  top->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TSaveWpRteDialog::OkBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(settings, &QPushButton::clicked, this, &TSaveWpRteDialog::SetBtnClick);

  // Items already flagged as selected start on the file side, and all others start on the computer
  // side, each list in container order.
  for (int i = 0; FRtes && i < FRtes->Count(); ++i) (FRtes->GetRte(i)->Selected() ? FRteDest : FRteSrc).push_back(i);
  for (int i = 0; i < FWps.Count(); ++i) (FWps.GetWp(i)->Selected ? FWpDest : FWpSrc).push_back(i);
  FillGrids();
  if (FWpSrcList->count() > 0) FWpSrcList->setCurrentRow(0);
  UpdateLabels();
}

// The computer side shows the plain name. The file side shows the name as it will be written and
// marks waypoints that a selected task uses.
QString TSaveWpRteDialog::WpCell(int index, bool fileSide) const {
  const TWp* wp = FWps.GetWp(index);
  if (!wp) return {};
  if (!fileSide) return wp->Name;
  QString text = GetWpFileName(*wp);
  if (wp->SelTaskUseCount > 0) text += QStringLiteral(" (") + tr("used in task") + QLatin1Char(')');
  return text;
}

// The task is described by its name, or else by its type and distance text. Only the inner points
// are listed, so a five-point task lists points 1 to 3.
QString TSaveWpRteDialog::RteCell(int index) const {
  const TRte* rte = FRtes ? FRtes->GetRte(index) : nullptr;
  if (!rte) return {};
  const QString description =
      !rte->Name.isEmpty() ? rte->Name : QString(rte->TypeText + QLatin1Char(' ') + rte->DistanceText).trimmed();
  QStringList points;
  for (int i = 1; i + 1 < rte->Count(); ++i)
    if (const TWp* wp = rte->GetPts(i)) points << wp->Name;
  return description + QStringLiteral(", ") + points.join(QStringLiteral(", "));
}

// Each grid is rebuilt from its index vector, so row i always shows entry i of that vector.
void TSaveWpRteDialog::FillGrids() {
  const auto fill = [](QListWidget* grid, const std::vector<int>& rows, const std::function<QString(int)>& text) {
    grid->clear();
    for (const int i : rows) grid->addItem(text(i));
  };
  fill(FWpSrcList, FWpSrc, [this](int i) { return WpCell(i, false); });
  fill(FWpDestList, FWpDest, [this](int i) { return WpCell(i, true); });
  fill(FRteSrcList, FRteSrc, [this](int i) { return RteCell(i); });
  fill(FRteDestList, FRteDest, [this](int i) { return RteCell(i); });
}

void TSaveWpRteDialog::UpdateLabels() {
  const TFileFormat& f = FWps.FileFormat;
  FSrcWpLabel->setText(tr("Computer") + QLatin1Char(':'));
  FSrcRteLabel->setText(tr("Computer") + QLatin1Char(':'));
  // The count is widened to 64 bits before comparing it with the signed limit. For example, 250
  // waypoints with a limit of 200 read "File: 250 waypoints, max is 200" in red.
  const auto dest = [this](QLabel* label, size_t count, int32_t max, const QString& what) {
    QString text = tr("File") + QStringLiteral(": ") + QString::number(count) + QLatin1Char(' ') + what;
    const bool over = static_cast<int64_t>(count) > max;
    if (over) text += QStringLiteral(", ") + tr("max is") + QLatin1Char(' ') + QString::number(max);
    label->setText(text);
    label->setStyleSheet(over ? QStringLiteral("color: red") : QString());
  };
  dest(FDestWpLabel, FWpDest.size(), f.MaxWaypoints, tr("waypoints"));
  dest(FDestRteLabel, FRteDest.size(), f.MaxTasks, tr("tasks"));
}

// Removes from the vector the block spanning the first to the last selected row, or all entries,
// and returns the removed indices in order. The row above the block is stored as "nextRow" on the
// grid, so the caller can set the current row there after the redraw. It is -1 when the block
// started at the top.
std::vector<int> TSaveWpRteDialog::Take(QListWidget* grid, std::vector<int>& from, bool all) {
  std::vector<int> taken;
  if (from.empty()) return taken;
  int first = 0, last = static_cast<int>(from.size()) - 1;
  if (!all) {
    const QList<QListWidgetItem*> chosen = grid->selectedItems();
    if (chosen.isEmpty()) return taken;
    first = INT_MAX;
    last = -1;
    for (QListWidgetItem* item : chosen) {
      first = std::min(first, grid->row(item));
      last = std::max(last, grid->row(item));
    }
  }
  // Grid rows match vector positions because FillGrids draws the vectors in order, so row numbers
  // index the vector directly.
  taken.assign(from.begin() + first, from.begin() + last + 1);
  from.erase(from.begin() + first, from.begin() + last + 1);
  grid->setProperty("nextRow", first - 1);
  return taken;
}

// Moved waypoints are flagged as selected at once and appended to the end of the file list. That
// list's last row becomes current.
void TSaveWpRteDialog::WpToFile(bool all) {
  const std::vector<int> moved = Take(FWpSrcList, FWpSrc, all);
  if (moved.empty()) return;
  for (const int i : moved) {
    FWps.GetWp(i)->Selected = true;
    FWpDest.push_back(i);
  }
  // The stored row is read before FillGrids clears the grid.
  const int above = FWpSrcList->property("nextRow").toInt();
  FillGrids();
  FWpDestList->setCurrentRow(FWpDestList->count() - 1);
  if (above >= 0) FWpSrcList->setCurrentRow(above);
  UpdateLabels();
}

void TSaveWpRteDialog::WpToComputer(bool all) {
  const std::vector<int> moved = Take(FWpDestList, FWpDest, all);
  if (moved.empty()) return;
  for (const int i : moved) {
    TWp* wp = FWps.GetWp(i);
    wp->Selected = false;
    // A file-side task needs its points: it goes back too.
    if (wp->SelTaskUseCount > 0 && FRtes) {
      // Every file-side task that contains this waypoint is deselected and returned to the
      // computer list. The erase returns the next position, so the scan goes on without skipping
      // an entry.
      for (auto it = FRteDest.begin(); it != FRteDest.end();) {
        TRte* rte = FRtes->GetRte(*it);
        bool uses = false;
        for (int p = 0; p < rte->Count(); ++p) uses |= rte->GetPts(p) == wp;
        if (uses) {
          rte->SetSelected(false);
          FRteSrc.push_back(*it);
          it = FRteDest.erase(it);
        } else {
          ++it;
        }
      }
    }
    FWpSrc.push_back(i);
  }
  const int above = FWpDestList->property("nextRow").toInt();
  FillGrids();
  FWpSrcList->setCurrentRow(FWpSrcList->count() - 1);
  if (above >= 0) FWpDestList->setCurrentRow(above);
  UpdateLabels();
}

// Moving a task back to the computer leaves its waypoints on the file side. Only this direction
// carries waypoints along.
void TSaveWpRteDialog::RteToFile(bool all) {
  const std::vector<int> moved = Take(FRteSrcList, FRteSrc, all);
  if (moved.empty() || !FRtes) return;
  for (const int i : moved) {
    FRtes->GetRte(i)->SetSelected(true);
    FRteDest.push_back(i);
  }
  // The waypoints the file's tasks use go with them.
  for (auto it = FWpSrc.begin(); it != FWpSrc.end();) {
    TWp* wp = FWps.GetWp(*it);
    if (wp->SelTaskUseCount > 0) {
      wp->Selected = true;
      FWpDest.push_back(*it);
      it = FWpSrc.erase(it);
    } else {
      ++it;
    }
  }
  const int above = FRteSrcList->property("nextRow").toInt();
  FillGrids();
  FRteDestList->setCurrentRow(FRteDestList->count() - 1);
  if (above >= 0) FRteSrcList->setCurrentRow(above);
  UpdateLabels();
}

void TSaveWpRteDialog::RteToComputer(bool all) {
  const std::vector<int> moved = Take(FRteDestList, FRteDest, all);
  if (moved.empty() || !FRtes) return;
  for (const int i : moved) {
    FRtes->GetRte(i)->SetSelected(false);
    FRteSrc.push_back(i);
  }
  const int above = FRteDestList->property("nextRow").toInt();
  FillGrids();
  FRteSrcList->setCurrentRow(FRteSrcList->count() - 1);
  if (above >= 0) FRteDestList->setCurrentRow(above);
  UpdateLabels();
}

// Clears the selection in the other three grids, so only the focused grid shows a selection. An
// empty selection is replaced by the first row.
void TSaveWpRteDialog::GridEnter(QListWidget* grid) {
  for (QListWidget* g : std::initializer_list<QListWidget*>{FWpSrcList, FWpDestList, FRteSrcList, FRteDestList})
    if (g != grid) g->clearSelection();
  if (grid->selectedItems().isEmpty() && grid->count() > 0) grid->setCurrentRow(0);
  UpdateLabels();
}

// Sorting reorders the container, so the stored indices no longer point at the same waypoints.
// Both waypoint lists are therefore rebuilt from the selection flags.
void TSaveWpRteDialog::SortItemClick(int kind) {
  FWps.ToggleSort(kind);
  FWpSrc.clear();
  FWpDest.clear();
  for (int i = 0; i < FWps.Count(); ++i) (FWps.GetWp(i)->Selected ? FWpDest : FWpSrc).push_back(i);
  FillGrids();
}

// The settings can change the limits, so the count labels are redrawn afterwards.
void TSaveWpRteDialog::SetBtnClick() {
  TWpSettings settings(FWps, this);
  settings.exec();
  UpdateLabels();
}

// Type-ahead for the home combo. The prefix is the text left of the caret, with one character
// removed for Backspace or the typed text added. The first item that starts with the prefix,
// ignoring case, is taken. For example, with "ALPHA" before "ALBANY", typing "al" shows "ALPHA"
// with "PHA" selected, and then "b" gives "ALB" and "ALBANY".
void TSaveWpRteDialog::IlecHomeKey(int key, const QString& text) {
  QLineEdit* edit = FIlecHome->lineEdit();
  int caret = edit->cursorPosition();
  QString prefix = edit->text().left(caret);
  if (key == Qt::Key_Backspace) {
    if (caret > 0) {
      prefix.chop(1);
      --caret;
    }
  } else if (!text.isEmpty() && text.front().unicode() > 13) {
    prefix += text;
    ++caret;
  }
  prefix = prefix.toUpper();
  for (int i = 0; i < FIlecHome->count(); ++i) {
    const QString item = FIlecHome->itemText(i);
    if (item.toUpper().startsWith(prefix)) {
      FIlecHome->setCurrentIndex(i);
      edit->setText(item);
      // The caret after the prefix, the rest selected.
      edit->setCursorPosition(static_cast<int>(item.size()));
      edit->cursorBackward(true, static_cast<int>(item.size() - prefix.size()));
      return;
    }
  }
  // When no item matches, the text is left as it was and a beep sounds, through the Beep hook when
  // it is set.
  if (Beep)
    Beep();
  else
    QApplication::beep();
}

// The result is clamped. For example, 49000 plus one step gives 50400, shown as "14:00".
void TSaveWpRteDialog::UtcStep(int direction) {
  FUtc = std::clamp(FUtc + direction * kUtcStep, -kUtcLimit, kUtcLimit);
  FUTCEdit->setText(UtcText(FUtc));
}

void TSaveWpRteDialog::MagStep(int direction) {
  // Rounds to tenths after each step so that repeated 0.1 steps do not pile up binary error. The
  // result stays within 60 degrees either way.
  FMag = std::clamp(std::round((FMag + direction * 0.1) * 10) / 10, -kMagLimit, kMagLimit);
  FMagEdit->setText(QString::asprintf("%4.1f", FMag));
}

// Only the panel's fields wait for OK. The selection flags were already changed by each move, so
// Cancel does not undo them.
void TSaveWpRteDialog::OkBtnClick() {
  if (FIlecPanel->isVisibleTo(this)) {
    // A name that matches no waypoint leaves no home.
    TWp* home = FWps.FindByName(FIlecHome->currentText());
    FWps.SetHome(home);
    if (!home) PlanningSettings().WpHomeName.clear();
    TWpFileOptions& o = WpFileOptions();
    // The line breaks from the 16-character display are dropped, so the description is stored as
    // one string.
    o.IlecDesc = FIlecDesc->toPlainText().remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    o.IlecUtc = FUtc;
    o.IlecMag = FMag;
    NotifyWpFileOptionsChanged();
  }
  accept();
}

bool TSaveWpRteDialog::eventFilter(QObject* watched, QEvent* e) {
  if (FIlecHome && watched == FIlecHome->lineEdit() && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // These keys go to IlecHomeKey and are consumed, so the line edit never inserts text itself.
    // Return, Enter, Tab, Backtab and keys without text, such as arrows or Delete, keep their
    // normal behaviour.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Tab &&
        key->key() != Qt::Key_Backtab && (key->key() == Qt::Key_Backspace || !key->text().isEmpty())) {
      IlecHomeKey(key->key(), key->text());
      return true;
    }
  }
  auto* grid = qobject_cast<QListWidget*>(watched);
  if (grid && e->type() == QEvent::FocusIn) GridEnter(grid);
  if (grid && (grid == FWpSrcList || grid == FWpDestList) && e->type() == QEvent::ContextMenu) {
    QMenu menu;
    // Each entry pairs a caption with the sort kind that is passed to ToggleSort.
    const std::pair<QString, int> items[] = {{tr("by &Name"), 0},      {tr("by &Latitude"), 1}, {tr("by L&ongitude"), 2},
                                             {tr("by &Elevation"), 7}, {tr("by &Style"), 6},    {tr("by &Distance"), 5},
                                             {tr("by &Bearing"), 8},   {tr("by &Code"), 4},     {tr("by Countr&y"), 3}};
    for (const auto& [text, kind] : items)
      connect(menu.addAction(text), &QAction::triggered, this, [this, k = kind] { SortItemClick(k); });
    menu.exec(static_cast<QContextMenuEvent*>(e)->globalPos());
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

TWpSettings::TWpSettings(TWpContainer& wps, QWidget* parent) : QDialog(parent), FWps(wps) {
  setWindowTitle(tr("Settings"));
  auto* form = new QFormLayout(this);
  // Stored negative limits are shown as 0.
  const auto spin = [this, form](QSpinBox*& s, const QString& caption, int value) {
    s = new QSpinBox(this);
    // A negative limit would reach the writer.
    s->setRange(0, INT_MAX);
    s->setValue(std::max(value, 0));
    form->addRow(caption, s);
  };
  const TFileFormat& f = wps.FileFormat;
  spin(FMaxWpSpin, tr("Maximum number of waypoints"), f.MaxWaypoints);
  spin(FMaxRteSpin, tr("Maximum number of routes"), f.MaxTasks);
  spin(FMaxNameSpin, tr("Name maximum characters"), f.MaxNameLength);
  FMaxWpSpin->setObjectName(QStringLiteral("MaxWpSpin"));
  FMaxRteSpin->setObjectName(QStringLiteral("MaxRteSpin"));
  FMaxNameSpin->setObjectName(QStringLiteral("MaxNameSpin"));
  FUpperOnlyCheck = new QCheckBox(tr("Waypoint name only in uppercase"), this);
  FUpperOnlyCheck->setObjectName(QStringLiteral("UpperOnlyCheck"));
  FUpperOnlyCheck->setChecked(f.UpperCaseOnly);
  form->addRow(FUpperOnlyCheck);
  FSaveCodeCheck = new QCheckBox(tr("Use code as waypoint name"), this);
  FSaveCodeCheck->setObjectName(QStringLiteral("SaveCodeCheck"));
  FSaveCodeCheck->setChecked(f.UseCodeAsName);
  form->addRow(FSaveCodeCheck);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(box);
  connect(box, &QDialogButtonBox::accepted, this, &TWpSettings::OkBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// All five settings are written back to the container's format only here, and Cancel leaves the
// format untouched.
void TWpSettings::OkBtnClick() {
  TFileFormat& f = FWps.FileFormat;
  f.MaxWaypoints = FMaxWpSpin->value();
  f.MaxTasks = FMaxRteSpin->value();
  f.MaxNameLength = FMaxNameSpin->value();
  f.UpperCaseOnly = FUpperOnlyCheck->isChecked();
  f.UseCodeAsName = FSaveCodeCheck->isChecked();
  accept();
}

TSaveWpRteService::~TSaveWpRteService() {
  // The registration is cleared only if it still points at this object, so another object's
  // registration is left alone.
  if (CurrentSaveWpRteDialog() == this) SetSaveWpRteDialog(nullptr);
}

// Runs the dialog modally. The result is true only for OK, yet moves made before a cancel have
// already changed the selection flags.
bool TSaveWpRteService::Choose(TWpContainer& wps, int formatCode) {
  TSaveWpRteDialog dialog(wps, formatCode, FParent);
  return dialog.exec() == QDialog::Accepted;
}
