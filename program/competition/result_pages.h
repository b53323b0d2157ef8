// Where the result pages' stylesheets and logo come from, and how a failed
// page is told. The competition folder's own files win over the user's
// contest schemes folder, which wins over the copies the program ships.
#pragma once

#include <QString>
#include <QStringList>

class TContest;
class TContestDay;

// The file's path: in competitionFolder (when given), else in the contest
// schemes folder (GetContestDir), else the shipped copy; empty when none.
QString FindContestScheme(const QString& name, const QString& competitionFolder);
// Tests: the folder standing for the shipped copies (empty: the built-in ones).
void SetShippedContestSchemes(const QString& folder);
// Copies the logo "qz-logo16.gif" next to a page when that folder has none.
void CopyResultLogo(const QString& pageFolder);
// "An error has occured, when saving contest to HTML document.\rError code
// was (...)." through the prompt, with its box to stop showing it (then the
// message stays away for the rest of the session).
void TellHtmlExportError(const QString& message);

// --- The competition window's "Export day..." and "Export class..."

// The forms, in the order of the file dialog's filters.
enum class TResultForm { Html, Xml, LegacyText };
// The dialog's filters: HTML and XML for a day, and the legacy competition
// text for a whole class.
QStringList ResultExportFilters(bool wholeClass);
// The form of a filter index (0 first); HTML for an index out of range.
TResultForm ResultFormOfFilter(int index, bool wholeClass);
// The chosen name with the form's extension when it has none.
QString ResultExportName(const QString& chosen, TResultForm form);
// Writes the day or the class in the form. False on failure, with the
// error text to tell (empty when the prompt told it already).
bool ExportDayResults(const TContestDay& day, const QString& fileName, TResultForm form, QString& error);
bool ExportClassResults(TContest& contest, const QString& fileName, TResultForm form, QString& error);
