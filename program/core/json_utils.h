// The program's JSON value model and the thin layer every caller uses over it:
// parsing from text and streams, compact UTF-8 output without byte-order mark,
// typed getters by key or dotted path, and typed adders.
//
// An object owns its pairs and an array its elements: adding a value hands it
// to its container; getters return borrowed pointers that live as long as the
// container. Object members keep their order and may repeat a key.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

enum class TJSONKind { Null, False, True, Number, String, Object, Array };

class TJSONValue {
 public:
  virtual ~TJSONValue() = default;
  TJSONValue(const TJSONValue&) = delete;
  TJSONValue& operator=(const TJSONValue&) = delete;

  TJSONKind Kind() const noexcept { return FKind; }
  // Compact JSON text as UTF-8.
  QByteArray ToJSON() const;
  void WriteTo(QByteArray& out) const;

 protected:
  explicit TJSONValue(TJSONKind kind) noexcept : FKind(kind) {}

 private:
  TJSONKind FKind;
};

class TJSONNull final : public TJSONValue {
 public:
  TJSONNull() noexcept : TJSONValue(TJSONKind::Null) {}
};

class TJSONBool final : public TJSONValue {
 public:
  explicit TJSONBool(bool value) noexcept : TJSONValue(value ? TJSONKind::True : TJSONKind::False) {}
  bool Value() const noexcept { return Kind() == TJSONKind::True; }
};

class TJSONNumber final : public TJSONValue {
 public:
  // A non-finite value is written as null.
  explicit TJSONNumber(double value) noexcept : TJSONValue(TJSONKind::Number), FValue(value) {}
  double Value() const noexcept { return FValue; }

 private:
  double FValue;
};

class TJSONString final : public TJSONValue {
 public:
  explicit TJSONString(QString value) : TJSONValue(TJSONKind::String), FValue(std::move(value)) {}
  const QString& Value() const noexcept { return FValue; }

 private:
  QString FValue;
};

class TJSONArray final : public TJSONValue {
 public:
  TJSONArray() noexcept : TJSONValue(TJSONKind::Array) {}
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside 0..Count()-1.
  const TJSONValue* Item(int index) const noexcept;
  TJSONValue* Item(int index) noexcept;
  // Takes ownership; returns the added value.
  TJSONValue* Add(std::unique_ptr<TJSONValue> value);

 private:
  std::vector<std::unique_ptr<TJSONValue>> FItems;
};

class TJSONObject final : public TJSONValue {
 public:
  struct TPair {
    QString Key;
    std::unique_ptr<TJSONValue> Value;
  };

  TJSONObject() noexcept : TJSONValue(TJSONKind::Object) {}
  int Count() const noexcept { return static_cast<int>(FPairs.size()); }
  const TPair& Pair(int index) const { return FPairs.at(static_cast<size_t>(index)); }
  // The first member with that key, nullptr when none.
  const TJSONValue* Value(const QString& key) const noexcept;
  TJSONValue* Value(const QString& key) noexcept;
  // Takes ownership; the key is not checked for duplicates. Returns the value.
  TJSONValue* AddPair(const QString& key, std::unique_ptr<TJSONValue> value);

 private:
  std::vector<TPair> FPairs;
};

// --- Parsing and writing

// The root when the text is JSON with an object at the root; nullptr otherwise.
std::unique_ptr<TJSONObject> JsonParseObject(const QByteArray& utf8);
std::unique_ptr<TJSONObject> JsonParseObject(const QString& text);
// Any JSON value; nullptr for text that is not JSON.
std::unique_ptr<TJSONValue> JsonParseValue(const QByteArray& utf8);
// A root object whose member arrayKey holds a long array: each item is handed
// to onItem as soon as it is read, so the whole document never exists as one
// tree; the other members go whole to onMember. Only the first such member is
// streamed. False when the text is not a JSON object; the items before the
// fault have been handed on by then.
using TJsonMemberSink = std::function<void(const QString& key, std::unique_ptr<TJSONValue> value)>;
using TJsonItemSink = std::function<void(std::unique_ptr<TJSONValue> item)>;
bool JsonStreamRootArray(const QByteArray& utf8, QLatin1StringView arrayKey, const TJsonMemberSink& onMember,
                         const TJsonItemSink& onItem);
// The rest of the stream from its current position, as UTF-8.
std::unique_ptr<TJSONObject> JsonLoadFromStream(QIODevice& stream);
// Compact UTF-8 without byte-order mark at the stream's position; false when
// the stream did not take all bytes.
bool JsonSaveToStream(const TJSONObject& object, QIODevice& stream);

// Writes the same compact text as building the tree and calling ToJSON, as it
// goes, for documents too large to hold twice. Containers must be closed in
// order; inside an object each value follows its Key.
class TJSONWriter {
 public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(QLatin1StringView key);
  void String(const QString& value);
  void Null();
  void Bool(bool value);
  void Integer(int32_t value);
  // Every digit of a 64-bit value (a double would round above 2^53).
  void Integer64(int64_t value);
  // Rounded as JsonRoundDecimals when decimals >= 0.
  void Double(double value, int decimals = -1);
  // The text so far.
  const QByteArray& Bytes() const noexcept { return FOut; }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();

  QByteArray FOut;
  std::vector<bool> FHasItems;  // per open container
  bool FAfterKey = false;
};

// --- Getters by path
// A path names a member, or members joined by "." (each but the last an
// object); blanks also separate names, and a name in double quotes is kept
// whole. Each returns true when found; otherwise the out value is unchanged,
// except for the object and array getters, which set it to nullptr.

// Path split as the getters split it.
QStringList JsonSplitPath(const QString& path);

bool JsonGetObject(const TJSONObject* object, const QString& path, const TJSONObject*& value);
bool JsonGetObject(TJSONObject* object, const QString& path, TJSONObject*& value);
bool JsonGetArray(const TJSONObject* object, const QString& path, const TJSONArray*& value);
bool JsonGetArray(TJSONObject* object, const QString& path, TJSONArray*& value);
bool JsonGetString(const TJSONObject* object, const QString& path, QString& value);
bool JsonGetUtf8(const TJSONObject* object, const QString& path, QByteArray& value);
// Numbers truncated toward zero; false when outside the 32-bit range.
bool JsonGetInteger(const TJSONObject* object, const QString& path, int32_t& value);
bool JsonGetSingle(const TJSONObject* object, const QString& path, float& value);
bool JsonGetDouble(const TJSONObject* object, const QString& path, double& value);
// Only the literals true and false.
bool JsonGetBool(const TJSONObject* object, const QString& path, bool& value);

// --- Array elements (index 0..Count()-1; false for a null array or another kind)

bool JsonItemArray(const TJSONArray* array, int index, const TJSONArray*& value);
bool JsonItemObject(const TJSONArray* array, int index, const TJSONObject*& value);
bool JsonItemString(const TJSONArray* array, int index, QString& value);
bool JsonItemUtf8(const TJSONArray* array, int index, QByteArray& value);
bool JsonItemInteger(const TJSONArray* array, int index, int32_t& value);
bool JsonItemDouble(const TJSONArray* array, int index, double& value);

// --- Adders

// Rounded to that many decimals (ties to even) when decimals >= 0.
double JsonRoundDecimals(double value, int decimals) noexcept;

void JsonAddNull(TJSONObject& object, const QString& key);
void JsonAddBool(TJSONObject& object, const QString& key, bool value);
void JsonAddInteger(TJSONObject& object, const QString& key, int32_t value);
void JsonAddString(TJSONObject& object, const QString& key, const QString& value);
void JsonAddDouble(TJSONObject& object, const QString& key, double value, int decimals);
TJSONObject& JsonAddObject(TJSONObject& object, const QString& key);
TJSONArray& JsonAddArray(TJSONObject& object, const QString& key);
TJSONValue& JsonAddValue(TJSONObject& object, const QString& key, std::unique_ptr<TJSONValue> value);

void JsonArrayAddInteger(TJSONArray& array, int32_t value);
void JsonArrayAddDouble(TJSONArray& array, double value, int decimals);
void JsonArrayAddString(TJSONArray& array, const QString& value);
TJSONObject& JsonArrayAddObject(TJSONArray& array);
TJSONArray& JsonArrayAddArray(TJSONArray& array);
TJSONValue& JsonArrayAddValue(TJSONArray& array, std::unique_ptr<TJSONValue> value);
