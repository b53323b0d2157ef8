// The modal dialog of the online-contest uploads: the file to send and a form
// built at run time from a layout text (labels, edits, password edits, check
// boxes and three kinds of combo boxes). Every input carries the name of the
// form field it fills in the property kFieldNameProperty; TExchange reads the
// values back by those names. Upload starts a TExchange with the dialog as
// its owner; Cancel closes the dialog and makes a running upload drop its
// result (the upload itself runs to its end).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class TCExControl;
class TCExControls;
class TExchange;

// The property holding an input's form-field name (hints are not shown).
inline constexpr const char* kFieldNameProperty = "FieldName";

// One line of a layout: kind "=" value, the form-field name of the input made
// from it (empty: none) and the returned control it stands for (null: none).
struct TUploadLayoutLine {
  QString Text;
  QString Field;
  std::shared_ptr<TCExControl> Control;
};
using TUploadLayout = std::vector<TUploadLayoutLine>;

// An items text split into its items: quotes dropped, "~" marks taken off.
struct TLayoutItems {
  QStringList Items;
  std::vector<int> Selected;  // indexes of the "~" items, in order
};
TLayoutItems ParseLayoutItems(const QString& itemsText);

class TUploadFlightDialog : public QDialog {
  Q_OBJECT
 public:
  // controls: what the service returned for a follow-up form (null: none);
  // layout: the form (null: the design-time panel stays); target 1..4.
  TUploadFlightDialog(QWidget* owner, std::shared_ptr<TCExControls> controls, const TUploadLayout* layout,
                      int target, const QStringList& files, const QString& title);
  ~TUploadFlightDialog() override;

  void ButtonUploadClick();
  void ButtonCancelClick();

  int Target() const noexcept { return FTarget; }
  const QStringList& Files() const noexcept { return FFiles; }
  const std::shared_ptr<TCExControls>& Controls() const noexcept { return FControls; }
  TExchange* Exchange() const noexcept { return FExchange; }

  QLabel* LabelAsset() const noexcept { return FLabelAsset; }
  QWidget* PanelControls() const noexcept { return FPanelControls; }
  QLabel* ImageProgress() const noexcept { return FImageProgress; }
  QPushButton* ButtonUpload() const noexcept { return FButtonUpload; }
  QPushButton* ButtonCancel() const noexcept { return FButtonCancel; }

 private:
  void BuildControls(const TUploadLayout& layout);
  QWidget* MakeInput(const QString& kind, const QString& value);

  int FTarget;
  std::shared_ptr<TCExControls> FControls;
  QStringList FFiles;
  TExchange* FExchange = nullptr;
  QLabel* FLabelAsset = nullptr;
  QWidget* FPanelControls = nullptr;
  QLabel* FImageProgress = nullptr;
  QPushButton* FButtonUpload = nullptr;
  QPushButton* FButtonCancel = nullptr;
};
