/*
 * Translates the user interface through a GNU gettext catalogue. A QTranslator installed in the
 * application answers every Qt lookup with dgettext, and Bind points the text domain at the
 * catalogue folder. UseLanguage sets LANGUAGE and LC_MESSAGES, rebinds, and bumps glibc's counter
 * so that cached answers are looked up again. TranslateComponent records each object's text in a
 * dynamic property on its first visit and sets that text's translation on every pass. The rest
 * maps menu indexes 1..20 to codes and names and keeps the index under "Language" in QSettings.
 */
#include "shell/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QTranslator>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>

#include "shell/main_form.h"

extern "C" int _nl_msg_cat_cntr;  // glibc: bumped so that cached lookups are redone

namespace language {
namespace {

// The text domain shared by Bind, the translator and Translate; a lookup in any other domain would
// find no bound catalogue.
constexpr char kDomain[] = "volantis";
// Holds the text an object showed on its first retranslation. Later passes translate from it, so
// switching from German to French looks up the recorded text, not the German one now shown.
const char* const kSourceProperty = "volantisSourceText";
const char* const kKeepProperty = "volantisKeepText";

QString& Folder() {
  static QString folder;
  return folder;
}
QString& Current() {
  static QString code;
  return code;
}
// The user's own LANGUAGE list is part of the platform's choice.
const QByteArray& PlatformLanguageList() {
  // Read once, on the first call. UseLanguage calls this before it writes LANGUAGE, so the saved
  // list is the user's own and not one that a previous call set.
  static const QByteArray list = qgetenv("LANGUAGE");
  return list;
}

// Called again after each folder or language change. The UTF-8 codeset lets the translator decode
// answers with fromUtf8.
void Bind() {
  const QByteArray dir = QFile::encodeName(CatalogueFolder());
  bindtextdomain(kDomain, dir.constData());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

class TGettextTranslator final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override {
    // An empty msgid would return the catalogue header, so empty text is never looked up.
    if (!source || !*source) return {};
    const char* answer = dgettext(kDomain, source);
    // No entry: Qt keeps the source text.
    if (answer == source || std::strcmp(answer, source) == 0) return {};
    return QString::fromUtf8(answer);
  }
};

template <class T, class Get, class Set>
void Retranslate(T* object, Get get, Set set) {
  if (object->property(kKeepProperty).toBool()) return;
  QVariant source = object->property(kSourceProperty);
  // Only the first visit records; the getter's value at that moment is the source for every later
  // language.
  if (!source.isValid()) {
    source = (object->*get)();
    object->setProperty(kSourceProperty, source);
  }
  const QString text = source.toString();
  // Empty texts are left as they are, since looking one up would return the catalogue header.
  if (!text.isEmpty()) (object->*set)(Translate(text));
}

}  // namespace

void SetCatalogueFolder(const QString& folder) {
  Folder() = folder;
  Bind();
  ++_nl_msg_cat_cntr;
}

QString CatalogueFolder() {
  if (!Folder().isEmpty()) return Folder();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/locale");
}

void InstallTranslator() {
  static TGettextTranslator* translator = nullptr;
  // Installs only once. Without an application object it returns, and a later call can still
  // install. The application object owns the translator.
  if (translator || !QCoreApplication::instance()) return;
  Bind();
  translator = new TGettextTranslator(QCoreApplication::instance());
  QCoreApplication::installTranslator(translator);
}

void UseLanguage(const QString& code) {
  PlatformLanguageList();
  Current() = code;
  if (code.isEmpty()) {
    if (PlatformLanguageList().isEmpty())
      unsetenv("LANGUAGE");
    else
      setenv("LANGUAGE", PlatformLanguageList().constData(), 1);
    std::setlocale(LC_MESSAGES, "");
  } else {
    // gettext ignores LANGUAGE under the plain C locale.
    const char* now = std::setlocale(LC_MESSAGES, nullptr);
    if (!now || std::strcmp(now, "C") == 0 || std::strcmp(now, "POSIX") == 0) std::setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", code.toLatin1().constData(), 1);
  }
  Bind();
  ++_nl_msg_cat_cntr;
}

QString CurrentLanguage() { return Current(); }

QString Translate(const QString& source) {
  const QByteArray bytes = source.toUtf8();
  // dgettext returns the source itself when it has no entry, so an unknown text comes back
  // unchanged.
  return QString::fromUtf8(dgettext(kDomain, bytes.constData()));
}

void KeepOutOfTranslation(QObject* object) { object->setProperty(kKeepProperty, true); }

void TranslateComponent(QObject* root) {
  QList<QObject*> objects{root};
  objects += root->findChildren<QObject*>();
  for (QObject* o : objects) {
    if (auto* action = qobject_cast<QAction*>(o)) {
      // A submenu's action shows the menu's title, which the QMenu branch translates; separators
      // have no text.
      if (!action->isSeparator() && !action->menu()) Retranslate(action, &QAction::text, &QAction::setText);
    } else if (auto* menu = qobject_cast<QMenu*>(o)) {
      Retranslate(menu, &QMenu::title, &QMenu::setTitle);
    } else if (auto* bar = qobject_cast<QToolBar*>(o)) {
      Retranslate(static_cast<QWidget*>(bar), &QWidget::windowTitle, &QWidget::setWindowTitle);
    } else if (auto* dock = qobject_cast<QDockWidget*>(o)) {
      Retranslate(static_cast<QWidget*>(dock), &QWidget::windowTitle, &QWidget::setWindowTitle);
    } else if (auto* button = qobject_cast<QAbstractButton*>(o)) {
      // Tool buttons show their action's text.
      if (!button->inherits("QToolButton")) Retranslate(button, &QAbstractButton::text, &QAbstractButton::setText);
    } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
      Retranslate(group, &QGroupBox::title, &QGroupBox::setTitle);
    }
  }
}

}  // namespace language

namespace {
struct TLanguage {
  const char* Code;
  const char* Name;
};
// By menu index 1..20.
constexpr std::array<TLanguage, 20> kLanguages = {{
    {"en", "English"},     {"sl_SI", "Sloven\u0161\u010dina"}, {"de", "Deutsch"},   {"it", "Italiano"},
    {"fr", "Fran\u00e7ais"}, {"es", "Espanol"},              {"nl", "Nederlands"}, {"cz", "Cestina"},
    {"pl", "Polski"},      {"hu", "Magyar"},                 {"po", "Portugues"},  {"gr", "Ellinika"},
    {"dk", "Dansk"},       {"se", "Svenska"},                {"fi", "Suomi"},      {"no", "Norsk"},
    {"hr", "Hrvatski"},    {"bg", "Bulgarian"},              {"ro", "Romana"},     {"ru", "Russkiy"},
}};
}  // namespace

QString LanguageName(const QString& code) {
  for (const TLanguage& l : kLanguages)
    if (code.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0) return QString::fromUtf8(l.Name);
  return QCoreApplication::translate("TMainForm", "<Default>");
}

QString LanguageCode(const QString& name) {
  for (const TLanguage& l : kLanguages)
    if (name.compare(QString::fromUtf8(l.Name), Qt::CaseInsensitive) == 0) return QString::fromLatin1(l.Code);
  return {};
}

// Indexes start at 1: "de" sits at array position 2 and gives 3. An empty or unlisted code gives
// 0.
int LanguageIndex(const QString& code) {
  for (size_t i = 0; i < kLanguages.size(); ++i)
    if (code.compare(QLatin1String(kLanguages[i].Code), Qt::CaseInsensitive) == 0) return static_cast<int>(i) + 1;
  return 0;
}

QString LanguageCodeByIndex(int index) {
  // For example, 2 gives "sl_SI". An index of 0, or the -1 of a missing value, gives the empty
  // code, which is the platform's language.
  if (index < 1 || index > static_cast<int>(kLanguages.size())) return {};
  return QString::fromLatin1(kLanguages[static_cast<size_t>(index - 1)].Code);
}

void LoadStoredLanguage(QObject& window, QSettings& store) {
  language::InstallTranslator();
  const QString code = LanguageCodeByIndex(StoredLanguageIndex(store));
  // The English pass records each object's build-time text as its source. The window is marked
  // first, so its caption is never recorded or changed.
  language::UseLanguage(QStringLiteral("en"));
  language::KeepOutOfTranslation(&window);
  language::TranslateComponent(&window);
  // The second pass translates every recorded source into the stored language.
  language::UseLanguage(code);
  language::TranslateComponent(&window);
}

int StoredLanguageIndex(QSettings& store) {
  const QVariant value = store.value(QStringLiteral("Language"));
  bool ok = false;
  const int index = value.toInt(&ok);
  return value.isValid() && ok ? index : -1;
}

void ChangeRunningLanguage(TMainForm& form, const QString& code) {
  language::InstallTranslator();
  language::UseLanguage(code);
  language::TranslateComponent(&form);
  StoreLanguageIndex(*form.SettingsStore(), language::CurrentLanguage());
  // The zoom box's items are made from translated texts when it is filled.
  PostMainMessage(&form, UM_UPDATEZOOMBOX);
}

void StoreLanguageIndex(QSettings& store, const QString& code) {
  // An empty code and an unlisted one both store 0, which reads back as the platform's language.
  store.setValue(QStringLiteral("Language"), code.isEmpty() ? 0 : LanguageIndex(code));
}
