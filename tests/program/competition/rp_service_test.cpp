// The classes of a competition with their upload versions: "uv.meta" in a
// container, the order of class lists, and the entries downloaded links go
// under.
#include <gtest/gtest.h>

#include "binding/json_records.h"
#include "binding/rpost.h"
#include "competition/rp_service.h"
#include "competition_fixture.h"
#include "loopback_http_server.h"

namespace {

std::unique_ptr<TCJCompClassInfo> Info(int64_t id, const QString& name, int64_t version) {
  auto info = std::make_unique<TCJCompClassInfo>();
  info->SetID(id);
  info->SetName(name);
  info->SetUploadVersion(version);
  return info;
}

// Returns the data of the first entry named exactly "uv.meta" in lower case, or an empty array
// when no entry has that name.
QByteArray UvText(const QByteArray& container) {
  for (const auto& e : UnzipStreamToList(container))
    if (e.Name == QLatin1String("uv.meta")) return e.Data;
  return {};
}

}  // namespace

TEST(UploadVersions, TheOpenClassComesFirst) {
  TModelScope scope;
  TClassInfoList list;
  list.push_back(Info(12, QStringLiteral("Club"), 3));
  list.push_back(Info(7, QStringLiteral("Open"), 5));
  // The container already holds an upper-case "UV.META". After the write it still has two entries
  // and a lower-case "uv.meta" is found, so the old entry is replaced whatever its case.
  QByteArray container = ZipListToStream({{QStringLiteral("contest.db"), "db"}, {QStringLiteral("UV.META"), "old"}});
  // The last two arguments are the test flag (true) and the open class id (7).
  ASSERT_TRUE(TRPService::WriteUploadVersions(list, container, true, 7));
  // Each line is the "#TESTRP" prefix, the id, a tab, the upload version, a tab, the name and
  // CRLF. Class 7 comes first although it was pushed second.
  EXPECT_EQ(UvText(container), QByteArray("#TESTRP7\t5\tOpen\r\n#TESTRP12\t3\tClub\r\n"));
  EXPECT_EQ(UnzipStreamToList(container).size(), 2u);

  TClassInfoList back;
  int64_t open = 0;
  bool test = false;
  // Reading recovers the test flag from the prefix and the open class from the first line.
  ASSERT_TRUE(TRPService::ReadUploadVersions(back, container, open, test));
  EXPECT_TRUE(test);
  EXPECT_EQ(open, 7);
  ASSERT_EQ(back.size(), 2u);
  // The second entry is Club, so classes come back in the order they were written.
  EXPECT_EQ(back[1]->GetID(), 12);
  EXPECT_EQ(back[1]->GetUploadVersion(), 3);
  EXPECT_EQ(back[1]->GetName(), QStringLiteral("Club"));
}

TEST(UploadVersions, LinesAsTheyRead) {
  TModelScope scope;
  struct TCase {
    QByteArray text;
    int64_t open;
    QStringList names;
  };
  const TCase cases[] = {
      {"x\t1\tBad\r\n7\t2\tOpen\r\n", -1, {"Open"}},          // a malformed first line names no open class
      {"7\t2\t15 m\r\n", 7, {"15 m"}},                        // blanks in a name survive
      {"7\t2\tTwo  blanks\r\n", 7, {"Two blanks"}},           // two blanks come back as one
      {"9 4\r\n", 9, {"9"}},                                  // no name: the id
      {"1\r\n", -1, {}},                                      // too few fields
  };
  for (const auto& c : cases) {
    TClassInfoList list;
    int64_t open = 0;
    bool test = true;
    // The test flag starts as true, and every case expects false, since none of these lines has
    // the prefix.
    ASSERT_TRUE(TRPService::ReadUploadVersions(list, ZipListToStream({{QStringLiteral("uv.meta"), c.text}}), open, test));
    EXPECT_FALSE(test);
    EXPECT_EQ(open, c.open) << c.text.toStdString();
    QStringList names;
    for (const auto& i : list) names << i->GetName();
    EXPECT_EQ(names, c.names) << c.text.toStdString();
  }
  TClassInfoList list;
  int64_t open = 0;
  bool test = false;
  // A container with no "uv.meta" fails and leaves the open class at -1. A stream that is not a
  // zip also fails.
  EXPECT_FALSE(TRPService::ReadUploadVersions(list, ZipListToStream({{QStringLiteral("contest.db"), "db"}}), open, test));
  EXPECT_EQ(open, -1);
  EXPECT_FALSE(TRPService::ReadUploadVersions(list, QByteArray("no zip"), open, test));
}

TEST(UploadVersions, ClassesSortByTheirWholeId) {
  TModelScope scope;
  TClassInfoList list;
  // This id is 4294967297, and its low 32 bits are 1. Comparing only those bits would put it
  // before 2, and the expected order rules that out.
  list.push_back(Info((int64_t(1) << 32) + 1, QStringLiteral("High"), 0));
  list.push_back(Info(2, QStringLiteral("Low"), 0));
  TRPService::SortById(list);
  EXPECT_EQ(list[0]->GetID(), 2);
  EXPECT_EQ(list[1]->GetID(), (int64_t(1) << 32) + 1);
}

TEST(ServiceDownloads, LinkedFilesGoUnderTheirKindsFolder) {
  TModelScope scope;
  // ".qzp" maps to waypoint/ and ".qzb" or ".txt" to airspace/. The extension is matched in any
  // case and the name keeps its own case. ".igc" stays at the top level, while other extensions
  // and a link ending in a slash give no entry name.
  const std::pair<const char*, const char*> cases[] = {
      {"https://x/files/alps.qzp", "waypoint/alps.qzp"}, {"https://x/a/ALPS.QZB", "airspace/ALPS.QZB"},
      {"https://x/as.txt", "airspace/as.txt"},          {"https://x/f/1.igc", "1.igc"},
      {"https://x/notes.pdf", ""},                       {"https://x/dir/", ""},
  };
  for (const auto& [link, entry] : cases)
    EXPECT_EQ(TRPService::UrlEntryName(QString::fromLatin1(link)), QString::fromLatin1(entry)) << link;
}

TEST(ServiceDownloads, LinkedFilesAreFetchedIntoTheArchive) {
  TModelScope scope;
  loopback::LoopbackHttpServer server;
  // Only the two paths below answer 200; any other path gets 404.
  server.SetHandler([](const loopback::HttpRequest& r) {
    if (r.path == "/files/alps.qzp") return loopback::HttpResponse::Status(200, "points");
    if (r.path == "/files/notes.pdf") return loopback::HttpResponse::Status(200, "pdf");
    return loopback::HttpResponse::Status(404, "gone");
  });
  const auto url = [&](const char* path) { return QString::fromStdString(server.Url(path)); };
  TCCompRPost client(true, nullptr);
  TZipEntryList entries;
  QString errors;
  int32_t code = 0;
  // Of the three links, only alps.qzp ends up in the archive. The pdf has no entry name, and
  // gone.qzb answers 404. The errors and the code are not checked here.
  TRPService::AddFilesFromUrls(client, entries, errors, code,
                               {url("/files/alps.qzp"), url("/files/notes.pdf"), url("/files/gone.qzb")});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, QStringLiteral("waypoint/alps.qzp"));
  EXPECT_EQ(entries[0].Data, QByteArray("points"));
}
