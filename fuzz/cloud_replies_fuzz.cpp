// Replies of the cloud account and flights services: the reply-error rules,
// the account, sport, flight, metadata and upload readers, the token reply
// and the cloud record, all over the same bytes.
#include <string>

#include "core/json_model.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "services/cloud_records.h"
#include "services/rpost.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  auto* reply = new CStreamMemory();
  reply->Write(data, static_cast<int32_t>(size), nullptr);
  reply->Seek(0, 0, nullptr);

  CString errors;
  for (int32_t code : {0, 200, 401, 403, 404, 500})
    for (const char* type : {"application/json", "application/hal+json", "text/html"}) {
      ComposeCloudError(errors, reply, code, CString(type));
      ComposeHttpError(errors, reply, code, CString(type));
    }

  auto* account = new CJAccount();
  auto* flight = new CJFlight();
  auto* integration = new CJTopMeteoQuery();
  CString sport;
  ReadReplyObject(reply, [&](yajl_val root) {
    ReadTopMeteoQuery(root, *integration);
    ReadAccount(root, *account, CString("Volantis-cloud-salt!"));
    ReadSport(root, sport);
    ReadFlight(root, *flight);
    ReadMetaFlight(root, flight->MetaFlight);
    return true;
  });
  integration->Release();
  flight->Release();
  account->Release();

  auto* upload = new CJUploadQueue();
  ReadUploadStatus(reply, *upload);
  upload->Release();

  CCloudRecord record;
  record.Read(reply);
  auto* out = new CStreamMemory();
  record.Write(out);
  out->Release();
  reply->Release();
  return 0;
}
