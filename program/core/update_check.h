// The update list of the cloud service: the newest active release of the
// program, offered when its version number is greater than the program's own.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The program's own version, as the update list compares it.
inline constexpr const char* kOwnUpdateVersion = "10.76";

struct TUpdateOffer {
  // An update is offered (a newer release with a date and a page).
  bool Offered = false;
  QString VersionText;  // as the list gives it ("10.8")
  QString Uri;          // the release's page
};

// A version text as a decimal number ("10.100" is 10.1), read without the
// locale; nullopt when the whole text is not a number.
std::optional<double> UpdateVersionNumber(const QString& text);
// Evaluates a downloaded list; nullopt when it cannot be read as a JSON
// object (nothing is said then, even to an explicit check).
std::optional<TUpdateOffer> EvaluateUpdateList(const QByteArray& body, const QString& ownVersion = kOwnUpdateVersion);
