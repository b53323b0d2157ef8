// Hierarchical settings as XML, reached through a cursor: walk into and out
// of child elements and read or write typed values as element text or
// attributes. Numbers use "." whatever the locale; doubles are written with
// 17 significant digits so they read back exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cstring.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace cloud {

class CStreamBase;

// Without a document or cursor every operation does nothing and every getter
// leaves the caller's value as it was. Getters also leave it when the text
// does not parse.
class ICfg {
 public:
  virtual ~ICfg() = default;

  // A new document (XML declaration, root element); the cursor is the root.
  virtual void New(const CString& rootName) = 0;
  // Parses the whole stream; the cursor is the first top-level element.
  virtual bool Load(CStreamBase* stream) = 0;
  // Prints the document (indented, or compact) at the stream's position.
  virtual bool Save(CStreamBase* stream, bool compact) = 0;
  // Appends a child to the cursor and moves into it.
  virtual void AddChild(const CString& name) = 0;
  // Moves into the first child of that name; false (nothing moves) when none.
  virtual bool EnterChild(const CString& name) = 0;
  // Back to the element the cursor came from; nothing when there is none.
  virtual void Leave() = 0;
  virtual void RemoveChild(const CString& name) = 0;
  // Always remembers the cursor (Leave returns to it), then moves to the
  // first child of that name (any name when empty); the cursor may become none.
  virtual bool FirstChild(const CString& name) = 0;
  // Moves to the next sibling of that name (any name when empty); the
  // cursor becomes none when there is none.
  virtual bool NextSibling(const CString& name) = 0;
  virtual CString GetName() = 0;

  virtual void GetString(CString& value) = 0;
  virtual void GetDouble(double& value) = 0;
  virtual void GetBool(bool& value) = 0;
  virtual void GetUInt(uint32_t& value) = 0;
  virtual void GetInt(int32_t& value) = 0;

  virtual void GetAttrString(const CString& name, CString& value) = 0;
  virtual void GetAttrDouble(const CString& name, double& value) = 0;
  virtual void GetAttrBool(const CString& name, bool& value) = 0;
  virtual void GetAttrUInt(const CString& name, uint32_t& value) = 0;
  virtual void GetAttrInt(const CString& name, int32_t& value) = 0;

  // Each appends one text node to the cursor element.
  virtual void SetString(const CString& value) = 0;
  virtual void SetDouble(double value) = 0;
  virtual void SetBool(bool value) = 0;
  virtual void SetUInt(uint32_t value) = 0;
  virtual void SetInt(int32_t value) = 0;

  // Each creates or replaces one attribute of the cursor element.
  virtual void SetAttrString(const CString& name, const CString& value) = 0;
  virtual void SetAttrDouble(const CString& name, double value) = 0;
  virtual void SetAttrBool(const CString& name, bool value) = 0;
  virtual void SetAttrUInt(const CString& name, uint32_t value) = 0;
  virtual void SetAttrInt(const CString& name, int32_t value) = 0;
};

class CXmlCfg : public ICfg {
 public:
  CXmlCfg() noexcept;
  ~CXmlCfg() override;

  void New(const CString& rootName) override;
  bool Load(CStreamBase* stream) override;
  bool Save(CStreamBase* stream, bool compact) override;
  void AddChild(const CString& name) override;
  bool EnterChild(const CString& name) override;
  void Leave() override;
  void RemoveChild(const CString& name) override;
  bool FirstChild(const CString& name) override;
  bool NextSibling(const CString& name) override;
  CString GetName() override;

  void GetString(CString& value) override;
  void GetDouble(double& value) override;
  void GetBool(bool& value) override;
  void GetUInt(uint32_t& value) override;
  void GetInt(int32_t& value) override;

  void GetAttrString(const CString& name, CString& value) override;
  void GetAttrDouble(const CString& name, double& value) override;
  void GetAttrBool(const CString& name, bool& value) override;
  void GetAttrUInt(const CString& name, uint32_t& value) override;
  void GetAttrInt(const CString& name, int32_t& value) override;

  void SetString(const CString& value) override;
  void SetDouble(double value) override;
  void SetBool(bool value) override;
  void SetUInt(uint32_t value) override;
  void SetInt(int32_t value) override;

  void SetAttrString(const CString& name, const CString& value) override;
  void SetAttrDouble(const CString& name, double value) override;
  void SetAttrBool(const CString& name, bool value) override;
  void SetAttrUInt(const CString& name, uint32_t value) override;
  void SetAttrInt(const CString& name, int32_t value) override;

  // Depth of remembered elements (tests).
  int32_t StackDepth() const noexcept { return static_cast<int32_t>(FStack.size()); }
  // The element under the cursor, for readers of mixed content (text
  // between child elements); null when there is none.
  tinyxml2::XMLElement* CursorElement() const noexcept { return FCursor; }

 private:
  void Reset() noexcept;
  // The cursor's text, or null when its first child is not text.
  const char* CursorText() const noexcept;
  const char* CursorAttr(const CString& name) const noexcept;
  void AppendText(const char* text);
  void SetAttr(const CString& name, const char* text);

  std::unique_ptr<tinyxml2::XMLDocument> FDoc;
  tinyxml2::XMLElement* FCursor = nullptr;
  std::vector<tinyxml2::XMLElement*> FStack;  // parents of the cursor
};

// Number texts of the configuration store, independent of the locale.
CString FormatCfgDouble(double value);        // "%.17g"
bool ParseCfgDouble(const char* text, double& value) noexcept;
bool ParseCfgInt(const char* text, int32_t& value) noexcept;
bool ParseCfgUInt(const char* text, uint32_t& value) noexcept;
bool ParseCfgBool(const char* text, bool& value) noexcept;  // integers, true/false

}  // namespace cloud
