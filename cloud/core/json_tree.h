// JSON value trees and generator helpers of the service clients.
//
// A parsed document is a tree of yajl_val nodes (yajl_tree.h layout, so the
// YAJL_IS_* and YAJL_GET_* macros work) owned by one CJsonTree: all nodes,
// texts and member arrays live in the tree's arena and go with it; never
// free a node with yajl_tree_free. Parsing is strict JSON (no comments, no
// trailing data, no form feed or vertical tab as blanks, nesting up to
// kJsonMaxDepth) and number conversion ignores the locale.
//
// Readers compare keys byte for byte (case-sensitive) and leave their
// outputs unchanged when a member is missing or of another kind. Writers
// leave out values that are "no value": a null text, -16384, -16384.0.
#pragma once

#include <yajl/yajl_gen.h>
#include <yajl/yajl_tree.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/cstring.h"

namespace cloud {

class CStreamBase;
class CJLinks;
class CJsonBase;

constexpr int32_t kJsonMaxDepth = 512;

class CJsonTree {
 public:
  CJsonTree() noexcept = default;
  ~CJsonTree();
  CJsonTree(const CJsonTree&) = delete;
  CJsonTree& operator=(const CJsonTree&) = delete;

  yajl_val Root() const noexcept { return FRoot; }
  // Bytes held by the arena (nodes, texts, member arrays).
  size_t ArenaBytes() const noexcept { return FArenaBytes; }

 private:
  friend class JsonTreeBuilder;

  struct Block {
    Block* next;
    size_t size;  // usable bytes after the header
    size_t used;
  };
  void* Allocate(size_t bytes, size_t align);

  yajl_val FRoot = nullptr;
  Block* FBlocks = nullptr;  // newest first
  size_t FNextBlock = 4096;
  size_t FArenaBytes = 0;
};

using JsonTreePtr = std::unique_ptr<CJsonTree>;

// The rest of the stream from its current position parsed as one JSON
// value; the stream is left at its end. Null for a null or closed stream and
// for anything but valid JSON (a NUL byte included).
JsonTreePtr ParseJsonStream(CStreamBase* stream);
// The same over bytes in memory.
JsonTreePtr ParseJsonText(std::string_view text);

// The value of the first member named key (document order), or null.
yajl_val JsonTreeFind(yajl_val node, const char* key) noexcept;
// Member count; 0 for anything but an object.
size_t JsonTreeObjectSize(yajl_val node) noexcept;
// The index-th member's key; empty when out of range or not an object.
CString JsonTreeKeyAt(yajl_val node, size_t index);
// The index-th member's value; null when out of range or not an object.
yajl_val JsonTreeValueAt(yajl_val node, size_t index) noexcept;
// Element count; 0 for anything but an array.
size_t JsonTreeArraySize(yajl_val node) noexcept;
// The index-th element; null when out of range or not an array.
yajl_val JsonTreeArrayAt(yajl_val node, size_t index) noexcept;

// A number: its integer value, else its double truncated toward zero
// (saturated to the 64-bit range), else its text's leading integer; a
// string: its leading base-10 integer (0 without digits). Other kinds: false.
bool JsonTreeGetInt64(yajl_val node, int64_t& out) noexcept;
// The member must be a string.
bool JsonTreeGetString(yajl_val object, const char* key, CString& out);
// The member must be the literal true or false: out 1 or 0.
bool JsonTreeGetBool(yajl_val object, const char* key, int16_t& out) noexcept;
// The member must be a string; its ISO 8601 text as a UTC day serial.
bool JsonTreeGetDateTime(yajl_val object, const char* key, double& out) noexcept;
bool JsonTreeGetDateTime(yajl_val object, const char* key, double& out, int32_t ignored) noexcept;

// Appends a link for each member of "_links" whose value is an object with
// a string "href" (Rel = the member's key); other members are skipped.
// clear: the links held are released first, also when "_links" is missing.
// False when "_links" is missing or not an object.
bool ReadHalLinks(yajl_val object, CJLinks& links, bool clear);
// "id" (string) and "created_at" (date text) are required; "updated_at" is
// read when present; the links are replaced by those of "_links".
bool ReadJsonBaseRecord(yajl_val object, CJsonBase& record);

// A yajl generator for the lifetime of the object.
class CJsonGen {
 public:
  explicit CJsonGen(bool beautify = false);
  ~CJsonGen();
  CJsonGen(const CJsonGen&) = delete;
  CJsonGen& operator=(const CJsonGen&) = delete;

  operator yajl_gen() const noexcept { return FGen; }
  // The text generated so far.
  std::string_view Text() const noexcept;

 private:
  yajl_gen FGen;
};

// A null text is written as "".
bool JsonGenString(yajl_gen gen, const CString& text);
// Nothing is written (true) for -16384.
bool JsonGenKeyInt(yajl_gen gen, const char* key, int64_t value);
// Nothing is written (true) for -16384.0; otherwise "YYYY-MM-DDThh:mm:ss",
// or "Thh:mm:ss" within day 0.
bool JsonGenKeyDateTime(yajl_gen gen, const char* key, double date);
// Nothing is written (true) for a null text; "" is written as "".
bool JsonGenKeyString(yajl_gen gen, const char* key, const CString& text);
// "id", "created_at", "updated_at" of a record, each only when set.
bool WriteJsonBaseRecord(yajl_gen gen, const CJsonBase& record);

}  // namespace cloud
