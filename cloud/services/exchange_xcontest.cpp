// XContest: ticket, sign-in and claim through the service's gate.
#include <cstring>

#include "core/streams.h"
#include "services/exchange.h"
#include "services/exchange_request.h"

namespace cloud {

namespace {

const char* const kUserField = "login[username]";
const char* const kPasswordField = "login[password]";

// The gate session of one upload: its secrets, masked in every request.
struct XContestSession {
  CServiceConfig config;
  CString ticketHash;
  CString ticket;
  CString requestHash;
  CString authTicket;
  CString password;

  void MaskAll(CExchangeRequest& request) const {
    for (const CString* secret : {&config.xContestKey, &config.xContestSecret, &ticketHash, &ticket, &requestHash,
                                  &authTicket, &password})
      request.Mask(*secret);
  }
  // The gate request address; every value URL-encoded.
  CString RequestUrl(CExchangeRequest& request) const {
    return config.xContest +
           CString::Formatted("/api/gate/request/?flight&key=%s&ticket=%s&hash=%s&authticket=%s&lng=%s&autocomplete=Y",
                              request.Escape(config.xContestKey).c_str(), request.Escape(ticket).c_str(),
                              request.Escape(requestHash).c_str(), request.Escape(authTicket).c_str(), "en");
  }
};

CString HttpError(int32_t status) {
  return CString::Formatted("Webrequest error\nhttp code: %u", static_cast<unsigned>(status));
}

// The reply as a JSON tree (null when it is none).
JsonTreePtr ReplyJson(const CExchangeRequest& request) {
  request.Reply()->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(request.Reply());
  request.Reply()->Seek(0, 0, nullptr);
  return tree;
}

bool IsTrue(yajl_val object, const char* key) {
  yajl_val node = JsonTreeFind(object, key);
  return node && YAJL_IS_TRUE(node);
}

bool GetTicket(XContestSession& session, CString& message) {
  CExchangeRequest request({});
  session.MaskAll(request);
  const CString url = session.config.xContest + CString::Formatted("/api/gate/ticket/?key=%s&hash=%s",
                                                                   request.Escape(session.config.xContestKey).c_str(),
                                                                   request.Escape(session.ticketHash).c_str());
  if (!request.Get(url, 3)) {
    message = HttpError(request.Status());
    return false;
  }
  JsonTreePtr tree = ReplyJson(request);
  if (!tree) {
    message = CString::Formatted("Error parsing json from xcontest start session, code: %u",
                                 static_cast<unsigned>(request.Status()));
    return false;
  }
  CString ticket;
  if (!JsonTreeGetString(tree->Root(), "ticket", ticket) || ticket.IsEmpty()) {
    message = CString::Formatted("Error starting session with xcontest: %s", request.ReplyText().c_str());
    return false;
  }
  session.ticket = ticket;
  return true;
}

bool Login(XContestSession& session, const CString& user, CString& message) {
  CExchangeRequest request({});
  session.MaskAll(request);
  CStringList names, values;
  names.Add(CString(kUserField));
  values.Add(user);
  names.Add(CString(kPasswordField));
  values.Add(session.password);
  if (!request.PostForm(session.RequestUrl(request), names, values, false)) {
    message = HttpError(request.Status());
    return false;
  }
  JsonTreePtr tree = ReplyJson(request);
  if (!tree) {
    message =
        CString::Formatted("Error parsing json from xcontest login, code: %u", static_cast<unsigned>(request.Status()));
    return false;
  }
  if (IsTrue(tree->Root(), "success")) {
    JsonTreeGetString(tree->Root(), "authTicket", session.authTicket);
    return true;
  }
  message = "Error loging in to xcontest";
  yajl_val error = JsonTreeFind(tree->Root(), "error");
  if (error && YAJL_IS_OBJECT(error)) JsonTreeGetString(error, "message", message);
  return false;
}

bool Claim(XContestSession& session, CStreamBase* flight, const CHashList& fields, CExControls& result) {
  CExchangeRequest request({});
  session.MaskAll(request);
  int32_t tracklog = -1;
  for (int32_t i = 0; i < fields.GetSize(); ++i)
    if (CStringList::CompareNoCase(fields.GetKey(i).view(), "flight[tracklog]") == 0) tracklog = i;
  CWebUpload file;
  file.contentType = "TYPE_FILE";  // the form's control type, as the gate expects it
  file.stream = flight;
  CStringList names, values;
  for (int32_t i = 0; i < fields.GetSize(); ++i) {
    names.Add(fields.GetKey(i));
    values.Add(fields.GetValueAt(i), i == tracklog ? &file : nullptr);
  }
  CString message;
  const bool delivered = request.PostForm(session.RequestUrl(request), names, values, false);
  JsonTreePtr tree = delivered ? ReplyJson(request) : nullptr;
  if (!delivered) {
    message = HttpError(request.Status());
  } else if (!tree) {
    message = CString::Formatted("Error parsing json from xcontest claim flight, code: %u",
                                 static_cast<unsigned>(request.Status()));
  } else if (IsTrue(tree->Root(), "success")) {
    return true;
  } else {
    ParseClaimControls(tree->Root(), result);
  }
  if (result.GetSize() == 0) result.AddOutcome(message, -8);
  return false;
}

// The value of the first field named exactly name; empty when none.
CString FieldValue(const CHashList& fields, const char* name) {
  for (int32_t i = 0; i < fields.GetSize(); ++i)
    if (fields.GetKey(i) == name) return fields.GetValueAt(i);
  return CString();
}

void RemoveSignInFields(CHashList& fields) {
  for (int32_t i = fields.GetSize() - 1; i >= 0; --i)
    if (fields.GetKey(i) == kUserField || fields.GetKey(i) == kPasswordField) fields.RemoveAt(i);
}

}  // namespace

CString XContestTicketHash(const CServiceConfig& config) { return Sha1Hex(config.xContestKey + config.xContestSecret); }

CString XContestRequestHash(const CServiceConfig& config, const CString& ticket) {
  return Sha1Hex(ticket + config.xContestKey + config.xContestSecret);
}

void ParseClaimControls(yajl_val reply, CExControls& result) {
  yajl_val form = JsonTreeFind(reply, "form");
  yajl_val controls = form && YAJL_IS_OBJECT(form) ? JsonTreeFind(form, "controls") : nullptr;
  if (controls && !YAJL_IS_OBJECT(controls)) controls = nullptr;
  for (size_t i = 0; i < JsonTreeObjectSize(controls); ++i) {
    yajl_val item = JsonTreeValueAt(controls, i);
    if (!item || !YAJL_IS_OBJECT(item)) continue;
    auto* control = new CExControl();
    control->Name = JsonTreeKeyAt(controls, i);
    JsonTreeGetString(item, "label", control->Label);
    JsonTreeGetString(item, "name", control->NameId);
    CString type;
    control->Type = JsonTreeGetString(item, "type", type) ? CExControl::TypeFromName(type) : kExTypeOther;
    control->Code = 1;
    CString errors;
    yajl_val messages = JsonTreeFind(item, "messages");
    for (size_t m = 0; m < JsonTreeArraySize(messages); ++m) {
      CString label;
      // A message without a label adds nothing.
      if (!JsonTreeGetString(JsonTreeArrayAt(messages, m), "label", label)) continue;
      if (!errors.IsEmpty()) errors += "\n\n";
      errors += label;
    }
    if (!errors.IsEmpty()) control->Errors = errors;
    yajl_val options = JsonTreeFind(item, "options");
    for (size_t o = 0; o < JsonTreeArraySize(options); ++o) {
      yajl_val option = JsonTreeArrayAt(options, o);
      CString text, value;
      JsonTreeGetString(option, "text", text);
      JsonTreeGetString(option, "value", value);
      const int32_t index = control->Options.Add(text, value);
      int16_t selected = 0;  // a missing or odd flag reads as not selected
      JsonTreeGetBool(option, "selected", selected);
      control->Options.SetSelected(index, selected != 0);
    }
    if (control->Options.GetSize() > 0 || !control->Errors.IsEmpty()) {
      result.Add(control);
    } else {
      control->Release();
    }
  }
  if (result.GetSize() > 0) return;
  if (controls && IsTrue(controls, "isValid")) {
    result.AddOutcome(CString("Unknown error"), -10);
  } else {
    result.AddOutcome(CString("Flight not valid"), -9);
  }
}

bool CExchange::UploadToXContest(CHashList* fields, CStreamBase* stream, CExControls* result) {
  CExchangeTrace trace("CExchange::UploadToXContest");
  if (!fields || !result || !HasFlight(stream, *result)) return false;
  XContestSession session;
  session.config = CServiceConfig::Load();
  session.ticketHash = XContestTicketHash(session.config);
  session.password = FieldValue(*fields, kPasswordField);
  CString message;
  int32_t code = -1;
  if (GetTicket(session, message)) {
    session.requestHash = XContestRequestHash(session.config, session.ticket);
    code = -2;
    if (Login(session, FieldValue(*fields, kUserField), message)) {
      RemoveSignInFields(*fields);
      return trace.Done(Claim(session, stream, *fields, *result));
    }
  }
  if (result->GetSize() == 0) result->AddOutcome(message, code);
  return false;
}

}  // namespace cloud
