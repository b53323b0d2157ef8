// The user-interface language: GNU gettext's catalogue "volantis" answers
// every translated text (a translator installed in the application), and a
// retranslator sets the texts of a window's menus, commands, toolbars,
// panels and buttons again from the English texts it recorded first.
#pragma once

#include <QString>

class QObject;
class QSettings;
class TMainForm;

namespace language {

// The folder with <code>/LC_MESSAGES/volantis.mo (default: "locale" next to
// the program).
void SetCatalogueFolder(const QString& folder);
QString CatalogueFolder();
// Installs the translator once (main thread, application object needed).
void InstallTranslator();
// Chooses a language by its code ("de", "sl_SI"); an empty code chooses
// the platform's user-interface language.
void UseLanguage(const QString& code);
// The chosen code; empty for the platform's language.
QString CurrentLanguage();
// The text of the catalogue, the source when it has none.
QString Translate(const QString& source);

// Records the English texts of root's tree (once per object) and sets every
// text from them through the catalogue.
void TranslateComponent(QObject* root);
// The object keeps its text through every translation (the main window's caption).
void KeepOutOfTranslation(QObject* object);

}  // namespace language

// The stored language ("Language": the position in the list of 20, from 1;
// 0 when not listed) and its application to the windows.
int StoredLanguageIndex(QSettings& store);  // -1 without a value
// The stored language applied to the window (start-up): its English texts
// are recorded first, so that a later change can translate them again.
void LoadStoredLanguage(QObject& window, QSettings& store);
// The user-interface languages by menu index 1..20: the name of a code
// ("<Default>" for none), the code of a name, the index of a code (0: not
// listed) and the code at an index (empty outside 1..20).
QString LanguageName(const QString& code);
QString LanguageCode(const QString& name);
int LanguageIndex(const QString& code);
QString LanguageCodeByIndex(int index);
void StoreLanguageIndex(QSettings& store, const QString& code);
// The options dialog's change while the program runs: code ("de", "sl_SI";
// empty for the platform's language) translates the main window and its
// panels from their recorded English texts and is stored.
void ChangeRunningLanguage(TMainForm& form, const QString& code);
