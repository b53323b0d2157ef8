/*
 * Turns JSON text into a read-only tree of yajl_val nodes and reads and writes the model records
 * through yajl. JsonParse feeds text to yajl's event parser, whose callbacks go to
 * JsonTreeBuilder. The builder takes nodes, text copies and interned keys from the CJsonTree's
 * arena, and gathers each open container's children on one shared vector until that container
 * closes. ParseJsonText and ParseJsonStream give the finished tree, or null on any failure. Nodes
 * point into the arena, so they are valid only while their tree lives, and the writers skip fields
 * marked as not set.
 */
#include "core/json_tree.h"

#include <yajl/yajl_parse.h>

#include <charconv>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/conversions.h"
#include "core/json_model.h"
#include "core/streams.h"

namespace cloud {

// ---------------- CJsonTree ----------------

CJsonTree::~CJsonTree() {
  // Blocks are freed as a list; nodes are never freed one by one.
  while (FBlocks) {
    Block* next = FBlocks->next;
    std::free(FBlocks);
    FBlocks = next;
  }
}

void* CJsonTree::Allocate(size_t bytes, size_t align) {
  // Block data starts 8-aligned (malloc's alignment after a 24-byte header)
  // and nothing here needs more.
  if (FBlocks) {
    // Rounds used up to align, which must be a power of two: used 13 with align 8 gives 16.
    const size_t at = (FBlocks->used + align - 1) & ~(align - 1);
    if (at + bytes <= FBlocks->size) {
      FBlocks->used = at + bytes;
      return reinterpret_cast<char*>(FBlocks + 1) + at;
    }
  }
  // Blocks double up to 1 MB, so small documents stay small and large ones
  // waste little. A text larger than half a block gets a block of its own,
  // behind the current one, which stays in use.
  const bool own = bytes > FNextBlock / 2;
  const size_t size = own ? bytes : FNextBlock;
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (!block) throw std::bad_alloc();
  block->size = size;
  // The caller's bytes sit at the start of the block, so used begins at their size, and an own
  // block is full at once.
  block->used = bytes;
  // This counts block headers too, giving the total taken from malloc.
  FArenaBytes += sizeof(Block) + size;
  // Putting the own block after the head keeps the head as the block that later small requests
  // fill.
  if (own && FBlocks) {
    block->next = FBlocks->next;
    FBlocks->next = block;
  } else {
    // The size grows only when a new head block is made, and it stops doubling once it reaches 1
    // MB.
    if (FNextBlock < (size_t{1} << 20)) FNextBlock *= 2;
    block->next = FBlocks;
    FBlocks = block;
  }
  return block + 1;
}

// ---------------- building a tree from yajl's events ----------------

namespace {

// The literals are shared by every tree: nodes are never written after parsing.
yajl_val_s g_true{yajl_t_true, {}};
yajl_val_s g_false{yajl_t_false, {}};
yajl_val_s g_null{yajl_t_null, {}};

// NaN gives 0, values at or beyond the int64 range give its ends, and others drop their fraction,
// so -1.9 gives -1. The upper test uses ">=" because the double 9223372036854775807.0 is 2^63, one
// above the int64 maximum.
int64_t SaturatedTrunc(double d) noexcept {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);  // truncates toward zero
}

// Leading blanks, an optional sign, then base-10 digits up to the first
// other character; saturated on overflow; 0 without digits.
int64_t LeadingInteger(const char* text) noexcept {
  // Examples: " +42px" gives 42, "abc" and null give 0, and "99999999999999999999" gives the int64
  // maximum.
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const unsigned digit = static_cast<unsigned>(*text - '0');
    // Once value*10+digit would pass the uint64 maximum, accumulation stops but the remaining
    // digits are still consumed.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // "-9223372036854775808" reaches exactly the int64 maximum plus one and gives the minimum. Any
  // larger negative text saturates there too.
  if (negative) {
    if (overflow || value > kMaxPositive + 1) return std::numeric_limits<int64_t>::min();
    return value == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  }
  if (overflow || value > kMaxPositive) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

}  // namespace

class JsonTreeBuilder {
 public:
  explicit JsonTreeBuilder(CJsonTree& tree) : FTree(tree) {}

  static const yajl_callbacks kCallbacks;

 private:
  // first is the index in FChildren where this container's children begin.
  struct Frame {
    yajl_val node;
    size_t first;  // its first child in FChildren
  };

  static JsonTreeBuilder& Of(void* ctx) noexcept { return *static_cast<JsonTreeBuilder*>(ctx); }

  // Every callback answers 0 to stop the parse (no memory, too deep).
  template <class F>
  static int Guarded(F&& f) noexcept {
    // A false result or any exception, such as bad_alloc from the arena, becomes 0. That cancels
    // the parse, so no exception crosses yajl's C code.
    try {
      return f() ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }

  yajl_val NewNode(yajl_type type) {
    auto* node = static_cast<yajl_val>(FTree.Allocate(sizeof(yajl_val_s), alignof(yajl_val_s)));
    // Zeroing leaves the number flags empty, so Number can set them with "|=", and leaves every
    // pointer null.
    std::memset(node, 0, sizeof *node);
    node->type = type;
    return node;
  }

  char* CopyText(const void* text, size_t length) {
    // One extra byte holds the terminating NUL; an empty text becomes a lone NUL.
    auto* copy = static_cast<char*>(FTree.Allocate(length + 1, 1));
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
  }

  // Keys repeat in every record of a list: one copy of each.
  const char* InternKey(const unsigned char* text, size_t length) {
    const std::string_view key(reinterpret_cast<const char*>(text), length);
    // The set holds views of the arena copies, which never move. Each key text is therefore copied
    // once, and later records share its pointer.
    if (auto it = FKeys.find(key); it != FKeys.end()) return it->data();
    const char* copy = CopyText(text, length);
    FKeys.insert(std::string_view(copy, length));
    return copy;
  }

  bool AddValue(yajl_val value) {
    // With no container open, the value is the document's root. Otherwise it is paired with the
    // pending key, or with null inside an array, and the key is consumed.
    if (FStack.empty()) {
      FTree.FRoot = value;
    } else {
      FChildren.emplace_back(FKey, value);
      FKey = nullptr;
    }
    return true;
  }

  bool Open(yajl_type type) {
    // When kJsonMaxDepth containers are already open, the next one fails and the parse stops.
    if (FStack.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    yajl_val node = NewNode(type);
    // The container is added to its parent, or made the root, before it becomes the open frame.
    AddValue(node);
    FStack.push_back(Frame{node, FChildren.size()});
    return true;
  }

  // Moves the children into exact-size arrays of the arena.
  bool Close() {
    // Inner containers have already cut their children off the vector, so everything from
    // frame.first on belongs to this one. For {"a":[1,2],"b":3}, the object starts at 0 and the
    // array at 1, after ("a",array). Closing the array takes 2 values and cuts back to 1; then
    // ("b",3) lands at 1 and the object closes with 2.
    const Frame frame = FStack.back();
    FStack.pop_back();
    const size_t count = FChildren.size() - frame.first;
    yajl_val* values = nullptr;
    // An empty container keeps null arrays and length 0.
    if (count) {
      values = static_cast<yajl_val*>(FTree.Allocate(count * sizeof(yajl_val), alignof(yajl_val)));
      for (size_t i = 0; i < count; ++i) values[i] = FChildren[frame.first + i].second;
    }
    if (frame.node->type == yajl_t_object) {
      const char** keys = nullptr;
      if (count) {
        keys = static_cast<const char**>(FTree.Allocate(count * sizeof(const char*), alignof(const char*)));
        for (size_t i = 0; i < count; ++i) keys[i] = FChildren[frame.first + i].first;
      }
      frame.node->u.object.keys = keys;
      frame.node->u.object.values = values;
      frame.node->u.object.len = count;
    } else {
      frame.node->u.array.values = values;
      frame.node->u.array.len = count;
    }
    FChildren.resize(frame.first);
    return true;
  }

  // Integer and double are converted without the locale; each is marked
  // valid only when the whole text converts within range.
  bool Number(const char* text, size_t length) {
    // The raw text is kept in r for readers that need it when neither conversion holds.
    yajl_val node = NewNode(yajl_t_number);
    node->u.number.r = CopyText(text, length);
    const char* end = text + length;
    long long i = 0;
    // "1.5" stops here at the "." and is only a double. "1e400" stops at "e" as an integer and is
    // out of range as a double, so it sets neither flag.
    if (auto [p, ec] = std::from_chars(text, end, i); ec == std::errc() && p == end) {
      node->u.number.i = i;
      node->u.number.flags |= YAJL_NUMBER_INT_VALID;
    }
    double d = 0.0;
    if (auto [p, ec] = std::from_chars(text, end, d); ec == std::errc() && p == end) {
      node->u.number.d = d;
      node->u.number.flags |= YAJL_NUMBER_DOUBLE_VALID;
    }
    return AddValue(node);
  }

  bool String(const unsigned char* text, size_t length) {
    yajl_val node = NewNode(yajl_t_string);
    node->u.string = CopyText(text, length);
    return AddValue(node);
  }

  static int OnNull(void* ctx) {
    return Guarded([&] { return Of(ctx).AddValue(&g_null); });
  }
  static int OnBoolean(void* ctx, int value) {
    return Guarded([&] { return Of(ctx).AddValue(value ? &g_true : &g_false); });
  }
  static int OnNumber(void* ctx, const char* text, size_t length) {
    return Guarded([&] { return Of(ctx).Number(text, length); });
  }
  static int OnString(void* ctx, const unsigned char* text, size_t length) {
    return Guarded([&] { return Of(ctx).String(text, length); });
  }
  static int OnStartMap(void* ctx) {
    return Guarded([&] { return Of(ctx).Open(yajl_t_object); });
  }
  static int OnMapKey(void* ctx, const unsigned char* text, size_t length) {
    return Guarded([&] {
      Of(ctx).FKey = Of(ctx).InternKey(text, length);
      return true;
    });
  }
  static int OnEndMap(void* ctx) {
    return Guarded([&] { return Of(ctx).Close(); });
  }
  static int OnStartArray(void* ctx) {
    return Guarded([&] { return Of(ctx).Open(yajl_t_array); });
  }
  static int OnEndArray(void* ctx) {
    return Guarded([&] { return Of(ctx).Close(); });
  }

  CJsonTree& FTree;
  std::vector<Frame> FStack;
  std::vector<std::pair<const char*, yajl_val>> FChildren;  // of every open container
  const char* FKey = nullptr;
  std::unordered_set<std::string_view> FKeys;
};

// With the number callback set, yajl hands every number over as text, so the integer and double
// slots stay empty.
const yajl_callbacks JsonTreeBuilder::kCallbacks = {
    &JsonTreeBuilder::OnNull,
    &JsonTreeBuilder::OnBoolean,
    nullptr,
    nullptr,
    &JsonTreeBuilder::OnNumber,
    &JsonTreeBuilder::OnString,
    &JsonTreeBuilder::OnStartMap,
    &JsonTreeBuilder::OnMapKey,
    &JsonTreeBuilder::OnEndMap,
    &JsonTreeBuilder::OnStartArray,
    &JsonTreeBuilder::OnEndArray,
};

namespace {

// One parse fed in pieces. yajl's lexer takes form feed and vertical tab
// for blanks; JSON allows neither, nor a NUL byte, anywhere (inside strings
// they must be escaped), so their presence alone makes the text invalid.
class JsonParse {
 public:
  // FTree is declared before FBuilder, so the tree exists when the builder takes a reference to
  // it. The builder is yajl's context for every callback.
  JsonParse() : FTree(new CJsonTree()), FBuilder(*FTree) {
    FHandle = yajl_alloc(&JsonTreeBuilder::kCallbacks, nullptr, &FBuilder);
    if (!FHandle) throw std::bad_alloc();
  }
  ~JsonParse() { yajl_free(FHandle); }
  JsonParse(const JsonParse&) = delete;
  JsonParse& operator=(const JsonParse&) = delete;

  bool Feed(const char* bytes, size_t length) {
    // A failure sticks, so later pieces are ignored; an empty piece changes nothing.
    if (!FOk || length == 0) return FOk;
    // Each piece is checked before yajl sees it, so these bytes are caught wherever they fall.
    if (std::memchr(bytes, '\f', length) || std::memchr(bytes, '\v', length) || std::memchr(bytes, 0, length))
      return FOk = false;
    FOk = yajl_parse(FHandle, reinterpret_cast<const unsigned char*>(bytes), length) == yajl_status_ok;
    return FOk;
  }

  JsonTreePtr Finish() {
    // The tree is handed over only when the text ended as complete JSON and produced a root.
    if (FOk && yajl_complete_parse(FHandle) == yajl_status_ok && FTree->Root()) return std::move(FTree);
    return nullptr;
  }

 private:
  JsonTreePtr FTree;
  JsonTreeBuilder FBuilder;
  yajl_handle FHandle = nullptr;
  bool FOk = true;
};

}  // namespace

JsonTreePtr ParseJsonText(std::string_view text) {
  try {
    JsonParse parse;
    // Feed's result is not needed here, because Finish checks the same flag.
    parse.Feed(text.data(), text.size());
    return parse.Finish();
  } catch (...) {
    return nullptr;
  }
}

JsonTreePtr ParseJsonStream(CStreamBase* stream) {
  if (!stream || !stream->IsOpen()) return nullptr;
  try {
    // The stream lock is held for the whole parse, so no other user moves the stream between
    // reads.
    CCSLock lock(stream->GetLock());
    // A stream with one block is parsed in place, others in pieces: no copy
    // of the whole text either way.
    int32_t position = 0;
    void* block = nullptr;
    int32_t length = 0;
    // Parsing starts at the current position. A stream without a content block, or a position
    // outside it, falls through to reading in pieces.
    if (stream->Seek(0, 1, &position) == kStreamOk && stream->GetContentPtr(&block, &length) == kStreamOk && block &&
        position >= 0 && position <= length) {
      // This moves the stream to its end, where a full piecewise read would also leave it.
      stream->Seek(0, 2, nullptr);
      return ParseJsonText(
          std::string_view(static_cast<const char*>(block) + position, static_cast<size_t>(length - position)));
    }
    JsonParse parse;
    std::vector<char> piece(65536);
    for (;;) {
      int32_t got = 0;
      const int32_t status = stream->Read(piece.data(), static_cast<int32_t>(piece.size()), &got);
      // A read error and an empty read both end the loop, and Finish then judges whether the text
      // so far was complete.
      if ((status != kStreamOk && status != kStreamEnd) || got <= 0) break;
      if (!parse.Feed(piece.data(), static_cast<size_t>(got))) {
        // On invalid text, the rest of the stream is skipped.
        stream->Seek(0, 2, nullptr);
        return nullptr;
      }
    }
    return parse.Finish();
  } catch (...) {
    return nullptr;
  }
}

// ---------------- reading ----------------

yajl_val JsonTreeFind(yajl_val node, const char* key) noexcept {
  // Keys are compared exactly with strcmp, in document order, so with repeated keys the first
  // wins. Anything but an object yields null.
  if (!node || !key || node->type != yajl_t_object) return nullptr;
  for (size_t i = 0; i < node->u.object.len; ++i)
    if (std::strcmp(node->u.object.keys[i], key) == 0) return node->u.object.values[i];
  return nullptr;
}

size_t JsonTreeObjectSize(yajl_val node) noexcept {
  return node && node->type == yajl_t_object ? node->u.object.len : 0;
}

CString JsonTreeKeyAt(yajl_val node, size_t index) {
  // An index out of range, or a node that is not an object, gives an empty CString.
  if (index >= JsonTreeObjectSize(node)) return CString();
  return CString(node->u.object.keys[index]);
}

yajl_val JsonTreeValueAt(yajl_val node, size_t index) noexcept {
  return index < JsonTreeObjectSize(node) ? node->u.object.values[index] : nullptr;
}

size_t JsonTreeArraySize(yajl_val node) noexcept { return node && node->type == yajl_t_array ? node->u.array.len : 0; }

yajl_val JsonTreeArrayAt(yajl_val node, size_t index) noexcept {
  return index < JsonTreeArraySize(node) ? node->u.array.values[index] : nullptr;
}

// Conversion goes in this order: an exact integer, then a truncated double, then the leading
// integer of the raw text. The number 2.9 gives 2, 1e400 gives 1, and the string "42px" gives 42.
// Any string gives true, even "x" with 0; other types leave out unchanged and give false.
bool JsonTreeGetInt64(yajl_val node, int64_t& out) noexcept {
  if (!node) return false;
  if (node->type == yajl_t_number) {
    const auto& n = node->u.number;
    if (n.flags & YAJL_NUMBER_INT_VALID) {
      out = n.i;
    } else if (n.flags & YAJL_NUMBER_DOUBLE_VALID) {
      out = SaturatedTrunc(n.d);
    } else {
      out = LeadingInteger(n.r);
    }
    return true;
  }
  if (node->type == yajl_t_string) {
    out = LeadingInteger(node->u.string);
    return true;
  }
  return false;
}

bool JsonTreeGetString(yajl_val object, const char* key, CString& out) {
  yajl_val value = JsonTreeFind(object, key);
  // A number is not turned into text, and on false out keeps its value.
  if (!value || value->type != yajl_t_string) return false;
  out = CString(value->u.string);
  return true;
}

bool JsonTreeGetBool(yajl_val object, const char* key, int16_t& out) noexcept {
  yajl_val value = JsonTreeFind(object, key);
  // Only the JSON literals count, so 1 or "true" give false.
  if (!value || (value->type != yajl_t_true && value->type != yajl_t_false)) return false;
  out = value->type == yajl_t_true ? 1 : 0;
  return true;
}

bool JsonTreeGetDateTime(yajl_val object, const char* key, double& out) noexcept {
  yajl_val value = JsonTreeFind(object, key);
  // Any string is accepted, and out gets whatever ParseIsoDateTime makes of it.
  if (!value || value->type != yajl_t_string) return false;
  out = ParseIsoDateTime(value->u.string, false);
  return true;
}

bool JsonTreeGetDateTime(yajl_val object, const char* key, double& out, int32_t) noexcept {
  // The extra argument is ignored.
  return JsonTreeGetDateTime(object, key, out);
}

bool ReadHalLinks(yajl_val object, CJLinks& links, bool clear) {
  // The list is cleared before any check, so with clear set, a record without "_links" ends with
  // none.
  if (clear) links.RemoveAll();
  yajl_val hal = JsonTreeFind(object, "_links");
  if (!hal || hal->type != yajl_t_object) return false;
  for (size_t i = 0; i < hal->u.object.len; ++i) {
    yajl_val href = JsonTreeFind(hal->u.object.values[i], "href");
    // Each member of "_links" names a relation. A member whose "href" is missing or not a string,
    // such as an array of links, is skipped.
    if (!href || href->type != yajl_t_string) continue;
    auto* link = new CJLink();
    try {
      link->Rel = CString(hal->u.object.keys[i]);
      link->Link = CString(href->u.string);
    } catch (...) {
      // The new link starts with one reference, which is released here if copying its texts
      // throws.
      link->Release();
      throw;
    }
    links.Add(link);
  }
  // The result is true whenever "_links" is an object, even if no link was added.
  return true;
}

bool ReadJsonBaseRecord(yajl_val object, CJsonBase& record) {
  CString id;
  double created = 0.0;
  // "id" and "created_at" must both be strings; without them the record is left untouched.
  if (!JsonTreeGetString(object, "id", id) || !JsonTreeGetDateTime(object, "created_at", created)) return false;
  record.Id = id;
  record.Created = created;
  // A missing "updated_at" leaves the record's earlier value in place.
  JsonTreeGetDateTime(object, "updated_at", record.Updated);
  ReadHalLinks(object, record.Links, true);
  return true;
}

// ---------------- writing ----------------

CJsonGen::CJsonGen(bool beautify) : FGen(yajl_gen_alloc(nullptr)) {
  if (!FGen) throw std::bad_alloc();
  // Beautify adds line breaks and indentation to the output.
  if (beautify) yajl_gen_config(FGen, yajl_gen_beautify, 1);
}

CJsonGen::~CJsonGen() { yajl_gen_free(FGen); }

std::string_view CJsonGen::Text() const noexcept {
  const unsigned char* buffer = nullptr;
  size_t length = 0;
  // The view points into the generator's buffer, so it is valid only until the generator writes
  // more or is freed. A failing call gives an empty view.
  if (yajl_gen_get_buf(FGen, &buffer, &length) != yajl_gen_status_ok) return {};
  return std::string_view(reinterpret_cast<const char*>(buffer), length);
}

bool JsonGenString(yajl_gen gen, const CString& text) {
  // The length comes from Size, not from a search for the first NUL.
  return yajl_gen_string(gen, reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<size_t>(text.Size())) ==
         yajl_gen_status_ok;
}

namespace {

bool GenKey(yajl_gen gen, const char* key) {
  return yajl_gen_string(gen, reinterpret_cast<const unsigned char*>(key), std::strlen(key)) == yajl_gen_status_ok;
}

}  // namespace

bool JsonGenKeyInt(yajl_gen gen, const char* key, int64_t value) {
  // The marker writes nothing and counts as success, so -16384 itself is never written.
  if (value == kJsonNoValue) return true;
  return GenKey(gen, key) && yajl_gen_integer(gen, static_cast<long long>(value)) == yajl_gen_status_ok;
}

bool JsonGenKeyDateTime(yajl_gen gen, const char* key, double date) {
  if (date == kJsonNoDate) return true;
  return GenKey(gen, key) && JsonGenString(gen, FormatIsoDateTime(date));
}

bool JsonGenKeyString(yajl_gen gen, const char* key, const CString& text) {
  // Only a null text is skipped; an empty one is written as "".
  if (text.IsNull()) return true;
  return GenKey(gen, key) && JsonGenString(gen, text);
}

bool WriteJsonBaseRecord(yajl_gen gen, const CJsonBase& record) {
  // Writing stops at the first failure, and "_links" is not written.
  return JsonGenKeyString(gen, "id", record.Id) && JsonGenKeyDateTime(gen, "created_at", record.Created) &&
         JsonGenKeyDateTime(gen, "updated_at", record.Updated);
}

}  // namespace cloud
