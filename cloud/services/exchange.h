// Flight-exchange uploads: one flight log sent to XC Globe, DHV-XC,
// XContest or the OLC on the pilot's behalf. The host builds the form as a
// field list (name -> value, in the order to post) and reads the outcome
// from the controls the upload appends: one control whose Errors holds the
// message and Code the outcome number, or (XContest) the service's form
// controls that still need an answer.
//
// Each request is a new one of default settings (no proxy); the addresses,
// the XContest client key and secret and the OLC client key come from the
// service settings (service_config.h). Keys, secrets, tickets, their hashes
// and the pilot's password never reach a log.
//
// Threads: every call uses its own objects, requests and files; calls may
// run on several threads at once (two OLC uploads with the same paths
// overwrite each other's files).
#pragma once

#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/json_model.h"
#include "core/json_tree.h"
#include "services/exchange_controls.h"
#include "services/service_config.h"

namespace cloud {

class CStreamBase;

// A stateless facade.
class CExchange {
 public:
  // stream: the IGC flight log, open. True when XC Globe answered "OK".
  static bool UploadToXCGlobe(CHashList* fields, CStreamBase* stream, CExControls* result);
  // "file_path" is sent as "igcfn" (the bare name). True whenever the
  // service answered 2xx; the control carries the reply for the host to judge.
  static bool UploadToDHVXC(CHashList* fields, CStreamBase* stream, CExControls* result);
  // Ticket, sign-in ("login[username]", "login[password]", removed from
  // fields once it succeeded) and claim (fields, "flight[tracklog]" as the
  // file). True when the flight was claimed.
  static bool UploadToXContest(CHashList* fields, CStreamBase* stream, CExControls* result);
  // The fields name the IGC file and the XML and zip files to write; on
  // success the control's Name is the upload's client date.
  static bool UploadToOLC(CHashList* fields, CExControls* result);

  // 0 when the configuration's Version is below its VersionApi; else 2 when
  // version is at least Version, 1 when it is older.
  static int32_t CheckPlatformStatus(const CJShareConfig* config, int32_t version) noexcept;
};

// ---- shared pieces ----

// True when stream is an open flight; otherwise appends "Stream error"
// (-3) to result: nothing may be sent without the flight.
bool HasFlight(CStreamBase* stream, CExControls& result);

// The stream from its position to its end; empty for none.
CString StreamToString(CStreamBase* stream);
// Lower-case hex of the SHA-1 of the text's bytes (40 characters).
CString Sha1Hex(const CString& text);
// The part of a path after the last "/", "\" or ":".
CString ExchangeFileName(const CString& path);
// The file name without its extension; the UTC time now when that is
// empty; ":" made "-".
CString MakeIgcBaseName(const CString& path);

// ---- XC Globe ----

// The message and outcome of an XC Globe reply (0 for "OK").
void XcGlobeOutcome(const CString& reply, CString& message, int32_t& code);

// ---- XContest ----

// Hashes of the gate: sha1hex(key + secret) and sha1hex(ticket + key + secret).
CString XContestTicketHash(const CServiceConfig& config);
CString XContestRequestHash(const CServiceConfig& config, const CString& ticket);
// The controls of a refused claim's form into result, each with Code 1; an
// outcome control (-10 / -9) when none carries messages or choices.
void ParseClaimControls(yajl_val reply, CExControls& result);

// ---- OLC ----

// The pre-upload description document, written anew at xmlPath; false when
// the file cannot be written in full. olcAddress gives the schema host.
bool WriteOlcPreUploadXml(const CString& xmlPath, const CString& igcFileName, const CString& login,
                          const CString& flightType, const CString& softwareVersion, const CString& clientDate,
                          const CString& olcAddress);
// The IGC file and the description packed into a zip file written anew at
// zipPath (entries in that order); false with message when a step fails.
bool WriteOlcPackage(const CString& zipPath, const CString& igcPath, const CString& igcName, const CString& xmlPath,
                     const CString& xmlName, CString& message);
// sha1hex("/" + igc name + client date + "volantis" + client key).
CString OlcSignature(const CString& igcFileName, const CString& clientDate, const CString& clientKey);
// The claim page the host opens after an upload, with three "%s": login
// name, client date, flight type. Built once from the OLC address.
const char* OlcClaimUrlFormat();

}  // namespace cloud
