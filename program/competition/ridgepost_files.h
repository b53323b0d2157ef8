// The competition folder's "Ridgepost Files": the flights pilots uploaded to
// the scoring service, fetched by the competition window's lock check, and
// the cache of the service's last flight list ("lastresp.meta"). Names come
// from the service and from zip entries: each is reduced to its plain last
// part before it is joined to the folder, so nothing lands outside it.
// Writes go through a temporary file and a rename. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char* kRidgepostFilesFolder = "Ridgepost Files";
inline constexpr const char* kFlightListCacheName = "lastresp.meta";

// The flight-list cache of the competition folder ("lastresp.meta"): the
// service's last list reply, scrambled on one line.
QByteArray ReadFlightListCache(const QString& path);
bool WriteFlightListCache(const QString& path, const QByteArray& reply);
// A fetched flight under the folder: a ".zip" is unpacked there (each entry
// by its plain name), anything else is written as the file. A name that
// would leave the folder is refused. False when nothing was written.
bool SaveFetchedFlight(const QString& folder, const QString& serviceName, const QByteArray& content);
