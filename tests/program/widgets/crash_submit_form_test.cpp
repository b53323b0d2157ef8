// The problem report: mail settings fetched scrambled over https, the
// message with its logs and screenshot, and the form's failure state.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "binding/web_state.h"
#include "core/image_utils.h"
#include "core/prompt.h"
#include "core/scrambler.h"
#include "loopback_http_server.h"
#include "loopback_smtp_sink.h"
#include "widgets/crash_submit_form.h"
#include "core/report_sender.h"
#include "test_pki.h"
#include "pump_until.h"
#include "find_child.h"

namespace {

// Fills the file with size bytes of 'L' and returns the path, so callers can keep it.
QString WriteFile(const QString& path, qint64 size) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'L'));
  return path;
}

// The attachment's bytes out of the message.
QByteArray Attachment(const std::string& data, const std::string& name) {
  const std::string marker = "filename=\"" + name + "\"\r\n\r\n";
  const size_t at = data.find(marker);
  // An empty result means the message has no attachment of that name.
  if (at == std::string::npos) return {};
  const size_t start = at + marker.size();
  // The attachment ends at the next MIME boundary. Its base64 is broken into CRLF lines, which are
  // removed before decoding.
  const size_t end = data.find("\r\n--", start);
  QByteArray text = QByteArray::fromStdString(data.substr(start, end - start));
  text.replace("\r\n", "");
  return QByteArray::fromBase64(text);
}

// The HTTPS server answers every request with settingsJson scrambled for report settings. Mail
// goes to a local SMTP sink that records each message.
class Report : public ::testing::Test {
 protected:
  Report() {
    meta.SetHandler([this](const loopback::HttpRequest&) {
      loopback::HttpResponse answer = loopback::HttpResponse::Status(200);
      // settingsJson is read when each request arrives, so a test sets it before each Send.
      answer.body = EncryptStr(settingsJson, TScramblerKeyUse::ReportSettings).toStdString();
      return answer;
    });
    // The test certificate is self-signed: the user's own opt-out stands in.
    TCWebState::CheckSSL(false);
    QDir().mkpath(logs());
    // error.log is 1048577 bytes, one over 1 MiB. secret.txt sits outside the logs folder.
    WriteFile(QDir(logs()).filePath("tbs.log"), 10);
    WriteFile(QDir(dir.path()).filePath("secret.txt"), 10);
    crash = WriteFile(QDir(logs()).filePath("error.log"), 1048577);
    form.Base.MetaUrl = QString::fromStdString(meta.Url("/bugreport/info.dat"));
    form.Base.LogsDir = logs();
    form.Base.CrashFile = crash;
    // The sink speaks plain SMTP, so TLS is off.
    form.Base.MailTls = false;
    form.Base.BuildDate = QDate(2026, 3, 7);
    // Lines may be logged from another thread, so they are collected under the mutex.
    form.Base.Log = [this](const QString& line) {
      std::lock_guard<std::mutex> lock(mutex);
      log << line;
    };
    form.SettleMs = 0;
    form.FreshReportMs = 1000;
  }
  ~Report() override { TCWebState::CheckSSL(true); }
  QString logs() const { return dir.filePath("logs"); }
  // Points the mail server at the sink's port with empty credentials. The "to" list is optional,
  // and extra is appended inside the JSON object.
  QByteArray Settings(const QString& logsList, bool withTo = true, const QString& extra = {}) const {
    QString json = QString("{\"url\":\"127.0.0.1\",\"port\":\"%1\",\"username\":\"\",\"password\":\"\","
                           "\"from\":\"reports@maker.test\",%2\"logs\":[%3]%4}")
                       .arg(sink.Port())
                       .arg(withTo ? "\"to\":[\"desk@maker.test\",\"dev@maker.test\"]," : "")
                       .arg(logsList)
                       .arg(extra);
    return json.toUtf8();
  }
  // Clicks Send and pumps events until SendingFinished arrives. It returns true only if the signal
  // came exactly once.
  bool Send() {
    int finished = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&form, &TCrashSubmitForm::SendingFinished, [&] { ++finished; });
    form.ButtonSendClick();
    PumpUntil([&] { return finished > 0; });
    QObject::disconnect(connection);
    return finished == 1;
  }
  QStringList Log() {
    std::lock_guard<std::mutex> lock(mutex);
    return log;
  }

  QTemporaryDir dir;
  loopback::Identity identity = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  std::unique_ptr<loopback::OpenSslAcceptor> acceptor = identity.Acceptor();
  loopback::LoopbackHttpServer meta{acceptor.get()};
  loopback::LoopbackSmtpSink sink;
  QByteArray settingsJson;
  QString crash;
  QWidget mainWindow;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  // mainWindow is declared first, so the form is destroyed before its parent.
  TCrashSubmitForm form{&mainWindow};
  std::mutex mutex;
  QStringList log;
};

TEST_F(Report, TheMessageCarriesTextListedLogsAndScreenshot) {
  mainWindow.resize(200, 100);
  // The log list names a present log, the large one, a missing one, a path leading out of the
  // folder and an empty name. Only the first two are zipped.
  settingsJson = Settings("\"tbs.log\",\"error.log\",\"missing.log\",\"../secret.txt\",\"\"", true, ",\"screenshot\":true");
  // The CRLF and the Bcc line test header injection. The expected body has the line break removed
  // and the non-ASCII letter quoted-printable encoded.
  Child<QLineEdit>(form, "EditName")->setText("Jürgen\r\nBcc: evil@x.test");
  Child<QLineEdit>(form, "EditEmail")->setText("pilot@club.test");
  form.SetReportText("It froze.");
  Child<QCheckBox>(form, "CheckGDPR")->setChecked(true);
  EXPECT_TRUE(Child<QPushButton>(form, "ButtonSend")->isEnabled());
  ASSERT_TRUE(Send());
  EXPECT_EQ(form.LastResult(), 0);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& data = messages[0].data;
  // Both "to" entries receive the mail, each in angle brackets.
  EXPECT_EQ(messages[0].recipients, (std::vector<std::string>{"<desk@maker.test>", "<dev@maker.test>"}));
  EXPECT_NE(data.find("Subject: Volantis 10.76 2026.3.7 Usage Report\r\n"), std::string::npos);
  EXPECT_EQ(data.find("\r\nBcc:"), std::string::npos);  // no header slipped in
  EXPECT_NE(data.find("Reply-To: pilot@club.test\r\n"), std::string::npos);
  EXPECT_NE(data.find("Bugreport by: J=C3=BCrgenBcc: evil@x.test (pilot@club.test)\r\n\r\nIt froze."), std::string::npos);

  const TZipEntryList zipped = UnzipStreamToList(Attachment(data, "Logs.zip"));
  QStringList names;
  for (const TZipEntry& e : zipped) names << e.Name;
  EXPECT_EQ(names, (QStringList{"tbs.log", "error.log"}));
  EXPECT_FALSE(Attachment(data, "Screenshot.jpg").isEmpty());
  // The large crash report starts anew.
  EXPECT_FALSE(QFile::exists(crash));
  // The large error.log was moved aside to error-1.log after being sent.
  EXPECT_TRUE(QFile::exists(QDir(logs()).filePath("error-1.log")));
  EXPECT_TRUE(Log().contains("Skipping log ../secret.txt"));
  EXPECT_TRUE(Log().contains("Mail sent"));
}

TEST_F(Report, MissingSettingsEndInTheFailureState) {
  settingsJson = Settings("\"tbs.log\"", false);
  Child<QLineEdit>(form, "EditName")->setText("Anna");
  Child<QLineEdit>(form, "EditEmail")->setText("anna");
  Child<QCheckBox>(form, "CheckGDPR")->setChecked(true);
  form.ButtonSendClick();
  // The address "anna" is refused with a prompt before any request is made.
  EXPECT_EQ(prompt.Messages, std::vector<QString>{"Please enter a valid e-mail address."});
  Child<QLineEdit>(form, "EditEmail")->setText("anna@club.test");
  ASSERT_TRUE(Send());
  EXPECT_EQ(form.LastResult(), -1);
  EXPECT_FALSE(Child<QLabel>(form, "LabelError")->isHidden());
  EXPECT_EQ(Child<QLabel>(form, "LabelError")->text(), "Unable to send message");
  // After a failure the error label is shown and Send is enabled again, so the user can retry.
  EXPECT_TRUE(Child<QPushButton>(form, "ButtonSend")->isEnabled());
  EXPECT_TRUE(Log().contains("Failed to parse json, missing to"));
  EXPECT_TRUE(Log().contains("Unable to send mail (-1)"));
  EXPECT_TRUE(sink.Messages().empty());
  // No screenshot unless asked for.
  settingsJson = Settings("\"tbs.log\"");
  ASSERT_TRUE(Send());
  ASSERT_EQ(sink.Messages().size(), 1u);
  // Without "screenshot" in the settings, no Screenshot.jpg part is added.
  EXPECT_TRUE(Attachment(sink.Messages()[0].data, "Screenshot.jpg").isEmpty());
}

// The library's HTTP log is attached whole, and its state (on or off, its
// file) is the user's before and after.
TEST_F(Report, TheLibrarysHttpLogIsAttachedWithoutSwitchingIt) {
  struct LogOff {
    // Turns the library log off at scope exit, even when an ASSERT returns early.
    ~LogOff() { TCWebState::SetLogFile(QString()); }
  } logOff;
  const QString httpLog = QDir(logs()).filePath("clouddll.log");
  const auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const auto attached = [](const loopback::SmtpMessage& m) {
    for (const TZipEntry& e : UnzipStreamToList(Attachment(m.data, "Logs.zip")))
      if (e.Name == "clouddll.log") return e.Data;
    // "(none)" makes a missing entry fail the comparisons visibly.
    return QByteArray("(none)");
  };
  settingsJson = Settings("\"clouddll.log\"");
  Child<QLineEdit>(form, "EditName")->setText("Anna");
  Child<QLineEdit>(form, "EditEmail")->setText("anna@club.test");
  Child<QCheckBox>(form, "CheckGDPR")->setChecked(true);

  // On: the settings request just made is in the attachment; the mail
  // traffic after it goes on in the same file.
  TCWebState::SetLogFile(httpLog);
  ASSERT_TRUE(Send());
  ASSERT_EQ(form.LastResult(), 0);
  TCWebState::SetLogFile(QString());
  ASSERT_EQ(sink.Messages().size(), 1u);
  const QByteArray first = attached(sink.Messages()[0]);
  EXPECT_TRUE(first.contains("GET /bugreport/info.dat")) << first.constData();
  EXPECT_TRUE(first.contains("< HTTP/"));
  // The attached copy was taken before the SMTP exchange, so it has the request but no EHLO. The
  // file itself goes on to hold both.
  EXPECT_FALSE(first.contains("EHLO"));
  const QByteArray whole = read(httpLog);
  EXPECT_TRUE(whole.startsWith(first));
  EXPECT_TRUE(whole.contains("EHLO"));

  // Off: the file is attached as it stands and nothing is written to it.
  ASSERT_TRUE(Send());
  ASSERT_EQ(sink.Messages().size(), 2u);
  EXPECT_EQ(attached(sink.Messages()[1]), whole);
  EXPECT_EQ(read(httpLog), whole);
  // Attaching a log that is off leaves no tmp folder behind.
  EXPECT_FALSE(QFile::exists(QDir(logs()).filePath("tmp")));

  // On and over 1 MiB: the full file moves aside complete and the library
  // writes the mail traffic into a new one.
  TCWebState::SetLogFile(httpLog);
  {
    QFile f(httpLog);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Pushes the log over 1 MiB before the settings request is added.
    f.write(QByteArray(1048577, 'H'));
  }
  ASSERT_TRUE(Send());
  ASSERT_EQ(form.LastResult(), 0);
  TCWebState::SetLogFile(QString());
  const QByteArray moved = read(QDir(logs()).filePath("clouddll-1.log"));
  EXPECT_TRUE(moved.contains("GET /bugreport/info.dat"));
  EXPECT_FALSE(moved.contains("EHLO"));
  EXPECT_TRUE(read(httpLog).contains("EHLO"));
  // The new file holds only the mail traffic and stays under 1 MiB.
  EXPECT_LT(read(httpLog).size(), 1048576);
}

// Sending writes the stacks of the program's threads into the crash report.
TEST_F(Report, SendingAddsAFreshReportOfEveryThread) {
  std::mutex parkLock;
  std::condition_variable parkChanged;
  bool release = false, parked = false;
  // A named thread parked on the condition variable, so it is alive with a known name while the
  // report is written.
  std::thread helper([&] {
    pthread_setname_np(pthread_self(), "report-helper");
    std::unique_lock<std::mutex> lock(parkLock);
    parked = true;
    parkChanged.notify_all();
    parkChanged.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(parkLock);
    // Sending waits until the helper is parked, so its stack is in the wait.
    parkChanged.wait(lock, [&] { return parked; });
  }
  WriteFile(crash, 10);
  settingsJson = Settings("\"error.log\"");
  Child<QLineEdit>(form, "EditName")->setText("Anna");
  Child<QLineEdit>(form, "EditEmail")->setText("anna@club.test");
  Child<QCheckBox>(form, "CheckGDPR")->setChecked(true);
  // The result is kept and the helper is released before any ASSERT. Otherwise an early return
  // would destroy a joinable std::thread, which terminates the program.
  const bool sent = Send();
  {
    std::lock_guard<std::mutex> lock(parkLock);
    release = true;
  }
  parkChanged.notify_all();
  helper.join();
  ASSERT_TRUE(sent);
  ASSERT_EQ(sink.Messages().size(), 1u);
  const TZipEntryList zipped = UnzipStreamToList(Attachment(sink.Messages()[0].data, "Logs.zip"));
  ASSERT_EQ(zipped.size(), 1u);
  const QByteArray report = zipped.front().Data;
  // The fresh report is appended after the 10 'L' bytes already in error.log.
  EXPECT_TRUE(report.startsWith(QByteArray(10, 'L')));
  EXPECT_TRUE(report.contains("Usage report "));
  EXPECT_TRUE(report.contains("(current):\r\n"));
  const QByteArray head = "\"report-helper\":\r\n";
  const qsizetype at = report.indexOf(head);
  ASSERT_GE(at, 0) << report.constData();
  // Its own frames, not a note that it was not heard.
  const qsizetype next = report.indexOf("\r\nThread ", at);
  // Takes the text from the helper's heading to the next "\r\nThread ", or to the end. Three or
  // more line breaks mean frames were listed.
  const QByteArray section = report.mid(at + head.size(), next < 0 ? -1 : next - at - head.size());
  EXPECT_GE(section.count("\r\n"), 3) << section.constData();
}

}  // namespace
