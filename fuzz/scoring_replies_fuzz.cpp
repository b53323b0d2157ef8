// Replies of the scoring and statistics services: the contest list, Hello
// (links, classes, locks, task templates), the file differences after an
// upload, archive links and the uploaded-flights list, all over the same
// bytes; the same bytes as a task-template text and as a flight to
// anonymise.
#include <string>

#include "core/containers.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "services/anon_handler.h"
#include "services/comp_client.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  // One client for the run, as the program keeps one per competition.
  static CCompRPost* client = new CCompRPost(false, nullptr);
  auto* reply = new CStreamMemory();
  reply->Write(data, static_cast<int32_t>(size), nullptr);
  reply->Seek(0, 0, nullptr);

  CString errors;
  auto* records = new CJsonArray();
  client->ParseContests(reply, records, errors);
  client->ParseHello(reply, errors);
  client->GetClasses(records);
  client->ParseFileDiffs(reply, records, errors);
  auto* lists = new CStringList();
  client->ParseArchiveLinks(reply, lists, lists, lists, errors);
  client->ParseFlightList(reply, records, errors);
  client->ParseFlightList(reply, records, errors);  // the second time against the first list
  lists->Release();
  records->Release();

  int64_t version = 0;
  CString user, date, tasks;
  client->ParseTempTasksMeta(CString(reinterpret_cast<const char*>(data), static_cast<int32_t>(size)), version, user,
                             date);
  client->GetTasks(tasks, version, user, date);

  CString hash;
  CAnonHandler::CheckFlightStream(reply, nullptr, hash);
  reply->Release();
  return 0;
}
