/*
 * Reads and writes a configuration as a tinyxml2 document, moving through it with a cursor
 * element. The number helpers parse text the way scanf would: they skip leading blanks and a "+",
 * ignore trailing text, and leave the target untouched on failure. CXmlCfg holds the document, the
 * cursor and a stack of parent elements; AddChild, EnterChild and FirstChild push onto that stack,
 * and Leave pops from it. Call New or Load first, because every other call does nothing while the
 * cursor is null. The getters keep the caller's value when the text is missing or does not parse,
 * and the setters append text or set attributes on the cursor.
 */
#include "core/xml_config.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstring>

#include "core/streams.h"

namespace cloud {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// ---- number texts -------------------------------------------------------------

namespace {

// Leading blanks and a "+" are skipped the way scanf skips them.
const char* SkipBlanks(const char* p) noexcept {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  return p;
}

template <class T>
bool ParseInteger(const char* text, T& value) noexcept {
  if (!text) return false;
  const char* p = SkipBlanks(text);
  // from_chars rejects a leading "+", so it is skipped here, but only when no "-" follows: "+-5"
  // keeps its "+" and fails.
  if (*p == '+' && p[1] != '-') ++p;
  T parsed{};
  // Parsing stops at the first non-digit, so "12abc" reads as 12; an out-of-range number reports
  // an error and fails.
  const auto r = std::from_chars(p, p + std::strlen(p), parsed);
  if (r.ec != std::errc()) return false;
  value = parsed;
  return true;
}

bool EqualsNoCase(const char* a, const char* b) noexcept {
  // Setting bit 0x20 on both characters lets ASCII letters match whatever their case; the result
  // is true only when both strings end together.
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

}  // namespace

CString FormatCfgDouble(double value) {
  char text[64];
  // Seventeen significant digits are enough to read any double back exactly; 0.1 becomes
  // "0.10000000000000001".
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  // to_chars writes no terminating NUL, so the length is taken from the end pointer.
  return CString(text, static_cast<int32_t>(r.ptr - text));
}

bool ParseCfgDouble(const char* text, double& value) noexcept {
  if (!text) return false;
  const char* p = SkipBlanks(text);
  if (*p == '+' && p[1] != '-') ++p;
  double parsed = 0;
  const auto r = std::from_chars(p, p + std::strlen(p), parsed);
  if (r.ec != std::errc()) return false;
  value = parsed;
  return true;
}

bool ParseCfgInt(const char* text, int32_t& value) noexcept { return ParseInteger(text, value); }

bool ParseCfgUInt(const char* text, uint32_t& value) noexcept {
  if (!text) return false;
  const char* p = SkipBlanks(text);
  // scanf's %u takes a minus sign too and wraps the value around.
  if (*p == '-') {
    uint32_t magnitude = 0;
    // A digit must follow the minus, so "--5" and "- 5" fail; "-1" gives a magnitude of 1 and a
    // value of 0u - 1 = 4294967295.
    if (p[1] < '0' || p[1] > '9' || !ParseInteger(p + 1, magnitude)) return false;
    value = 0u - magnitude;
    return true;
  }
  return ParseInteger(p, value);
}

bool ParseCfgBool(const char* text, bool& value) noexcept {
  if (!text) return false;
  int32_t number = 0;
  // Numbers are tried first, so "2" reads as true and "0" as false; no blanks are skipped for the
  // words, so " true" fails.
  if (ParseInteger(text, number)) {
    value = number != 0;
    return true;
  }
  if (EqualsNoCase(text, "true")) {
    value = true;
    return true;
  }
  if (EqualsNoCase(text, "false")) {
    value = false;
    return true;
  }
  return false;
}

// ---- the store --------------------------------------------------------------------

CXmlCfg::CXmlCfg() noexcept = default;
CXmlCfg::~CXmlCfg() = default;

void CXmlCfg::Reset() noexcept {
  // The cursor and the stack point into the document, so they must be cleared along with it.
  FDoc.reset();
  FCursor = nullptr;
  FStack.clear();
}

void CXmlCfg::New(const CString& rootName) {
  Reset();
  FDoc = std::make_unique<XMLDocument>();
  FDoc->InsertEndChild(FDoc->NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
  FCursor = FDoc->NewElement(rootName.c_str());
  FDoc->InsertEndChild(FCursor);
}

bool CXmlCfg::Load(CStreamBase* stream) {
  Reset();
  if (!stream) return false;
  void* text = nullptr;
  int32_t length = 0;
  // The parse length below leaves out the final byte, which is the NUL added by the copy.
  CStreamMemory* copy = CopyStreamWithNul(stream, &text, &length, true);
  if (!copy) return false;
  FDoc = std::make_unique<XMLDocument>();
  const bool ok = FDoc->Parse(static_cast<const char*>(text), static_cast<size_t>(length > 0 ? length - 1 : 0)) ==
                  tinyxml2::XML_SUCCESS;
  // tinyxml2 copies the text into the document during Parse, so the buffer can be released now.
  copy->Release();
  // On a failed parse the cursor stays null, so the navigation, getter and setter calls do
  // nothing.
  if (ok) FCursor = FDoc->FirstChildElement();
  return ok;
}

bool CXmlCfg::Save(CStreamBase* stream, bool compact) {
  if (!FDoc || !stream) return false;
  tinyxml2::XMLPrinter printer(nullptr, compact);
  FDoc->Print(&printer);
  const char* text = printer.CStr();
  // CStrSize counts the terminating NUL, and the loop drops it so that only the text reaches the
  // stream.
  int32_t n = printer.CStrSize();
  while (n > 0 && text[n - 1] == '\0') --n;
  int32_t written = 0;
  return stream->Write(text, n, &written) == kStreamOk && written == n;
}

void CXmlCfg::AddChild(const CString& name) {
  if (!FCursor) return;
  XMLElement* child = FDoc->NewElement(name.c_str());
  FCursor->InsertEndChild(child);
  // Pushing the parent lets Leave return to it after the new child has been filled in.
  FStack.push_back(FCursor);
  FCursor = child;
}

bool CXmlCfg::EnterChild(const CString& name) {
  if (!FCursor) return false;
  XMLElement* child = FCursor->FirstChildElement(name.c_str());
  if (!child) return false;
  FStack.push_back(FCursor);
  FCursor = child;
  return true;
}

void CXmlCfg::Leave() {
  // On an empty stack Leave keeps the cursor where it is, so the root is never left.
  if (FStack.empty()) return;
  FCursor = FStack.back();
  FStack.pop_back();
}

void CXmlCfg::RemoveChild(const CString& name) {
  if (!FCursor) return;
  // Only the first child with that name is removed, and the cursor stays where it is.
  if (XMLElement* child = FCursor->FirstChildElement(name.c_str())) FCursor->DeleteChild(child);
}

bool CXmlCfg::FirstChild(const CString& name) {
  // The push happens even when no child is found, so every FirstChild call needs one Leave,
  // whatever its result. An empty name matches any element.
  FStack.push_back(FCursor);
  if (FCursor) FCursor = FCursor->FirstChildElement(name.IsEmpty() ? nullptr : name.c_str());
  return FCursor != nullptr;
}

bool CXmlCfg::NextSibling(const CString& name) {
  if (!FCursor) return false;
  // Moves along the same level without pushing; after the last match the cursor is null, and the
  // Leave that pairs with FirstChild restores the parent.
  FCursor = FCursor->NextSiblingElement(name.IsEmpty() ? nullptr : name.c_str());
  return FCursor != nullptr;
}

CString CXmlCfg::GetName() { return FCursor ? CString(FCursor->Name()) : CString(); }

const char* CXmlCfg::CursorText() const noexcept {
  if (!FCursor) return nullptr;
  const XMLNode* first = FCursor->FirstChild();
  // Only a text node in first position counts, so an element that starts with a comment or a child
  // element reads as having no value.
  return first && first->ToText() ? first->Value() : nullptr;
}

const char* CXmlCfg::CursorAttr(const CString& name) const noexcept {
  return FCursor ? FCursor->Attribute(name.c_str()) : nullptr;
}

void CXmlCfg::GetString(CString& value) {
  if (const char* text = CursorText()) value = CString(text);
}
void CXmlCfg::GetDouble(double& value) { ParseCfgDouble(CursorText(), value); }
void CXmlCfg::GetBool(bool& value) { ParseCfgBool(CursorText(), value); }
void CXmlCfg::GetUInt(uint32_t& value) { ParseCfgUInt(CursorText(), value); }
void CXmlCfg::GetInt(int32_t& value) { ParseCfgInt(CursorText(), value); }

void CXmlCfg::GetAttrString(const CString& name, CString& value) {
  if (const char* text = CursorAttr(name)) value = CString(text);
}
void CXmlCfg::GetAttrDouble(const CString& name, double& value) { ParseCfgDouble(CursorAttr(name), value); }
void CXmlCfg::GetAttrBool(const CString& name, bool& value) { ParseCfgBool(CursorAttr(name), value); }
void CXmlCfg::GetAttrUInt(const CString& name, uint32_t& value) { ParseCfgUInt(CursorAttr(name), value); }
void CXmlCfg::GetAttrInt(const CString& name, int32_t& value) { ParseCfgInt(CursorAttr(name), value); }

void CXmlCfg::AppendText(const char* text) {
  // Each call adds a new text node, and CursorText reads only the first one.
  if (FCursor) FCursor->InsertEndChild(FDoc->NewText(text));
}

void CXmlCfg::SetString(const CString& value) { AppendText(value.c_str()); }
void CXmlCfg::SetDouble(double value) { AppendText(FormatCfgDouble(value).c_str()); }
// Written as "1" and "0", which ParseCfgBool reads back through its number path.
void CXmlCfg::SetBool(bool value) { AppendText(value ? "1" : "0"); }
void CXmlCfg::SetUInt(uint32_t value) { AppendText(CString::Formatted("%u", value).c_str()); }
void CXmlCfg::SetInt(int32_t value) { AppendText(CString::Formatted("%d", value).c_str()); }

void CXmlCfg::SetAttr(const CString& name, const char* text) {
  // tinyxml2 replaces any existing attribute of the same name.
  if (FCursor) FCursor->SetAttribute(name.c_str(), text);
}

void CXmlCfg::SetAttrString(const CString& name, const CString& value) { SetAttr(name, value.c_str()); }
void CXmlCfg::SetAttrDouble(const CString& name, double value) { SetAttr(name, FormatCfgDouble(value).c_str()); }
void CXmlCfg::SetAttrBool(const CString& name, bool value) { SetAttr(name, value ? "1" : "0"); }
void CXmlCfg::SetAttrUInt(const CString& name, uint32_t value) {
  SetAttr(name, CString::Formatted("%u", value).c_str());
}
void CXmlCfg::SetAttrInt(const CString& name, int32_t value) { SetAttr(name, CString::Formatted("%d", value).c_str()); }

}  // namespace cloud
