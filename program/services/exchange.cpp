/*
 * Builds, sends and answers flight uploads to the four online-contest targets. Layout turns a
 * target into form lines that TUploadFlightDialog shows; StartUpload reads that form back through
 * CollectFields, keeps a copy of the fields in the shared TState and runs the library's upload
 * call on a TExchangeThread. The thread logs each field with secret values masked, then queues
 * ExecuteInMainThread onto the application object, which drops the result when the upload was
 * stopped, its TExchange is gone or the program is closing. ExecuteInMainThread closes the owner
 * form and hands over to the target's handler, which reports success, stores the sent credentials
 * in the settings or builds a follow-up form from the returned controls. ExchangeHooks holds the
 * replaceable outward actions, and the Running counter tracks uploads still in flight.
 */
#include "services/exchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <utility>

#include "binding/exchange.h"
#include "binding/hash_list.h"
#include "binding/streams.h"
#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/log_writer.h"
#include "core/process_utils.h"
#include "core/setting.h"
#include "core/update_check.h"
#include "core/url_container.h"
#include "widgets/checked_combo_box.h"
#include "widgets/input_dialogs.h"
#include "widgets/main_window.h"

namespace {

// Name of the log file every upload line goes to; Log adds a timestamp to each line.
const QString kLog = QStringLiteral("cloud.log");
// The library's file access: read, others may read too.
constexpr uint32_t kReadShared = 0x1 | 0x10000;

// The library's value lists.
enum : int32_t {
  // Numbers passed to TCEHLConsts::Init to pick which list is loaded; each helper below builds and
  // fills its own TCEHLConsts on every call.
  kDhvClasses = 0,
  kDhvCertCategories = 1,
  kDhvStartTypes = 2,
  kDhvBrands = 3,
  kXcGliderTypes = 4,
  kOlcFlightTypes = 5,
  kXContestClasses = 6
};

// The items text of a value list: labels quoted, joined by "|"; the item
// at selected (or whose value is selectedValue) marked with "~".
QString ItemsText(int32_t list, int selected = -1, const QString& selectedValue = QString()) {
  // Labels are the entries' keys, and selectedValue is compared with the entries' values, so a
  // value sent earlier selects its label again. Example: keys Foo and Bar with selected 1 give
  // "Foo"|"~Bar".
  TCEHLConsts consts;
  consts.Init(list);
  QStringList items;
  for (int32_t i = 0; i < consts.GetSize(); ++i) {
    const bool mark = i == selected || (!selectedValue.isEmpty() && consts.GetValue(i) == selectedValue);
    items.append(QLatin1Char('"') + (mark ? QStringLiteral("~") : QString()) + consts.GetKey(i) + QLatin1Char('"'));
  }
  return items.join(QLatin1Char('|'));
}

// The value of a list's entry at index; empty outside the list.
QString ListValueAt(int32_t list, int index) {
  // CollectFields passes a combo box's current index here, which counts on the combo's items being
  // in list order, the order ItemsText writes them in.
  TCEHLConsts consts;
  consts.Init(list);
  return index >= 0 && index < consts.GetSize() ? consts.GetValue(index) : QString();
}

// Reverse lookup from a shown label to its value: exact, case-sensitive match, the first match
// wins, and an unknown label gives an empty value.
QString ListValueOf(int32_t list, const QString& label) {
  TCEHLConsts consts;
  consts.Init(list);
  for (int32_t i = 0; i < consts.GetSize(); ++i)
    if (consts.GetKey(i) == label) return consts.GetValue(i);
  return QString();
}

// Keys match case-insensitively and the first match wins; a null list or a missing key gives
// empty, so callers cannot tell an absent field from an empty one.
QString FieldValue(const TCHashList* fields, const QString& key) {
  if (!fields) return QString();
  for (int32_t i = 0; i < fields->GetSize(); ++i)
    if (fields->GetKey(i).compare(key, Qt::CaseInsensitive) == 0) return fields->GetValue(i);
  return QString();
}

// Unlike FieldValue, this tells an absent key from an empty value, which CollectFields needs so
// that no key is added twice.
bool HasField(const TCHashList& fields, const QString& key) {
  for (int32_t i = 0; i < fields.GetSize(); ++i)
    if (fields.GetKey(i).compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A layout line with no returned control attached; an empty field name means the line sends
// nothing, as with labels.
TUploadLayoutLine Line(const QString& text, const QString& field = QString()) { return {text, field, nullptr}; }

// The settings hook, when set, takes precedence over the main window's settings. The result may be
// null, and every caller here checks for that.
TSettingValues* CurrentSettings() {
  if (ExchangeHooks().Settings) return ExchangeHooks().Settings();
  return MainWindow().Settings();
}

// The returned control whose form-field name is name; null when none.
std::unique_ptr<TCExControl> ReturnedControl(const TCExControls* controls, const QString& name) {
  // Each GetControl call hands back a new owned control, so controls that do not match are freed
  // as the loop moves on. The name match is case-insensitive and the first match wins.
  if (!controls) return nullptr;
  for (int32_t i = 0; i < controls->GetSize(); ++i) {
    std::unique_ptr<TCExControl> control = controls->GetControl(i);
    if (control && control->GetNameId().compare(name, Qt::CaseInsensitive) == 0) return control;
  }
  return nullptr;
}

// Joins the values at the indices that take accepts as "[v1,v2]", with no quoting; when nothing is
// taken the result is "[]".
QString JoinedValues(const TCExHashList& options, const std::function<bool(int32_t)>& take) {
  QStringList values;
  for (int32_t i = 0; i < options.GetSize(); ++i)
    if (take(i)) values.append(options.GetValue(i));
  return QLatin1Char('[') + values.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The value an input of a returned XContest form sends; nullopt-like empty
// name when it sends nothing.
bool ReturnedInputValue(QWidget* input, const TCExControls* controls, const QString& name, QString& value) {
  // Text typed into the box (no current item, or edited text that differs from the item) is sent
  // as typed. Otherwise the returned control's option value at the same index is sent, or the
  // shown text when there are no options.
  if (auto* combo = qobject_cast<QComboBox*>(input)) {
    if (combo->currentIndex() < 0 || (combo->isEditable() && combo->currentText() != combo->itemText(combo->currentIndex()))) {
      value = combo->currentText();
      return true;
    }
    std::unique_ptr<TCExControl> control = ReturnedControl(controls, name);
    std::unique_ptr<TCExHashList> options = control ? control->GetOptions() : nullptr;
    value = options ? options->GetValue(combo->currentIndex()) : combo->currentText();
    return true;
  }
  // A check box always sends "1" or "0".
  if (auto* check = qobject_cast<QCheckBox*>(input)) {
    value = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return true;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(input)) {
    value = edit->text();
    return true;
  }
  // A checked combo sends only through the returned options, since it needs them to turn checked
  // positions into values; without options it sends nothing.
  if (auto* checked = qobject_cast<TCheckedComboBox*>(input)) {
    std::unique_ptr<TCExControl> control = ReturnedControl(controls, name);
    std::unique_ptr<TCExHashList> options = control ? control->GetOptions() : nullptr;
    if (!options) return false;
    value = JoinedValues(*options, [checked](int32_t i) { return checked->GetChecked(i); });
    return true;
  }
  return false;
}

// A returned control that was not shown as an input: its default, or
// false when it has none (such a control is not sent).
bool ReturnedDefault(const TCExControl& control, QString& value) {
  // Defaults by control type: 0 and 1 take the first option's value, 2 and 4 the first selected
  // option, 3 every selected value joined; any other type, or a control without options, sends
  // nothing.
  std::unique_ptr<TCExHashList> options = control.GetOptions();
  if (!options) return false;
  switch (control.Get_Type()) {
    case 0:
    case 1:
      if (options->GetSize() == 0) return false;
      value = options->GetValue(0);
      return true;
    case 2:
    case 4: {
      // A negative index means no option is selected, and the control is then left out.
      const int32_t selected = options->GetNextSelectedIndex();
      if (selected < 0) return false;
      value = options->GetValue(selected);
      return true;
    }
    case 3:
      value = JoinedValues(*options, [&options](int32_t i) { return options->GetSelected(i); });
      return true;
    default:
      return false;
  }
}

// The inputs of a panel with their form-field names, in order.
std::vector<std::pair<QString, QWidget*>> NamedInputs(QWidget* panel) {
  // Only the panel's direct children count, in child order. Labels are skipped even when they
  // carry the field-name property, and widgets without that name are ignored.
  std::vector<std::pair<QString, QWidget*>> inputs;
  if (!panel) return inputs;
  for (QObject* child : panel->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || qobject_cast<QLabel*>(widget)) continue;
    const QString name = widget->property(kFieldNameProperty).toString();
    if (!name.isEmpty()) inputs.emplace_back(name, widget);
  }
  return inputs;
}

// Line edits, combo boxes and checked combos give their shown text; any other widget gives empty.
QString InputText(QWidget* input) {
  if (auto* edit = qobject_cast<QLineEdit*>(input)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(input)) return combo->currentText();
  if (auto* checked = qobject_cast<TCheckedComboBox*>(input)) return checked->Text();
  return QString();
}

// Gives -1 for anything but a combo box, so the index >= 0 tests in CollectFields never pass for
// other widgets.
int InputIndex(QWidget* input) {
  auto* combo = qobject_cast<QComboBox*>(input);
  return combo ? combo->currentIndex() : -1;
}

// Case-insensitive check of name against the keys.
bool OneOf(const QString& name, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A fixed file name inside the program's private temporary directory.
QString TempFile(const char* name) { return QDir(GetPrivateTempDir()).filePath(QString::fromLatin1(name)); }

// The first returned control's errors text and name (empty: none).
QString FirstErrors(const TCExControls& controls) {
  // Only control 0 is read; an empty control list gives empty text.
  std::unique_ptr<TCExControl> first = controls.GetControl(0);
  return first ? first->GetErrors() : QString();
}

}  // namespace

TExchangeHooks& ExchangeHooks() {
  // A function-local static built on first use. Callers may replace any member; the two members
  // left empty are optional, and the code checks them before calling.
  static TExchangeHooks hooks{
      [](const QUrl& url) { return QDesktopServices::openUrl(url); },
      [](const QString& text, const QString& fileName) { return ShellOpenText(text, fileName); },
      [](const QString& message, TPromptKind kind) { return DetailsMessageDlg(message, kind); },
      [](TUploadFlightDialog& dialog) { dialog.open(); },
      {},
      {},
  };
  return hooks;
}

// Matched case-insensitively; the upload log writes "***" in place of these fields' values.
bool IsSecretExchangeField(const QString& key) { return OneOf(key, {"login[password]", "password", "pass"}); }

// What the worker and the main thread share for one upload.
struct TExchange::TState {
  // Held by the TExchange, by the upload thread and by the queued main-thread call, so it lives
  // until the last of them lets go.
  int Target = 0;
  QString FilePath;
  std::unique_ptr<TCHashList> Fields;
  // The fields as they were handed over: the library takes the sign-in
  // fields out of Fields once it has signed in.
  std::unique_ptr<TCHashList> Sent;
  // A fresh, empty list for each upload. It is handed to the upload call and read by the handlers
  // only after the call has ended.
  std::shared_ptr<TCExControls> Controls;
  // Written by the worker before it queues the main-thread call, so the handlers read the final
  // value.
  bool Result = false;
  // Set by Stop on the main thread; checked before any handler runs, so a stopped upload shows
  // nothing.
  std::atomic<bool> Stopped{false};
  // Becomes null when the TExchange is destroyed, so the queued call skips an object that no
  // longer exists.
  QPointer<TExchange> Exchange;
};

namespace {

// The upload thread: runs once, hands its state back, frees itself.
class TExchangeThread final : public TCThread {
 public:
  // keep holds the upload state for as long as the thread object lives; deleteLater on finished
  // frees the thread once it has run.
  explicit TExchangeThread(std::shared_ptr<void> keep, std::function<void()> body)
      : FKeep(std::move(keep)), FBody(std::move(body)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
  }

 protected:
  // The body runs once, on the new thread.
  void Execute() override { FBody(); }

 private:
  std::shared_ptr<void> FKeep;
  std::function<void()> FBody;
};

// Banner written at the start of each upload's log; any target not listed, DHVXC among them, gets
// the last banner.
const char* HeaderOf(int target) {
  switch (target) {
    case etXContest: return "/////////// UPLOAD TO XCONTEST ///////////";
    case etXCGlobe: return "/////////// UPLOAD TO XCGLOBE ///////////";
    case etOLC: return "/////////// UPLOAD TO OLC ///////////";
    default: return "/////////// UPLOAD TO DHVXC ///////////";
  }
}

// Every line gets the log timestamp as a prefix.
void Log(const QString& line) { AppendToLog(kLog, GetLogTimestamp() + line); }

// Uploads started and not yet finished, shared by every TExchange.
std::atomic<int> Running{0};

}  // namespace

// The owner is also the QObject parent, so the exchange is deleted with its owner.
TExchange::TExchange(QWidget* owner, int target, const QString& filePath)
    : QObject(owner), FOwner(owner), FTarget(target), FFilePath(filePath) {}

TExchange::~TExchange() = default;

int TExchange::RunningUploads() noexcept { return Running.load(); }

// False before StartUpload has run, and until the worker has stored its result.
bool TExchange::Result() const noexcept { return FState && FState->Result; }

// Unknown targets get an empty title.
QString TExchange::Title(int target) {
  switch (target) {
    case etXContest: return QStringLiteral("Upload to XContest");
    case etXCGlobe: return QStringLiteral("Upload to XCGlobe");
    case etOLC: return QStringLiteral("Upload to OLC");
    case etDHVXC: return QStringLiteral("Upload to DHVXC");
    default: return QString();
  }
}

// Each line is "Kind=text" plus the form-field name it sends as. User names and passwords come
// from the current settings (empty without settings); for XCGlobe, previous refills glider type,
// glider and note after a failed try; OLC preselects its first flight type.
TUploadLayout TExchange::Layout(int target, const TCHashList* previous) {
  const TSettingValues* s = CurrentSettings();
  // A pointer to member lets one lambda read any string setting; null settings give empty.
  const auto setting = [s](QString TSettingValues::*member) { return s ? s->*member : QString(); };
  switch (target) {
    case etXContest:
      return {Line(QStringLiteral("Label=Username")),
              Line(QStringLiteral("Edit=") + setting(&TSettingValues::XContestUsername), QStringLiteral("login[username]")),
              Line(QStringLiteral("Label=Password")),
              Line(QStringLiteral("MaskEdit=") + setting(&TSettingValues::XContestPassword),
                   QStringLiteral("login[password]")),
              Line(QStringLiteral("Label=Glider name")),
              Line(QStringLiteral("Edit="), QStringLiteral("flight[glider_name]")),
              Line(QStringLiteral("Label=Flight class")),
              Line(QStringLiteral("Combobox=") + ItemsText(kXContestClasses), QStringLiteral("flight[class]")),
              Line(QStringLiteral("Label=Comment")),
              Line(QStringLiteral("Edit="), QStringLiteral("flight[comment]"))};
    case etXCGlobe:
      return {Line(QStringLiteral("Label=Username")),
              Line(QStringLiteral("Edit=") + setting(&TSettingValues::XCGlobeUsername), QStringLiteral("username")),
              Line(QStringLiteral("Label=Password")),
              Line(QStringLiteral("MaskEdit=") + setting(&TSettingValues::XCGlobePassword), QStringLiteral("password")),
              Line(QStringLiteral("Label=Glider type")),
              Line(QStringLiteral("Combobox=") + ItemsText(kXcGliderTypes, -1, FieldValue(previous, QStringLiteral("gtype"))),
                   QStringLiteral("gtype")),
              Line(QStringLiteral("Label=Glider")),
              Line(QStringLiteral("Edit=") + FieldValue(previous, QStringLiteral("glider")), QStringLiteral("glider")),
              Line(QStringLiteral("Label=Note")),
              Line(QStringLiteral("Edit=") + FieldValue(previous, QStringLiteral("note")), QStringLiteral("note"))};
    case etOLC:
      return {Line(QStringLiteral("Label=Username")),
              Line(QStringLiteral("Edit=") + setting(&TSettingValues::OLCUsername), QStringLiteral("form_login_pilot")),
              Line(QStringLiteral("Label=Flight type")),
              Line(QStringLiteral("Combobox=") + ItemsText(kOlcFlightTypes, 0), QStringLiteral("flight_type"))};
    case etDHVXC:
      return {Line(QStringLiteral("Label=Username")),
              Line(QStringLiteral("Edit=") + setting(&TSettingValues::DHVXCUsername), QStringLiteral("user")),
              Line(QStringLiteral("Label=Password")),
              Line(QStringLiteral("MaskEdit=") + setting(&TSettingValues::DHVXCPassword), QStringLiteral("pass")),
              Line(QStringLiteral("Label=Class")),
              Line(QStringLiteral("Combobox=") + ItemsText(kDhvClasses), QStringLiteral("klasse")),
              Line(QStringLiteral("Label=Glider cert category")),
              Line(QStringLiteral("Combobox=") + ItemsText(kDhvCertCategories), QStringLiteral("gliderCertCategory")),
              Line(QStringLiteral("Label=Start type")),
              Line(QStringLiteral("Combobox=") + ItemsText(kDhvStartTypes), QStringLiteral("startType")),
              Line(QStringLiteral("Label=Glider")),
              Line(QStringLiteral("Edit="), QStringLiteral("glider")),
              Line(QStringLiteral("Label=Glider brand")),
              Line(QStringLiteral("Combobox=") + ItemsText(kDhvBrands), QStringLiteral("gliderBrandID")),
              Line(QStringLiteral("Label=Comments")),
              Line(QStringLiteral("Edit="), QStringLiteral("comments"))};
    default:
      return {};
  }
}

// Two passes. First each named input is mapped by the target's own rules, and inputs with names
// the target does not know are dropped, except for XContest, whose follow-up forms carry the
// service's own fields. Then the fixed fields of the target are added.
std::unique_ptr<TCHashList> TExchange::CollectFields(int target, QWidget* panel, const TCExControls* controls,
                                                     const QString& filePath, const TSettingValues* settings) {
  auto fields = std::make_unique<TCHashList>();
  const auto inputs = NamedInputs(panel);
  const auto add = [&fields](const QString& key, const QString& value) { fields->Add(key, value); };
  for (const auto& [name, input] : inputs) {
    // -1 for any input that is not a combo box.
    const int index = InputIndex(input);
    switch (target) {
      case etXContest:
        if (OneOf(name, {"login[username]", "login[password]", "flight[glider_name]", "flight[comment]"})) {
          add(name, InputText(input));
        } else if (OneOf(name, {"flight[class]"})) {
          // The class is looked up by its shown label, not by its index; when no label matches, an
          // empty value is sent.
          if (index >= 0) add(name, ListValueOf(kXContestClasses, InputText(input)));
        } else if (QString value; ReturnedInputValue(input, controls, name, value)) {
          add(name, value);
        }
        break;
      case etXCGlobe:
        // For XCGlobe the combo index is taken directly as the list index.
        if (OneOf(name, {"username", "password", "glider", "note"})) add(name, InputText(input));
        else if (OneOf(name, {"gtype"}) && index >= 0) add(name, ListValueAt(kXcGliderTypes, index));
        break;
      case etOLC:
        if (OneOf(name, {"form_login_pilot"})) add(name, InputText(input));
        else if (OneOf(name, {"flight_type"}) && index >= 0) add(name, ListValueAt(kOlcFlightTypes, index));
        break;
      case etDHVXC:
        if (OneOf(name, {"user", "pass", "glider", "comments"})) add(name, InputText(input));
        else if (OneOf(name, {"klasse"}) && index >= 0) add(name, ListValueAt(kDhvClasses, index));
        else if (OneOf(name, {"gliderCertCategory"}) && index >= 0) add(name, ListValueAt(kDhvCertCategories, index));
        else if (OneOf(name, {"startType"}) && index >= 0) add(name, ListValueAt(kDhvStartTypes, index));
        else if (OneOf(name, {"gliderBrandID"}) && index >= 0) add(name, ListValueAt(kDhvBrands, index));
        break;
      default:
        break;
    }
  }
  switch (target) {
    case etXContest:
      // Returned controls that were not shown as inputs send their defaults; keys already added by
      // inputs are skipped, so each key appears once.
      if (controls) {
        for (int32_t i = 0; i < controls->GetSize(); ++i) {
          std::unique_ptr<TCExControl> control = controls->GetControl(i);
          if (!control || control->GetNameId().isEmpty() || HasField(*fields, control->GetNameId())) continue;
          if (QString value; ReturnedDefault(*control, value)) add(control->GetNameId(), value);
        }
      }
      add(QStringLiteral("flight[tracklog]"), filePath);
      add(QStringLiteral("flight[is_active]"), QStringLiteral("Y"));
      // A follow-up form without the sign-in inputs still signs in with the stored XContest
      // credentials, which are empty without settings.
      if (!(HasField(*fields, QStringLiteral("login[username]")) && HasField(*fields, QStringLiteral("login[password]")))) {
        add(QStringLiteral("login[username]"), settings ? settings->XContestUsername : QString());
        add(QStringLiteral("login[password]"), settings ? settings->XContestPassword : QString());
      }
      break;
    case etXCGlobe:
      add(QStringLiteral("agent"), QStringLiteral("Volantis"));
      break;
    case etOLC:
      // OLC gets file paths, not a stream: the zip and the xml go to the private temporary
      // directory, and the flight file is passed by its path.
      add(QStringLiteral("zip_path"), TempFile("olc_zip_temp.zip"));
      add(QStringLiteral("igc_path"), filePath);
      add(QStringLiteral("xml_path"), TempFile("index.xml"));
      add(QStringLiteral("upload_software_version"), QStringLiteral("Volantis ") + QLatin1String(kOwnUpdateVersion));
      break;
    case etDHVXC:
      add(QStringLiteral("file_path"), filePath);
      break;
    default:
      break;
  }
  return fields;
}

int TExchange::ShowModal() {
  // Only the four targets are handled; the range test assumes their constants lie between
  // etXContest and etDHVXC.
  if (FTarget < etXContest || FTarget > etDHVXC) throw ENotImplemented(QStringLiteral("TExchange.ShowModal"));
  const TUploadLayout layout = Layout(FTarget);
  // Stays with its owner after closing: the follow-up forms of its upload
  // are its children and outlive this call.
  auto* dialog = new TUploadFlightDialog(FOwner, nullptr, &layout, FTarget, {FFilePath}, Title(FTarget));
  // Without an owner nothing else would free the dialog, so this pointer deletes it once exec
  // returns; with an owner it is left to the owner.
  std::unique_ptr<TUploadFlightDialog> unowned(FOwner ? nullptr : dialog);
  // Returns the dialog's exec result.
  return dialog->exec();
}

void TExchange::Stop() {
  // Only sets the flag: the worker keeps running, and its result is dropped on the main thread.
  if (FState) FState->Stopped = true;
}

void TExchange::StartUpload(QWidget* panel, std::shared_ptr<TCExControls> controls) {
  if (FTarget < etXContest || FTarget > etDHVXC) throw ENotImplemented(QStringLiteral("TExchange.StartUpload"));
  // Each upload gets its own state; a thread that is still running keeps its earlier state alive.
  auto state = std::make_shared<TState>();
  state->Target = FTarget;
  state->FilePath = FFilePath;
  state->Fields = CollectFields(FTarget, panel, controls.get(), FFilePath, CurrentSettings());
  state->Sent = std::make_unique<TCHashList>();
  // A copy made before the worker starts; the handlers read the entered credentials from this
  // copy.
  for (int32_t i = 0; i < state->Fields->GetSize(); ++i) state->Sent->Add(state->Fields->GetKey(i), state->Fields->GetValue(i));
  state->Controls = std::make_shared<TCExControls>();
  state->Exchange = this;
  FState = state;
  // Copied here: the hook may be replaced while the upload runs.
  std::function<void()> prepare = ExchangeHooks().PrepareClient;
  // Counted before the thread exists, so RunningUploads already includes an upload that has not
  // started running yet.
  ++Running;
  auto* thread = new TExchangeThread(state, [state, prepare] {
    Log(QString::fromLatin1(HeaderOf(state->Target)));
    try {
      if (prepare) prepare();
      std::unique_ptr<TCStreamFile> stream;
      // Every target except OLC reads the flight file through a stream opened with kReadShared.
      if (state->Target != etOLC) stream = std::make_unique<TCStreamFile>(state->FilePath, kReadShared);
      Log(QStringLiteral("Uploading file: ") + state->FilePath);
      const TCHashList& fields = *state->Fields;
      for (int32_t i = 0; i < fields.GetSize(); ++i) {
        const QString key = fields.GetKey(i);
        // Passwords never reach the log.
        Log(QStringLiteral("key: ") + key + QStringLiteral(" val: ") +
            (IsSecretExchangeField(key) ? QStringLiteral("***") : fields.GetValue(i)));
      }
      const TCExControls* ctrls = state->Controls.get();
      // DHVXC is the default branch; the range check above leaves it as the only other target.
      switch (state->Target) {
        case etXContest: state->Result = TCExchange::UploadToXContest(&fields, stream.get(), ctrls); break;
        case etXCGlobe: state->Result = TCExchange::UploadToXCGlobe(&fields, stream.get(), ctrls); break;
        case etOLC: state->Result = TCExchange::UploadToOLC(&fields, nullptr, ctrls); break;
        default: state->Result = TCExchange::UploadToDHVXC(&fields, stream.get(), ctrls); break;
      }
    } catch (const EAppError& e) {
      Log(QStringLiteral("Exception: ") + e.Message());
      state->Result = false;
    }
    // Queued to the application object so the call runs on the main thread even when the TExchange
    // has since been destroyed; without an application instance no result is delivered.
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [state] {
            if (state->Stopped || !state->Exchange || ApplicationClosing()) return;
            state->Exchange->ExecuteInMainThread();
          },
          Qt::QueuedConnection);
    }
    // Decremented after the post, so once the count falls to zero every result has already been
    // queued or skipped.
    --Running;
  });
  thread->start();
}

// The owner form is closed and pending events are processed before any message or follow-up form
// appears; a Stop that arrives during processEvents is seen by the second check.
void TExchange::ExecuteInMainThread() {
  if (FTarget < etXContest || FTarget > etDHVXC) throw ENotImplemented(QStringLiteral("TExchange.ExecuteInMainThread"));
  if (FOwner) {
    FOwner->hide();
    FOwner->close();
  }
  QCoreApplication::processEvents();
  if (!FState || FState->Stopped) return;
  switch (FTarget) {
    case etXContest: HandleXContest(); break;
    case etXCGlobe: HandleXCGlobe(); break;
    case etOLC: HandleOLC(); break;
    default: HandleDHVXC(); break;
  }
}

// Delete-on-close is turned off, so the dialog stays a child of the owner until the owner goes;
// the ShowFollowUp hook decides how it is shown, and by default open() returns at once.
TUploadFlightDialog* TExchange::ShowFollowUpDialog(std::shared_ptr<TCExControls> controls, const TUploadLayout& layout) {
  auto* dialog = new TUploadFlightDialog(FOwner, std::move(controls), &layout, FTarget, {FFilePath}, Title(FTarget));
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  ExchangeHooks().ShowFollowUp(*dialog);
  return dialog;
}

// On success the sent credentials are stored. Otherwise every returned control becomes form lines:
// types 0 to 4 get a label, their input and any errors under it; other types show their errors as
// a label followed by an empty one.
void TExchange::HandleXContest() {
  TSettingValues* settings = CurrentSettings();
  const TCHashList& fields = *FState->Sent;
  const auto storeLogin = [&] {
    if (!settings) return;
    settings->XContestUsername = FieldValue(&fields, QStringLiteral("login[username]"));
    settings->XContestPassword = FieldValue(&fields, QStringLiteral("login[password]"));
  };
  if (FState->Result) {
    PromptTell(TPromptKind::Information, tr("Upload to XContest finished successfully!"));
    storeLogin();
    return;
  }
  const TCExControls& controls = *FState->Controls;
  // Accepted needs at least one control, and any control with code -2 clears it; when it stays
  // set, the credentials are stored even though the upload did not finish.
  bool accepted = controls.GetSize() > 0;
  bool failed = false;
  TUploadLayout layout;
  for (int32_t i = 0; i < controls.GetSize(); ++i) {
    std::shared_ptr<TCExControl> control = controls.GetControl(i);
    if (!control) continue;
    if (control->GetCode() == -2) accepted = false;
    QStringList items;
    if (std::unique_ptr<TCExHashList> options = control->GetOptions()) {
      for (int32_t o = 0; o < options->GetSize(); ++o)
        items.append(QLatin1Char('"') + (options->GetSelected(o) ? QStringLiteral("~") : QString()) +
                     options->GetKey(o) + QLatin1Char('"'));
    }
    const QString itemsText = items.join(QLatin1Char('|'));
    const int type = control->Get_Type();
    if (type < 5) layout.push_back(Line(QStringLiteral("Label=") + control->Get_Label()));
    // Indexed by control type, which the branches keep in the range 0 to 4.
    static const char* const kKinds[] = {"Edit=", "Checkbox=", "Combobox=", "CheckedCombobox=", "CustomCombobox="};
    if (type == 0) {
      // A text field shows its value, not the quoted items text.
      std::unique_ptr<TCExHashList> options = control->GetOptions();
      const QString value = options && options->GetSize() > 0 ? options->GetValue(0) : QString();
      // The control travels with the line, so the dialog and ReturnedInputValue can map the
      // entered value back to its options.
      layout.push_back({QLatin1String(kKinds[type]) + value, control->GetNameId(), control});
    } else if (type > 0 && type < 5) {
      layout.push_back({QLatin1String(kKinds[type]) + itemsText, control->GetNameId(), control});
    } else {
      if (type != 5) failed = true;
      layout.push_back({QStringLiteral("Label=") + control->GetErrors(), control->GetNameId(), control});
      layout.push_back(Line(QStringLiteral("Label=")));
    }
    // What the service says about an input goes under it.
    if (type >= 0 && type < 5 && !control->GetErrors().isEmpty())
      layout.push_back(Line(QStringLiteral("Label=") + control->GetErrors()));
  }
  if (accepted) storeLogin();
  // Example: a single control of type 6 gives its errors label and an empty label, and then the
  // XContest sign-in form is appended so the user can try again.
  if (failed && controls.GetSize() == 1) {
    const TUploadLayout login = Layout(etXContest);
    layout.insert(layout.end(), login.begin(), login.end());
  }
  ShowFollowUpDialog(FState->Controls, layout);
}

// Success needs a result, a first control and no errors on that control. Otherwise the form starts
// with the errors, followed by the XCGlobe form refilled from the sent fields; credentials are
// stored when the first control's code is above 1 (2 stores them, 1 does not).
void TExchange::HandleXCGlobe() {
  TSettingValues* settings = CurrentSettings();
  const TCHashList& fields = *FState->Sent;
  const TCExControls& controls = *FState->Controls;
  std::unique_ptr<TCExControl> first = controls.GetControl(0);
  const QString errors = first ? first->GetErrors() : QString();
  const auto storeLogin = [&] {
    if (!settings) return;
    settings->XCGlobeUsername = FieldValue(&fields, QStringLiteral("username"));
    settings->XCGlobePassword = FieldValue(&fields, QStringLiteral("password"));
  };
  if (FState->Result && first && errors.isEmpty()) {
    PromptTell(TPromptKind::Information, tr("Upload to XCGlobe finished successfully!"));
    storeLogin();
    return;
  }
  TUploadLayout layout{Line(QStringLiteral("Label=") + errors)};
  if (first && first->GetCode() > 1) storeLogin();
  const TUploadLayout retry = Layout(etXCGlobe, &fields);
  layout.insert(layout.end(), retry.begin(), retry.end());
  ShowFollowUpDialog(nullptr, layout);
}

// Each "%s" in the format, in order, takes the login, the first control's name and the flight
// type; extra placeholders stay as they are. The OLC_CLAIM format is used only when the date or
// the type is set and the format is not empty; otherwise OlcClaimUrlFormat is used.
QString TExchange::ClaimUrl(const TCHashList& fields, const TCExControls* controls) {
  std::unique_ptr<TCExControl> first = controls ? controls->GetControl(0) : nullptr;
  const QString login = FieldValue(&fields, QStringLiteral("form_login_pilot"));
  const QString date = first ? first->GetName() : QString();
  const QString type = FieldValue(&fields, QStringLiteral("flight_type"));
  // The three values go into an address: each is percent-encoded first.
  const auto fill = [&](const QString& format) {
    QString url = format;
    for (const QString& value : {login, date, type}) {
      const qsizetype at = url.indexOf(QLatin1String("%s"));
      if (at < 0) break;
      // The search starts again from the beginning each time, but percent encoding writes "%" only
      // before two uppercase hex digits, so a filled-in value can never form a new "%s".
      url.replace(at, 2, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    return url;
  };
  QString url;
  if (!date.isEmpty() || !type.isEmpty()) {
    const QString format = TUrlContainer().GetValue(QStringLiteral("OLC_CLAIM"));
    if (!format.isEmpty()) url = fill(format);
  }
  if (url.isEmpty()) url = fill(OlcClaimUrlFormat());
  return url;
}

void TExchange::HandleOLC() {
  const TCHashList& fields = *FState->Sent;
  const TCExControls& controls = *FState->Controls;
  std::unique_ptr<TCExControl> first = controls.GetControl(0);
  // On success the claim address is opened when it is a web address, and the OLC user name is
  // stored. On failure, pressing OK in the details message opens the first control's errors as an
  // HTML file.
  if (FState->Result && first && first->GetErrors().isEmpty()) {
    PromptTell(TPromptKind::Information, tr("Upload to OLC finished successfully!"));
    const QUrl url(ClaimUrl(fields, &controls));
    // Only web addresses are opened.
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) ExchangeHooks().OpenUrl(url);
    if (TSettingValues* settings = CurrentSettings())
      settings->OLCUsername = FieldValue(&fields, QStringLiteral("form_login_pilot"));
    return;
  }
  if (ExchangeHooks().DetailsMessage(tr("Upload to OLC failed!"), TPromptKind::Error) == mrOk)
    ExchangeHooks().OpenText(FirstErrors(controls), QStringLiteral("olc_response.html"));
}

void TExchange::HandleDHVXC() {
  const TCHashList& fields = *FState->Sent;
  const TCExControls& controls = *FState->Controls;
  // With no returned controls nothing is shown or stored. Otherwise the first control's errors are
  // opened as HTML, and the sent credentials are stored whatever the result.
  if (controls.GetSize() == 0) return;
  ExchangeHooks().OpenText(FirstErrors(controls), QStringLiteral("dhvxc_response.html"));
  if (TSettingValues* settings = CurrentSettings()) {
    settings->DHVXCUsername = FieldValue(&fields, QStringLiteral("user"));
    settings->DHVXCPassword = FieldValue(&fields, QStringLiteral("pass"));
  }
}
