/*
 * Builds the upload dialog from a file row, a fixed-width panel filled at run time from layout
 * lines, and Upload/Cancel buttons, then starts or stops the exchange that sends the file. The
 * constructor calls BuildControls. BuildControls splits each line at its first "=" into kind and
 * value, lets MakeInput create the widget, tags it with its field name and stacks it below the
 * previous one; combo items come from ParseLayoutItems. Upload hands the filled panel and the
 * returned controls to a TExchange owned by the dialog, and Cancel stops it and rejects.
 */
#include "services/upload_flight_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "binding/exchange.h"
#include "services/exchange.h"
#include "widgets/checked_combo_box.h"
#include "widgets/control_helpers.h"

namespace {

constexpr int kPanelWidth = 380;
constexpr int kGap = 3;

}  // namespace

TLayoutItems ParseLayoutItems(const QString& itemsText) {
  TLayoutItems result;
  // Without this return, splitting an empty text would yield one empty item.
  if (itemsText.isEmpty()) return result;
  for (QString item : itemsText.split(QLatin1Char('|'))) {
    // Quotes are stripped before the "~" test, so "~\"a\"" keeps its quotes while "\"~a\"" becomes
    // a selected a.
    if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
      item = item.mid(1, item.size() - 2);
    if (item.startsWith(QLatin1Char('~'))) {
      // The index is the item's position among all items, so "x|~y|z" gives items x, y, z and
      // Selected [1].
      result.Selected.push_back(static_cast<int>(result.Items.size()));
      // Keeps at most 255 characters after the tilde.
      item = item.mid(1, 255);
    }
    result.Items.append(item);
  }
  return result;
}

TUploadFlightDialog::TUploadFlightDialog(QWidget* owner, std::shared_ptr<TCExControls> controls,
                                         const TUploadLayout* layout, int target, const QStringList& files,
                                         const QString& title)
    : QDialog(owner), FTarget(target), FControls(std::move(controls)), FFiles(files) {
  setObjectName(QStringLiteral("UploadFlightDialog"));
  // A given title is itself looked up as a translation key.
  setWindowTitle(title.isEmpty() ? tr("Upload to Volantis Cloud") : tr(title.toUtf8().constData()));

  auto* group = new QGroupBox(this);
  auto* groupLayout = new QVBoxLayout(group);
  auto* fileRow = new QHBoxLayout;
  auto* labelFile = new QLabel(tr("Files to upload"), group);
  labelFile->setObjectName(QStringLiteral("LabelFile"));
  FLabelAsset = new QLabel(group);
  FLabelAsset->setObjectName(QStringLiteral("LabelAsset"));
  QFont bold = FLabelAsset->font();
  bold.setBold(true);
  FLabelAsset->setFont(bold);
  QStringList names;
  for (const QString& file : FFiles) names.append(QFileInfo(file).fileName());
  const QString asset = names.isEmpty() ? tr("No file selected") : names.join(QLatin1Char(','));
  // The joined names are cut with an ellipsis to 280 pixels, the panel width less 100; the tooltip
  // keeps the full list.
  FLabelAsset->setText(QFontMetrics(bold).elidedText(asset, Qt::ElideRight, kPanelWidth - 100));
  FLabelAsset->setToolTip(asset);
  fileRow->addWidget(labelFile);
  fileRow->addWidget(FLabelAsset, 1);
  groupLayout->addLayout(fileRow);
  FPanelControls = new QWidget(group);
  FPanelControls->setObjectName(QStringLiteral("PanelControls"));
  // The height stays 0 until BuildControls sets it, so with no layout the panel takes no room.
  FPanelControls->setFixedSize(kPanelWidth, 0);
  groupLayout->addWidget(FPanelControls);

  auto* bottom = new QHBoxLayout;
  FImageProgress = new QLabel(this);
  FImageProgress->setObjectName(QStringLiteral("ImageProgress"));
  FImageProgress->setFixedSize(24, 24);
  FButtonUpload = new QPushButton(tr("Upload"), this);
  FButtonUpload->setObjectName(QStringLiteral("ButtonUpload"));
  FButtonUpload->setDefault(true);
  FButtonCancel = new QPushButton(tr("Cancel"), this);
  FButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  bottom->addWidget(FImageProgress);
  bottom->addStretch(1);
  bottom->addWidget(FButtonUpload);
  bottom->addWidget(FButtonCancel);

  auto* main = new QVBoxLayout(this);
  main->addWidget(group);
  main->addLayout(bottom);
  // A fixed border: the form's height follows the built controls.
  main->setSizeConstraint(QLayout::SetFixedSize);

  connect(FButtonUpload, &QPushButton::clicked, this, &TUploadFlightDialog::ButtonUploadClick);
  connect(FButtonCancel, &QPushButton::clicked, this, &TUploadFlightDialog::ButtonCancelClick);

  if (layout) BuildControls(*layout);
}

TUploadFlightDialog::~TUploadFlightDialog() = default;

QWidget* TUploadFlightDialog::MakeInput(const QString& kind, const QString& value) {
  QWidget* panel = FPanelControls;
  if (kind == QLatin1String("Label")) {
    auto* label = new QLabel(value, panel);
    label->setWordWrap(true);
    const QFontMetrics metrics(label->font());
    // The wrapped label's height is estimated, not measured. Text 900 pixels wide gives 900 / 380
    // + 1 = 3 lines, and one more line when it holds a blank line.
    const int lines = metrics.horizontalAdvance(value) / kPanelWidth + 1 +
                      (value.contains(QLatin1String("\n\n")) || value.contains(QLatin1String("\r\n\r\n")) ? 1 : 0);
    label->resize(kPanelWidth, metrics.height() * lines);
    return label;
  }
  if (kind == QLatin1String("Edit") || kind == QLatin1String("MaskEdit")) {
    auto* edit = new QLineEdit(value, panel);
    if (kind == QLatin1String("MaskEdit")) {
      edit->setEchoMode(QLineEdit::Password);
      edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    }
    return edit;
  }
  if (kind == QLatin1String("Checkbox")) return new QCheckBox(value, panel);
  if (kind == QLatin1String("Combobox") || kind == QLatin1String("CustomCombobox")) {
    auto* combo = new QComboBox(panel);
    combo->setEditable(kind == QLatin1String("CustomCombobox"));
    const TLayoutItems items = ParseLayoutItems(value);
    combo->addItems(items.Items);
    // A plain combo selects only the first marked item; with none marked it shows no selection.
    combo->setCurrentIndex(items.Selected.empty() ? -1 : items.Selected.front());
    return combo;
  }
  if (kind == QLatin1String("CheckedCombobox")) {
    auto* combo = new TCheckedComboBox(panel);
    const TLayoutItems items = ParseLayoutItems(value);
    combo->SetItems(items.Items);
    // A checked combo checks every marked item.
    for (const int i : items.Selected) combo->SetChecked(i, true);
    return combo;
  }
  // An unknown kind yields null, and BuildControls skips that line without using space.
  return nullptr;
}

void TUploadFlightDialog::BuildControls(const TUploadLayout& layout) {
  int height = 0;
  for (const TUploadLayoutLine& line : layout) {
    const qsizetype eq = line.Text.indexOf(QLatin1Char('='));
    // A line without "=" is taken whole as the kind with an empty value, as with "Checkbox".
    const QString kind = eq < 0 ? line.Text : line.Text.left(eq);
    const QString value = eq < 0 ? QString() : line.Text.mid(eq + 1);
    QWidget* input = MakeInput(kind, value);
    if (!input) continue;
    input->setProperty(kFieldNameProperty, line.Field);
    // Labels keep the height MakeInput estimated; other inputs use their size hint.
    const int inputHeight = qobject_cast<QLabel*>(input) ? input->height() : input->sizeHint().height();
    // Each input starts kGap below the previous one. Heights 20 and 30 put them at y 3 and y 26,
    // leaving a total height of 56.
    input->setGeometry(0, height + kGap, kPanelWidth, inputHeight);
    height += inputHeight + kGap;
  }
  // Growing the panel makes the dialog, fixed to its content's size, grow with it.
  FPanelControls->setFixedSize(kPanelWidth, height);
}

void TUploadFlightDialog::ButtonUploadClick() {
  StartLoadingAnimation(FImageProgress, {FButtonUpload}, false);
  if (FFiles.isEmpty()) return;
  // Only the first of the files is handed to the exchange.
  FExchange = new TExchange(this, FTarget, FFiles.front());
  FExchange->StartUpload(FPanelControls, FControls);
}

void TUploadFlightDialog::ButtonCancelClick() {
  // Stop is called only when Upload is disabled and an exchange exists; the dialog closes either
  // way.
  if (!FButtonUpload->isEnabled() && FExchange) FExchange->Stop();
  reject();
}
