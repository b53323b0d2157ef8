// The URL table: every service link by its key. It starts with built-in
// defaults, is replaced by the copy cached in the data folder
// (url.container) and refreshed from the maker's site over HTTPS, so links
// change without a new program version. Every pair also goes into the cloud
// library's own table, where its service clients look up the same keys.
//
// The container is a zip archive, protected with a password (ZipCrypto), with
// one entry "url.json": {"urls":[{"key":..,"value":..},...]} in UTF-8.
// Keys that carry credentials (logins, tokens, signed API calls, the pilot
// directory's access value) only ever point at https links: a pair that would
// send one of them over plain http is refused.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <shared_mutex>

class TUrlContainer {
 public:
  // The defaults, each also registered with the library.
  TUrlContainer();
  ~TUrlContainer();
  TUrlContainer(const TUrlContainer&) = delete;
  TUrlContainer& operator=(const TUrlContainer&) = delete;

  // The link of the key (compared exactly); empty for an unknown key. Any thread.
  QString GetValue(const QString& urlKey) const;
  // The built-in keys, in the order of the defaults; Save writes only these.
  QStringList Keys() const;

  // Reads the container file: false when it is missing, damaged, protected
  // otherwise, or not every element was accepted (see LoadFromBytes).
  bool Load(const QString& fileName);
  // Writes the container file (atomically); true when it was written and is
  // not empty.
  bool Save(const QString& fileName) const;

  // Reads a container: exactly one entry, whose content is the table. The
  // pairs are applied in order up to the first element that is not an
  // object with string "key" and "value"; a credential key pointing anywhere
  // but https is skipped. True when there was at least one element and every
  // one was applied.
  bool LoadFromBytes(const QByteArray& container);
  // The container as Save writes it; empty when it cannot be built.
  QByteArray SaveToBytes() const;

  // Refreshes the table on a background job from baseUrl (empty: the
  // maker's copy) and calls onSuccess on the main thread when the fetched
  // table was applied. Only https is fetched, once, with no fall-back;
  // failures are silent. Main thread; needs the application object. The
  // table may be destroyed while a fetch runs: the result is then dropped.
  void Fetch(const QString& baseUrl, std::function<void()> onSuccess);

  // The container password: a setting whose default is the built-in value.
  void SetContainerPassword(const QByteArray& password);
  static QByteArray DefaultContainerPassword();
  // Where Fetch looks when given no URL.
  static QString DefaultRemoteUrl();
  // Keys whose links carry credentials and must be https.
  static bool IsCredentialKey(const QString& key);

 private:
  bool Accept(const QString& key, const QString& value);
  void Put(const QString& key, const QString& value);

  mutable std::shared_mutex FLock;
  QHash<QString, QString> FURLDic;
  QStringList FKeys;
  QByteArray FPassword;
  // Lets a running fetch find out whether the table still exists.
  std::shared_ptr<TUrlContainer*> FSelf;
};
