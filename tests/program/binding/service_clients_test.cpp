// The service-client wrappers against the real library: who holds which
// reference of the secrets object, the class-level members, the guarded
// sign-in, and the operations that answer without a service.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

#include "binding/cloud_client.h"
#include "binding/cloud_secrets.h"
#include "binding/host_progress.h"
#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/rpost.h"
#include "binding/streams.h"

namespace {

struct TClientKind {
  const char* name;
  std::function<std::unique_ptr<TCWrapper>(const TICloudSecrets*)> make;
};

// Three client types, each built with its own constructor form. Both loops below run every entry,
// so every test covers the cloud, competition and anonymous clients the same way.
const TClientKind kClients[] = {
    {"TCCloud", [](const TICloudSecrets* s) { return std::make_unique<TCCloud>(true, QStringLiteral("tests"), s); }},
    {"TCCompRPost", [](const TICloudSecrets* s) { return std::make_unique<TCCompRPost>(false, s); }},
    {"TCAnonHandler", [](const TICloudSecrets* s) { return std::make_unique<TCAnonHandler>(s); }},
};

// The library's log folder points at a temporary folder while this lives.
class TLogFolder {
 public:
  // Points the library's log folder at the temporary folder. A trailing slash is added to the
  // folder path before it is converted to UTF-8.
  TLogFolder() { Host_CAppLog_SetLogFolder((FDir.path() + QLatin1Char('/')).toUtf8().constData()); }
  // Passing an empty folder when this object goes out of scope stops later tests from writing into
  // a folder that QTemporaryDir is about to delete.
  ~TLogFolder() { Host_CAppLog_SetLogFolder(""); }
  // Returns an empty QByteArray when the log file was never written or cannot be opened. A missing
  // log therefore fails a content check rather than throwing.
  QByteArray Read(const char* name) const {
    QFile file(QDir(FDir.path()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir FDir;
};

// Builds a memory stream over the given bytes. The size is narrowed to int32_t, so this suits only
// small test inputs.
std::unique_ptr<TCStreamMemory> StreamWith(const QByteArray& bytes) {
  auto stream = std::make_unique<TCStreamMemory>();
  stream->SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size()));
  return stream;
}

}  // namespace

// Each client is made with a new secrets object as the program makes them;
// whichever of the secrets wrapper and the client goes first, the object is
// released exactly as often as it was referenced: the test's own extra
// reference is the last one, and the sanitizer sees any use after the end.
TEST(ServiceClients, TheSecretsObjectEndsExactlyOnceWhicheverGoesFirst) {
  for (const TClientKind& kind : kClients) {
    // Both release orders run for each client. This checks that the client's reference does not
    // depend on the secrets wrapper still being alive, and the reverse.
    for (const bool secretsFirst : {true, false}) {
      SCOPED_TRACE(std::string(kind.name) + (secretsFirst ? ", secrets wrapper first" : ", client first"));
      std::unique_ptr<TICloudSecrets> secrets = TICloudSecrets::CreateNew();
      HostObj object = secrets->GetCObjPtr();
      ASSERT_EQ(Host_ICloudSecrets_AddRef(object), 2);  // the test's own
      std::unique_ptr<TCWrapper> client = kind.make(secrets.get());
      ASSERT_TRUE(client->OwnCObjPtr());
      if (secretsFirst) {
        secrets.reset();
        client.reset();
      } else {
        client.reset();
        secrets.reset();
      }
      // Release returns the count left after the test gives back its own reference. Zero means the
      // wrapper and the client each returned theirs exactly once. A count above zero means a leak;
      // a double release would have ended the object early.
      EXPECT_EQ(Host_ICloudSecrets_Release(object), 0) << "every other reference was given back, none twice";
    }
  }
}

TEST(ServiceClients, AClientWithoutSecretsIsMadeAndFreed) {
  for (const TClientKind& kind : kClients) {
    SCOPED_TRACE(kind.name);
    // The client is a temporary, so it is built and destroyed within this one statement. A null
    // secrets pointer must survive both steps.
    EXPECT_TRUE(kind.make(nullptr)->OwnCObjPtr());
  }
}

TEST(ServiceClients, VersionAndStreamHashNeedNoClient) {
  EXPECT_EQ(TCCloud::GetVersionInfo(), QStringLiteral("10.76"));
  QString hash = QStringLiteral("old");
  // Each call overwrites the "old" text. The expected results are 43 characters each, the same
  // length the anonymous-check test demands of its hash.
  EXPECT_TRUE(TCCloud::GetStreamHash(StreamWith({}).get(), hash));
  EXPECT_EQ(hash, QStringLiteral("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"));
  EXPECT_TRUE(TCCloud::GetStreamHash(StreamWith("abc").get(), hash));
  EXPECT_EQ(hash, QStringLiteral("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0"));
}

// A wrapper with no client behind it reaches the guarded sign-in, which
// refuses it: false, one orphan.log line, the error text and the out
// values as they were.
TEST(ServiceClients, TheSignInOfAMissingClientIsRefusedByTheLibrary) {
  TLogFolder logs;
  // A wrapper with a null object that does not own it. Every call on it reaches the library with a
  // null handle.
  TCCloud none(nullptr, false);
  QString errors = QStringLiteral("earlier ä");
  int32_t code = 77;
  int64_t serial = 5;
  // The serial is passed before the code. The checks below show that a refused sign-in writes none
  // of the three out values.
  EXPECT_FALSE(none.Login(QStringLiteral("pilot"), QStringLiteral("secret"), serial, code, errors));
  EXPECT_EQ(errors, QStringLiteral("earlier ä"));
  EXPECT_EQ(code, 77);
  EXPECT_EQ(serial, 5);
  const QByteArray orphan = logs.Read("orphan.log");
  EXPECT_TRUE(orphan.endsWith("] Host_CCloud_Login: arg1 rejected (NULL or low addr)\r\n")) << orphan.constData();
  EXPECT_EQ(orphan.count('\n'), 1);
  EXPECT_FALSE(orphan.contains("secret"));
}

// Calls the account client answers before any request: without a sign-in,
// or without a progress object.
TEST(ServiceClients, TheAccountClientFailsWithItsReasonWithoutAService) {
  std::unique_ptr<TICloudSecrets> secrets = TICloudSecrets::CreateNew();
  TCCloud cloud(false, QStringLiteral("tests"), secrets.get());
  // The secrets wrapper is dropped right away, so the client works only on the reference it took
  // itself.
  secrets.reset();
  // Empty proxy settings with port 0, set before any request is attempted.
  cloud.SetProxyData(QString(), QString(), 0, QString(), QString());
  TCJAccount account;
  int32_t code = -5;
  QString errors = QStringLiteral("before");
  // Without a sign-in, GetMe fails before any request. It sets the code to 0 and replaces the
  // earlier text with its own reason.
  EXPECT_FALSE(cloud.GetMe(&account, code, errors));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, QStringLiteral("Login failed"));

  TCJFlight flight;
  TCStreamMemory file;
  errors = QStringLiteral("untouched");
  // With a null progress object the upload returns false without touching the code or the error
  // text.
  EXPECT_FALSE(cloud.UploadFlightProgress(&flight, QStringLiteral("a.igc"), &file, nullptr, code, errors, nullptr));
  EXPECT_EQ(errors, QStringLiteral("untouched")) << "no progress object: nothing is called";
  EXPECT_FALSE(cloud.DeleteFlight(&flight, code, errors));
  EXPECT_EQ(errors, QStringLiteral("Unable to delete flight"));
  EXPECT_FALSE(cloud.DownloadFlight(&flight, &file, code, errors));
  EXPECT_EQ(errors, QStringLiteral("Unable to download file"));
}

TEST(ServiceClients, TheCompetitionClientWithoutSecretsServesItsTables) {
  TCCompRPost client(true, nullptr);
  const TCRPost& base = client;
  const TCNBase& root = client;
  // Viewed through its TCRPost and TCNBase bases, the same wrapper reports the same library
  // object. A cast through any base therefore reaches one handle.
  EXPECT_EQ(base.GetCObjPtr(), client.GetCObjPtr());
  EXPECT_EQ(root.GetCObjPtr(), client.GetCObjPtr());

  QString text = QStringLiteral("old");
  // Indexes into the library's type tables: 3 gives a MIME type, 5 an extension, 11 a subfolder. A
  // successful compose replaces the text.
  EXPECT_TRUE(client.ComposeMimeType(3, text));
  EXPECT_EQ(text, QStringLiteral("airspace/txt_openair"));
  EXPECT_TRUE(client.ComposeExtension(5, text));
  EXPECT_EQ(text, QStringLiteral(".da4"));
  EXPECT_TRUE(client.ComposeSubfolder(11, text));
  EXPECT_EQ(text, QStringLiteral("waypoint"));
  // Provider 2 and MIME type 12 lie outside their tables. Both return false and leave the text
  // from the last successful call.
  EXPECT_FALSE(client.ComposeProvider(2, text));
  EXPECT_EQ(text, QStringLiteral("waypoint")) << "outside the table the text stays";
  EXPECT_FALSE(client.ComposeMimeType(12, text));
  int32_t kind = -1;
  EXPECT_TRUE(client.ParseMimeType(QStringLiteral("Waypoint/GPX_Garmin"), kind));
  EXPECT_EQ(kind, 11);
  EXPECT_FALSE(client.ParseMimeType(QStringLiteral("image/png"), kind));
  EXPECT_EQ(kind, 11);

  // State of a Hello that never happened.
  EXPECT_FALSE(client.IsArchived());
  // Without a Hello there is no upload version (-1) and no class list. LockClass fails with its
  // own reason and leaves the code at 77.
  EXPECT_EQ(client.GetUploadVersion(12), -1);
  TCJsonArray classes;
  EXPECT_FALSE(client.GetClasses(&classes));
  int32_t code = 77;
  QString errors = QStringLiteral("before");
  EXPECT_FALSE(client.LockClass(12, code, errors));
  EXPECT_EQ(errors, QStringLiteral("No class found"));
  EXPECT_EQ(code, 77);
  EXPECT_EQ(client.GetLastResponse(), QString());
  EXPECT_EQ(client.GetVolantisVersion(), QString());
}

// The task-template texts: several in/out texts, each back in its place.
TEST(ServiceClients, TaskTemplateTextsComeBackEachInItsPlace) {
  TCCompRPost client(false, nullptr);
  QString tasks = QStringLiteral("t"), user = QStringLiteral("u"), date = QStringLiteral("d");
  int64_t version = 0;
  // Before any template has been parsed, GetTasks fails.
  EXPECT_FALSE(client.GetTasks(tasks, version, user, date)) << "no Hello read templates";
  EXPECT_TRUE(client.ParseTempTasksMeta(QStringLiteral("version=8\r\nuser=Jürgen\r\nmodified=2026-07-01 10:00:00\r\n"
                                                       "qzp\r\nTASKS"),
                                        version, user, date));
  EXPECT_EQ(version, 8);
  EXPECT_EQ(user, QStringLiteral("Jürgen"));
  EXPECT_EQ(date, QStringLiteral("2026-07-01 10:00:00"));
  EXPECT_TRUE(client.GetTasks(tasks, version, user, date));
  EXPECT_EQ(tasks, QStringLiteral("TASKS"));
  // The reverse layout, also with CR LF separators. With the last argument false the user line
  // comes out empty, so the passed user text never appears.
  EXPECT_EQ(client.ComposeTempTasksMeta(QStringLiteral("T"), 3, QStringLiteral("ignored"), QStringLiteral("d"), false),
            QStringLiteral("version=3\r\nuser=\r\nmodified=d\r\nqzp\r\nT"));
}

TEST(ServiceClients, AConversionOfNoQzbFileLeavesTheOutputAlone) {
  TCCompRPost client(false, nullptr);
  const auto notQzb = StreamWith("AC R\r\nAN not a qzb file\r\n");
  const auto out = StreamWith("kept");
  // The input is not in the expected format. The conversion fails and the output stream still
  // holds exactly its earlier four bytes.
  EXPECT_FALSE(client.ConvertQzbToOpenAir(notQzb.get(), out.get()));
  int32_t size = 0;
  const char* bytes = static_cast<const char*>(out->GetContentPtr(size));
  EXPECT_EQ(QByteArray(bytes, size), QByteArray("kept"));
}

TEST(ServiceClients, TheAnonymousCheckGivesTheFlightAndItsHash) {
  TCAnonHandler handler(nullptr);
  handler.SetProxyData(QString(), QString(), 0, QString(), QString());
  const auto in = StreamWith("AXYZ\nHFDTE010726\nB1200004730000N01130000EA0050000600\n");
  TCStreamMemory out;
  QString hash;
  EXPECT_TRUE(handler.CheckFlightStream(in.get(), &out, hash));
  EXPECT_EQ(hash.size(), 43);
  int32_t size = 0;
  const char* bytes = static_cast<const char*>(out.GetContentPtr(size));
  EXPECT_EQ(QByteArray(bytes, size), QByteArray("AANON\r\nHFDTE010726\r\nB1200004730000N01130000EA0050000600\r\n"));
  QString again;
  // Hashing the output stream with the cloud's stream hash reproduces the handler's hash. The
  // handler therefore hashes the anonymised bytes, not the input.
  EXPECT_TRUE(TCCloud::GetStreamHash(&out, again));
  EXPECT_EQ(again, hash) << "the statistics hash is the cloud's hash of the anonymised text";
}
