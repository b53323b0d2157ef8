// Where the result pages' stylesheets and logo come from, and how a failed
// page is told. The competition folder's own files win over the user's
// contest schemes folder, which wins over the copies the program ships.
#pragma once

#include <QString>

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
