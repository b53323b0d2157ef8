// Problem reports by mail: the mail settings come scrambled from the URL
// table's "BUGREPORT_META" link (https only) at send time and are never
// stored; the message carries the user's text, the listed logs zipped as
// "Logs.zip" and, when the settings ask for it, a screenshot. Runs on a
// worker thread; each stage is logged.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct TReportMailSettings {
  QString Url;  // "smtp://host:port"
  QString Username, Password;  // never stored or logged
  QString From;
  QStringList To;
  QStringList Logs;
  bool Screenshot = false;
};

struct TReportInput {
  QString Name, Email, Text;
  // The link of the mail settings; only https is fetched.
  QString MetaUrl;
  QString LogsDir;
  // The crash-report file that "error.log" stands for.
  QString CrashFile;
  QByteArray ScreenshotJpeg;  // empty: none
  QDate BuildDate;
  // The mail server is asked for TLS.
  bool MailTls = true;
  // A stage of the sending (tbs.log).
  std::function<void(const QString& line)> Log;
};

// The mail settings of the unscrambled reply; nullopt (and the log line)
// when a member is missing or of another type.
std::optional<TReportMailSettings> ParseReportMailSettings(const QByteArray& json,
                                                          const std::function<void(const QString&)>& log);
// RFC 2047 form of a header text; CR and LF are dropped first.
QString EncodeHeaderWord(const QString& text);
QByteArray QuotedPrintable(const QByteArray& utf8);
// The log files of the settings that exist, in their order, zipped; a file
// over 1 MiB is then renamed "<name>-<n>.<ext>" so the next report starts a
// new one. Names other than plain file names in the logs folder are skipped.
QByteArray ZipReportLogs(const TReportInput& input, const QStringList& logs);
// The whole message as the mail server gets it.
QByteArray BuildReportMessage(const TReportInput& input, const TReportMailSettings& settings, const QByteArray& logsZip);
// Fetches the settings and sends; 0 when the mail went out, -1 when the
// settings were not obtained, otherwise the mail sending's code.
int SendReport(const TReportInput& input);
