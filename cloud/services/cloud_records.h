// Readers and writers of the cloud account and flights services' records:
// the account, its sport setting, flights and their metadata, the upload
// record, the optional cloud record of an upload, the locale and
// integration bodies, and the error text composed from a reply.
//
// Readers take parsed replies (outside bytes) and leave their outputs as
// they were where a member is missing or of another kind.
#pragma once

#include <cstdint>
#include <functional>

#include "core/cstring.h"
#include "core/json_model.h"
#include "core/json_tree.h"

namespace cloud {

class CStreamBase;
class CStreamMemory;

// The service's record of one upload: its processing state and, once done,
// the new flight's id. Both unset (null) at construction.
class CJUploadQueue : public CJsonBase {
 public:
  CString status = CString::Null();
  CString flight_id = CString::Null();
};

// The optional record a caller passes with an upload.
struct CCloudRecord {
  int64_t uid = kJsonNoValue;
  int64_t fid = kJsonNoValue;
  CString hash, metadata, optimizations;

  // From the rest of a stream; a stream that is no JSON object gives uid
  // and fid -1 and empty texts.
  void Read(CStreamBase* stream);
  // Empties the stream, then writes the compact JSON object (numbers of
  // -16384 and empty texts left out). False when a write fails.
  bool Write(CStreamBase* stream) const;
};

// The error text of a cloud reply: the service's "errors" (and those of
// "children"/*/"errors") joined by CR LF for JSON error replies, else a
// fixed text for the status.
void ComposeCloudError(CString& errors, CStreamBase* reply, int32_t code, const CString& contentType);
// Appends each non-empty string of a JSON array to errors, CR LF between.
void AppendJsonErrors(CString& errors, yajl_val array);

// Hashids coder of account ids: the account service's alphabet, minimum
// length 0, the salt of the configuration.
bool DecodeAccountId(const CString& hashid, const CString& salt, uint64_t& id);

// "_links" (appended), names, "email" and "id" (both required); Id becomes
// the decoded account number when "id" decodes.
bool ReadAccount(yajl_val object, CJAccount& account, const CString& salt);
// "data" (a JSON text) -> "confValues" -> "pilot.mostlyFlying".
bool ReadSport(yajl_val object, CString& sport);
// A weather integration's access record: "status" (number) is required;
// "username", "rootUri", "lastError" (strings), "lastUpdated" (ISO 8601),
// "userRegions" (array of strings) and "passwords" (object of strings) are
// read when present and of their kind.
bool ReadTopMeteoQuery(yajl_val object, CJTopMeteoQuery& query);
// {"locale": ...}; nothing and false for an empty locale.
bool WriteLocaleJson(CStreamBase* stream, const CString& locale);
// {"type", "provider", "username", "data"}, unset texts left out; nothing
// for a missing query.
bool WriteIntegrationJson(CStreamBase* stream, const CJIntegrationQuery* query);

// Base record, "_embedded"/"rel:upload" name and size, the "flight" curie as
// download link ("{type}" -> "flight.igc"), then the metadata; true only
// with a name and a download link.
bool ReadFlight(yajl_val object, CJFlight& flight);
// False (nothing read) without a "flight_date" date.
bool ReadMetaFlight(yajl_val object, CJMetaFlight& meta);
// An object with the base record and a string "status".
bool ReadUploadStatus(CStreamBase* reply, CJUploadQueue& upload);

// A reply (or body) in memory, released with the holder.
struct CReplyStream {
  CStreamMemory* stream;
  CReplyStream();
  ~CReplyStream();
  CReplyStream(const CReplyStream&) = delete;
  CReplyStream& operator=(const CReplyStream&) = delete;
};

// Runs reader(root) over the reply parsed as a JSON object; false when it
// is none. The stream is left at its start.
bool ReadReplyObject(CStreamBase* reply, const std::function<bool(yajl_val)>& reader);

// The JSON description of an upload (two-space indentation, LF line ends).
CString UploadDescription(int32_t size, const CString& hash, const CString& fileName, const CString& webhook);

}  // namespace cloud
