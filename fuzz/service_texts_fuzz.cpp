// Texts of the service replies that are no JSON: the server-time header,
// account ids in their Hashids form (decoded, and checked by encoding again)
// and the content type of a competition file download.
#include <string_view>

#include "core/cstring.h"
#include "services/comp_client.h"
#include "services/hashids.h"
#include "services/rpost.h"

using namespace cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseServerTime(CString(text));
  static const CHashids account("Volantis-cloud-salt!", 0, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  static const CHashids padded("salt", 16);
  account.Decode(text);
  padded.Decode(text);
  int32_t type = 0;
  CCompRPost::ParseMimeType(CString(text), type);
  return 0;
}
