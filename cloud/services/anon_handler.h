// The anonymous statistics upload: an IGC flight reduced to its date header
// and its fix and extension records, marked "AANON", hashed, and sent to the
// statistics service only when the service asks for it.
//
// Threads: any thread; each request makes its own HTTP client, so uploads
// of several threads do not wait for each other. The service clock behind
// the signed header is the process-wide one of CRPost.
//
// Addresses: the statistics address is the URL table's "ANON" entry (the
// configured statistics address when there is none), always over https.
// The signed header goes only to the configured statistics host.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "services/rpost.h"

namespace cloud {

class CStreamBase;
class CWebRequest;
struct ICloudSecrets;

class CAnonHandler : public CRPost {
 public:
  // Adds a reference to secrets and gives up only that one when it goes.
  explicit CAnonHandler(ICloudSecrets* secrets);
  ~CAnonHandler() override;

  // The proxy of the hash query, the upload, and the service-clock request
  // that signing may need.
  void SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                    const CString& password);

  // Writes the anonymised text of the IGC text in in to out (emptied first;
  // a memory stream of its own when out is null) and its hash to hash.
  // False (hash empty) for no input, an unreadable or unwritable stream, or
  // a flight without a kept line.
  static bool CheckFlightStream(CStreamBase* in, CStreamBase* out, CString& hash);
  // The same from the file fileIn; fileOut (may be empty) is replaced by the
  // anonymised text. The output may hold part of it after a failure.
  static bool CheckFlightFile(const CString& fileIn, const CString& fileOut, CString& hash);

  // Asks whether the service holds a flight with this hash: true for 200
  // (it wants the flight); code 204 means it has it.
  bool QueryHash(const CString& hash, int32_t& code, CString& errors);
  // Sends the anonymised text strm when the service asks for it; true when
  // it was sent or the service already had it.
  bool UploadAnonFlightStream(CStreamBase* strm, const CString& hash);
  // Not supported: always false.
  static bool UploadAnonFlightFile(const CString& anonFile, const CString& hash);

  using CRPost::GetAnonAuthHdr;
  // The statistics service's address (https, no trailing "/").
  CString StatisticsAddress() const;

 private:
  // The header text for a request to the statistics address; empty (and
  // true) when that address is not the configured statistics host.
  bool Header(CString& header, int32_t& code, CString& errors);
  void Prepare(CWebRequest& web);

  CString FConfiguredAddress;
};

}  // namespace cloud
