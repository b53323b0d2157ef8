#include "services/cloud_records.h"

#include <yajl/yajl_gen.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "core/streams.h"
#include "services/hashids.h"

namespace cloud {

namespace {

constexpr const char* kAccountAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool StartsWith(const CString& text, const char* prefix) noexcept {
  return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool WriteAll(CStreamBase* stream, std::string_view text) {
  int32_t written = 0;
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  return stream->Write(text.data(), static_cast<int32_t>(text.size()), &written) == kStreamOk &&
         written == static_cast<int32_t>(text.size());
}

// A generator that refuses invalid UTF-8.
void Validating(CJsonGen& gen) { yajl_gen_config(gen, yajl_gen_validate_utf8, 1); }

bool GenKey(yajl_gen gen, const char* key) {
  return yajl_gen_string(gen, reinterpret_cast<const unsigned char*>(key), std::strlen(key)) == yajl_gen_status_ok;
}

// An integer member: a number, or a text of digits; -16384 when absent.
int64_t IntMember(yajl_val object, const char* key) {
  int64_t value = kJsonNoValue;
  if (!JsonTreeGetInt64(JsonTreeFind(object, key), value)) return kJsonNoValue;
  return value;
}

int32_t Int32Member(yajl_val object, const char* key) {
  const int64_t value = IntMember(object, key);
  return value == kJsonNoValue ? kJsonNoValue : static_cast<int32_t>(value);
}

}  // namespace

CReplyStream::CReplyStream() : stream(new CStreamMemory()) {}
CReplyStream::~CReplyStream() { stream->Release(); }

bool ReadReplyObject(CStreamBase* reply, const std::function<bool(yajl_val)>& reader) {
  if (!reply) return false;
  reply->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(reply);
  reply->Seek(0, 0, nullptr);
  return tree && YAJL_IS_OBJECT(tree->Root()) && reader(tree->Root());
}

// ---- errors ----

void AppendJsonErrors(CString& errors, yajl_val array) {
  if (!array || !YAJL_IS_ARRAY(array)) return;
  for (size_t i = 0; i < JsonTreeArraySize(array); ++i) {
    yajl_val item = JsonTreeArrayAt(array, i);
    if (!YAJL_IS_STRING(item)) continue;
    const char* text = YAJL_GET_STRING(item);
    if (!text || !*text) continue;
    if (!errors.IsEmpty()) errors += "\r\n";
    errors += text;
  }
}

void ComposeCloudError(CString& errors, CStreamBase* reply, int32_t code, const CString& contentType) {
  errors = CString();
  const bool json = StartsWith(contentType, "application/json") || StartsWith(contentType, "application/hal+json");
  if (!reply) {
    errors = "General error";
    return;
  }
  if (code <= 0) {
    errors = "Communication error";
    return;
  }
  if (!json) {
    if (code == 403) errors = "Permission denied";
    else if (code == 404) errors = "Requested item does not exist";
    else errors = CString::Formatted("Invalid server response, code = %d", code);
    return;
  }
  if (code < 400 && code != 403 && code != 404) return;
  reply->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(reply);
  reply->Seek(0, 0, nullptr);
  if (!tree || !YAJL_IS_OBJECT(tree->Root())) return;
  AppendJsonErrors(errors, JsonTreeFind(tree->Root(), "errors"));
  yajl_val children = JsonTreeFind(tree->Root(), "children");
  if (!children || !YAJL_IS_OBJECT(children)) return;
  for (size_t i = 0; i < JsonTreeObjectSize(children); ++i) {
    yajl_val child = JsonTreeValueAt(children, i);
    if (child && YAJL_IS_OBJECT(child)) AppendJsonErrors(errors, JsonTreeFind(child, "errors"));
  }
}

// ---- account ----

bool DecodeAccountId(const CString& hashid, const CString& salt, uint64_t& id) {
  const CHashids coder(salt.view(), 0, kAccountAlphabet);
  const std::vector<uint64_t> numbers = coder.Decode(hashid.view());
  if (numbers.empty()) return false;
  id = numbers.front();
  return true;
}

bool ReadAccount(yajl_val object, CJAccount& account, const CString& salt) {
  ReadHalLinks(object, account.Links, false);
  JsonTreeGetString(object, "first_name", account.FirstName);
  JsonTreeGetString(object, "last_name", account.LastName);
  if (!JsonTreeGetString(object, "email", account.Email)) return false;
  if (!JsonTreeGetString(object, "id", account.AccountId)) return false;
  uint64_t id = 0;
  if (DecodeAccountId(account.AccountId, salt, id))
    account.Id = CString::Formatted("%" PRIu64, id);
  return true;
}

bool ReadTopMeteoQuery(yajl_val object, CJTopMeteoQuery& query) {
  if (!object || !YAJL_IS_OBJECT(object)) return false;
  int64_t status = 0;
  if (!JsonTreeGetInt64(JsonTreeFind(object, "status"), status) || status < INT32_MIN || status > INT32_MAX)
    return false;
  query.Status = static_cast<int32_t>(status);
  JsonTreeGetString(object, "username", query.Username);
  JsonTreeGetString(object, "rootUri", query.RootUri);
  JsonTreeGetString(object, "lastError", query.LastError);
  JsonTreeGetDateTime(object, "lastUpdated", query.LastUpdated);
  while (query.UserRegions.GetSize() > 0) query.UserRegions.RemoveAt(query.UserRegions.GetSize() - 1);
  const yajl_val regions = JsonTreeFind(object, "userRegions");
  for (size_t i = 0; i < JsonTreeArraySize(regions); ++i) {
    const yajl_val item = JsonTreeArrayAt(regions, i);
    if (YAJL_IS_STRING(item)) query.UserRegions.Add(CString(YAJL_GET_STRING(item)));
  }
  query.Passwords.RemoveAll();
  const yajl_val passwords = JsonTreeFind(object, "passwords");
  for (size_t i = 0; i < JsonTreeObjectSize(passwords); ++i) {
    const yajl_val value = JsonTreeValueAt(passwords, i);
    if (YAJL_IS_STRING(value)) query.Passwords.Add(JsonTreeKeyAt(passwords, i), CString(YAJL_GET_STRING(value)));
  }
  return true;
}

bool ReadSport(yajl_val object, CString& sport) {
  CString data;
  if (!JsonTreeGetString(object, "data", data)) return false;
  JsonTreePtr inner = ParseJsonText(data.view());
  if (!inner) return false;
  yajl_val values = JsonTreeFind(inner->Root(), "confValues");
  if (!values || !YAJL_IS_OBJECT(values)) return false;
  return JsonTreeGetString(values, "pilot.mostlyFlying", sport);
}

bool WriteLocaleJson(CStreamBase* stream, const CString& locale) {
  if (!stream || locale.IsEmpty()) return false;
  CJsonGen gen;
  Validating(gen);
  if (yajl_gen_map_open(gen) != yajl_gen_status_ok || !JsonGenKeyString(gen, "locale", locale) ||
      yajl_gen_map_close(gen) != yajl_gen_status_ok)
    return false;
  return WriteAll(stream, gen.Text());
}

bool WriteIntegrationJson(CStreamBase* stream, const CJIntegrationQuery* query) {
  if (!stream || !query) return false;
  CJsonGen gen;
  Validating(gen);
  if (yajl_gen_map_open(gen) != yajl_gen_status_ok || !JsonGenKeyString(gen, "type", query->IntType) ||
      !JsonGenKeyString(gen, "provider", query->Provider) || !JsonGenKeyString(gen, "username", query->Username) ||
      !JsonGenKeyString(gen, "data", query->Data) || yajl_gen_map_close(gen) != yajl_gen_status_ok)
    return false;
  return WriteAll(stream, gen.Text());
}

// ---- flights ----

bool ReadMetaFlight(yajl_val object, CJMetaFlight& meta) {
  if (!JsonTreeGetDateTime(object, "flight_date", meta.FlightDate)) return false;
  JsonTreeGetString(object, "pilot", meta.Pilot);
  JsonTreeGetString(object, "copilot", meta.Copilot);
  JsonTreeGetString(object, "glider", meta.Glider);
  JsonTreeGetString(object, "glider_registration", meta.Registration);
  JsonTreeGetString(object, "competition_number", meta.CompetitionNumber);
  JsonTreeGetString(object, "takeoff_location", meta.TakeoffLocationName);
  JsonTreeGetString(object, "landing_location", meta.LandingLocationName);
  JsonTreeGetString(object, "meta_description", meta.AutoComment);
  JsonTreeGetDateTime(object, "takeoff_date", meta.TakeoffTime);
  JsonTreeGetDateTime(object, "landing_time", meta.LandingTime);
  meta.TimeZone = Int32Member(object, "timezone");
  meta.Duration = Int32Member(object, "duration");
  meta.Distance = Int32Member(object, "distance");
  meta.BoundingBox = CLoLaRect{};
  return true;
}

bool ReadFlight(yajl_val object, CJFlight& flight) {
  ReadJsonBaseRecord(object, flight);
  yajl_val embedded = JsonTreeFind(object, "_embedded");
  yajl_val upload = embedded && YAJL_IS_OBJECT(embedded) ? JsonTreeFind(embedded, "rel:upload") : nullptr;
  if (upload && YAJL_IS_OBJECT(upload)) {
    JsonTreeGetString(upload, "filename", flight.Name);
    flight.MetaFlight.FileSize = Int32Member(upload, "size");
  }
  yajl_val links = JsonTreeFind(object, "_links");
  yajl_val curies = links && YAJL_IS_OBJECT(links) ? JsonTreeFind(links, "curies") : nullptr;
  if (curies && YAJL_IS_ARRAY(curies)) {
    for (size_t i = 0; i < JsonTreeArraySize(curies); ++i) {
      yajl_val curie = JsonTreeArrayAt(curies, i);
      if (!curie || !YAJL_IS_OBJECT(curie)) continue;
      CString name, href;
      if (!JsonTreeGetString(curie, "name", name) || !(name == "flight")) continue;
      if (!JsonTreeGetString(curie, "href", href) || href.IsEmpty()) continue;
      href.Replace("{type}", "flight.igc");
      flight.FileUrl = href;
      break;
    }
  }
  if (flight.Name.IsEmpty() || flight.FileUrl.IsEmpty()) return false;
  ReadMetaFlight(object, flight.MetaFlight);
  return true;
}

bool ReadUploadStatus(CStreamBase* reply, CJUploadQueue& upload) {
  if (!reply) return false;
  reply->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(reply);
  reply->Seek(0, 0, nullptr);
  if (!tree || !YAJL_IS_OBJECT(tree->Root())) return false;
  if (!ReadJsonBaseRecord(tree->Root(), upload)) return false;
  if (!JsonTreeGetString(tree->Root(), "status", upload.status)) return false;
  JsonTreeGetString(tree->Root(), "flight_id", upload.flight_id);
  return true;
}

CString UploadDescription(int32_t size, const CString& hash, const CString& fileName, const CString& webhook) {
  CString name = fileName;
  name.RepairUtf8();  // a name in another code page still makes valid JSON
  CJsonGen gen(true);
  yajl_gen_config(gen, yajl_gen_indent_string, "  ");
  Validating(gen);
  bool ok = yajl_gen_map_open(gen) == yajl_gen_status_ok && JsonGenKeyInt(gen, "size", size) &&
            JsonGenKeyString(gen, "hash", hash) && JsonGenKeyString(gen, "filename", name) &&
            JsonGenKeyString(gen, "webhook", webhook) && GenKey(gen, "webhook_at") &&
            yajl_gen_array_open(gen) == yajl_gen_status_ok;
  for (const char* state : {"done", "error", "recalculate", "start"}) ok = ok && JsonGenString(gen, CString(state));
  ok = ok && yajl_gen_array_close(gen) == yajl_gen_status_ok && yajl_gen_map_close(gen) == yajl_gen_status_ok;
  if (!ok) return CString();
  std::string text(gen.Text());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return CString(text);
}

// ---- cloud record ----

void CCloudRecord::Read(CStreamBase* stream) {
  uid = fid = kJsonNoValue;
  hash = metadata = optimizations = CString();
  if (stream) {
    stream->Seek(0, 0, nullptr);
    JsonTreePtr tree = ParseJsonStream(stream);
    if (tree && YAJL_IS_OBJECT(tree->Root())) {
      yajl_val root = tree->Root();
      uid = IntMember(root, "uid");
      fid = IntMember(root, "fid");
      if (uid == kJsonNoValue) uid = -1;
      if (fid == kJsonNoValue) fid = -1;
      JsonTreeGetString(root, "hash", hash);
      JsonTreeGetString(root, "metadata", metadata);
      JsonTreeGetString(root, "optimizations", optimizations);
    }
  }
  if (uid == kJsonNoValue) {
    uid = fid = -1;
    hash = metadata = optimizations = CString();
  }
}

bool CCloudRecord::Write(CStreamBase* stream) const {
  if (!stream) return false;
  stream->Seek(0, 0, nullptr);
  stream->SetSize(0);
  CJsonGen gen;
  Validating(gen);
  const CString none = CString::Null();
  const bool ok = yajl_gen_map_open(gen) == yajl_gen_status_ok && JsonGenKeyInt(gen, "uid", uid) &&
                  JsonGenKeyInt(gen, "fid", fid) && JsonGenKeyString(gen, "hash", hash.IsEmpty() ? none : hash) &&
                  JsonGenKeyString(gen, "metadata", metadata.IsEmpty() ? none : metadata) &&
                  JsonGenKeyString(gen, "optimizations", optimizations.IsEmpty() ? none : optimizations) &&
                  yajl_gen_map_close(gen) == yajl_gen_status_ok;
  return ok && WriteAll(stream, gen.Text());
}

}  // namespace cloud
