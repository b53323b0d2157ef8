// Ownership and text conventions of the wrappers, checked against the
// library's own reference counts.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>

#include "binding/cloud_client.h"
#include "binding/counted.h"
#include "binding/hash_list.h"
#include "binding/host_text.h"
#include "binding/lola.h"
#include "binding/rpost.h"
#include "binding/streams.h"
#include "binding/string_list.h"
#include "binding/web_state.h"
#include "binding/seven_zip_mem.h"

namespace {

// The object's reference count, read without changing it.
int32_t Count(HostObj object) {
  // AddRef returns the raised count, so subtracting one gives the count before it. The Release
  // undoes the raise; for example, a count of 1 gives AddRef 2, so the function returns 1.
  const int32_t count = Host_CNBase_AddRef(object) - 1;
  Host_CNBase_Release(object);
  return count;
}

// Collects the warnings the binding logs while it lives.
class TWarnings {
 public:
  TWarnings() {
    // Texts collected for an earlier instance are cleared, so each scope starts empty.
    FTexts().clear();
    // The handler must be a lambda with no captures because QtMessageHandler is a plain function
    // pointer, which is why the texts live in static storage. Only warnings in the binding's own
    // category are kept.
    FPrevious = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
      if (type == QtWarningMsg && QString::fromLatin1(ctx.category) == QLatin1String("volantis.binding"))
        FTexts() += msg + QLatin1Char('\n');
    });
  }
  // Puts back whichever handler was installed before this object.
  ~TWarnings() { qInstallMessageHandler(FPrevious); }
  static QString& FTexts() {
    static QString texts;
    return texts;
  }

 private:
  QtMessageHandler FPrevious;
};

// One row per wrapper type: a name for the trace, a factory for a fresh library object, and a
// function that wraps a handle with or without taking ownership.
struct TCountedKind {
  const char* name;
  std::function<HostObj()> make;
  std::function<std::unique_ptr<TCWrapper>(HostObj, bool)> wrap;
};

// Each factory call is paired with the wrapper of its own type, so the ownership loop covers every
// kind listed here alike.
const TCountedKind kOwningKinds[] = {
    {"TCStringList", [] { return Host_new_CStringList(); },
     [](HostObj o, bool own) { return std::make_unique<TCStringList>(o, own); }},
    {"TCHashList", [] { return Host_new_CHashList(); },
     [](HostObj o, bool own) { return std::make_unique<TCHashList>(o, own); }},
    {"TCStreamMemory", [] { return Host_new_CStreamMemory(); },
     [](HostObj o, bool own) { return std::make_unique<TCStreamMemory>(o, own); }},
    {"TCStreamPtrMemory", [] { return Host_new_CStreamPtrMemory(); },
     [](HostObj o, bool own) { return std::make_unique<TCStreamPtrMemory>(o, own); }},
    {"TCStreamFile", [] { return Host_new_CStreamFile("", 1); },
     [](HostObj o, bool own) { return std::make_unique<TCStreamFile>(o, own); }},
    {"TCCloud", [] { return Host_new_CCloud(1, "tests", nullptr); },
     [](HostObj o, bool own) { return std::make_unique<TCCloud>(o, own); }},
    {"TCRPost", [] { return Host_new_CRPost(nullptr); },
     [](HostObj o, bool own) { return std::make_unique<TCRPost>(o, own); }},
    {"TCCompRPost", [] { return Host_new_CCompRPost(0, nullptr); },
     [](HostObj o, bool own) { return std::make_unique<TCCompRPost>(o, own); }},
    {"TCAnonHandler", [] { return Host_new_CAnonHandler(nullptr); },
     [](HostObj o, bool own) { return std::make_unique<TCAnonHandler>(o, own); }},
};

}  // namespace

TEST(BindingOwnership, AnOwningWrapperStandsForExactlyOneReference) {
  for (const TCountedKind& kind : kOwningKinds) {
    SCOPED_TRACE(kind.name);
    HostObj object = kind.make();
    ASSERT_NE(object, nullptr);
    // The extra reference keeps the object alive when the owning wrapper releases its one
    // reference.
    Host_CNBase_AddRef(object);  // the test's own reference: count 2
    // The temporary wrapper is destroyed at once, taking the count from 2 to 1.
    kind.wrap(object, true).reset();
    EXPECT_EQ(Count(object), 1) << "destroying an owning wrapper drops one reference";
    kind.wrap(object, false).reset();
    EXPECT_EQ(Count(object), 1) << "a borrowing wrapper leaves its object alone";

    // Ownership taken over after adoption counts the same.
    auto late = kind.wrap(object, false);
    // SetOwnCObjPtr reports true when the wrapper accepts ownership.
    EXPECT_TRUE(late->SetOwnCObjPtr(true));
    // The raise from 1 to 2 is what the late-owning wrapper gives back, so the count ends at 1
    // again.
    Host_CNBase_AddRef(object);
    late.reset();
    EXPECT_EQ(Count(object), 1);
    // The test's last reference: Release returning 0 frees the object.
    EXPECT_EQ(Host_CNBase_Release(object), 0);
  }
}

TEST(BindingOwnership, RootAndAbstractWrappersRefuseToOwnAndSayWhy) {
  TWarnings warnings;
  HostObj list = Host_new_CStringList();
  HostObj stream = Host_new_CStreamMemory();
  {
    TCNBase base(list, true);
    EXPECT_FALSE(base.OwnCObjPtr());
    EXPECT_FALSE(base.SetOwnCObjPtr(true));
    // AddRef giving 2 shows the object still had its single reference, so the refused wrapper took
    // nothing.
    EXPECT_EQ(base.AddRef(), 2);  // usable: the refusal changed nothing else
    // Undoes the AddRef so the count is 1 again.
    Host_CNBase_Release(list);
    TCStreamBase abstract(stream, true);
    EXPECT_FALSE(abstract.OwnCObjPtr());
    // Calls through the abstract wrapper still reach the memory stream.
    EXPECT_TRUE(abstract.IsOpen());
  }
  // Both objects outlived their wrappers untouched.
  EXPECT_EQ(Count(list), 1);
  EXPECT_EQ(Count(stream), 1);
  const QString log = TWarnings::FTexts();
  EXPECT_TRUE(log.contains(QLatin1String("TCNBase: ownership refused"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QLatin1String("TCStreamBase: ownership refused"))) << log.toStdString();
  // Three refusals are expected: the TCNBase constructor, its SetOwnCObjPtr, and the TCStreamBase
  // constructor.
  EXPECT_EQ(log.count(QLatin1String("ownership refused")), 3);
  // No wrapper owned these objects, so the test deletes them directly.
  Host_delete_CStringList(list);
  Host_delete_CStreamMemory(stream);
}

TEST(BindingOwnership, LevelsHoldTheSameObjectAndNilIsNull) {
  TCStreamMemory memory;
  const TCStreamBase& base = memory;
  const TCNBase& root = memory;
  // A wrapper seen through its base classes hands out the same library handle at every level.
  EXPECT_EQ(base.GetCObjPtr(), memory.GetCObjPtr());
  EXPECT_EQ(root.GetCObjPtr(), memory.GetCObjPtr());
  EXPECT_TRUE(memory.OwnCObjPtr());
  // Both helpers map a null input to null instead of dereferencing it.
  EXPECT_EQ(CObjPtrOf<TCStreamBase>(nullptr), nullptr);
  EXPECT_EQ(CObjPtrOf(&base), memory.GetCObjPtr());
  EXPECT_EQ(WrapCObj<TCStringList>(nullptr, true), nullptr);

  // A plain value adopted owning is deleted with its wrapper (ASan watches).
  TCLoLaPoint point(Host_new_CLoLaPoint(), true);
  point.SetLo(0.25);
  point.SetLa(-0.5);
  // 0.25 and -0.5 are exact binary fractions, so exact equality on the doubles is sound.
  EXPECT_EQ(point.GetLo(), 0.25);
  EXPECT_EQ(point.GetLa(), -0.5);
}

TEST(BindingLists, TextsCrossAsUtf8BothWays) {
  // Mixes two- and three-byte UTF-8 with a character outside the Basic Multilingual Plane, which
  // takes four bytes.
  const QString accents = QString::fromUtf8("Zürich – Ωmega 🪂");
  // 300 copies of U+00E9 make 600 UTF-8 bytes.
  const QString longText = QString(300, QChar(0x00E9));  // beyond the stack buffer
  TCStringList list;
  EXPECT_EQ(list.Add(accents), 0);
  EXPECT_EQ(list.Add(longText), 1);
  TCStringList copy;
  // Combine joins the entries into one text, and Split parses it back into the same two entries.
  EXPECT_EQ(copy.Split(list.Combine()), 2);
  EXPECT_EQ(copy.GetAt(0), accents);
  EXPECT_EQ(copy.GetAt(1), longText);

  // An empty text is kept as an entry of its own at index 2.
  EXPECT_EQ(list.Add(QString()), 2);
  EXPECT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list.GetAt(0), accents);
  EXPECT_EQ(list.GetAt(1), longText);
  EXPECT_EQ(list.GetAt(2), QString());

  int marker = 0;
  // AddWithObj stores the pointer beside the text, and GetObjAt returns that same address.
  EXPECT_EQ(list.AddWithObj(QStringLiteral("x"), &marker), 3);
  EXPECT_EQ(list.GetObjAt(3), &marker);

  TCHashList hash;
  EXPECT_EQ(hash.Add(QStringLiteral("Ort"), accents), 0);
  EXPECT_EQ(hash.Add(QStringLiteral("b"), QStringLiteral("2")), 1);
  EXPECT_EQ(hash.GetSize(), 2);
  EXPECT_EQ(hash.GetValue(QStringLiteral("Ort")), accents);
  EXPECT_EQ(hash.GetValue(1), QStringLiteral("2"));
  EXPECT_EQ(hash.GetKey(1), QStringLiteral("b"));
  // A key that is not present reads as an empty QString.
  EXPECT_EQ(hash.GetValue(QStringLiteral("missing")), QString());
}

TEST(BindingStreams, ContentCrossesWithoutTexts) {
  TCStreamMemory memory;
  int32_t size = -1;
  // A fresh memory stream hands out a non-null empty buffer, while the pointer stream below gives
  // null.
  EXPECT_NE(memory.GetContentPtr(size), nullptr);  // the empty buffer
  EXPECT_EQ(size, 0);
  // The embedded NUL survives because content crosses as a pointer plus a length of 5, not as C
  // text.
  EXPECT_EQ(memory.SetContentPtr("abc\0d", 5), 0);
  const char* bytes = static_cast<const char*>(memory.GetContentPtr(size));
  EXPECT_EQ(std::string(bytes, size), std::string("abc\0d", 5));

  static const char kAttached[] = "attached";
  TCStreamPtrMemory pointer;
  EXPECT_EQ(pointer.GetContentPtr(size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(pointer.SetContentPtr(kAttached, 8), 0);
  // The pointer stream returns the very address attached, not a copy of the bytes.
  EXPECT_EQ(pointer.GetContentPtr(size), static_cast<const void*>(kAttached));

  // The directory does not exist, so opening fails and the stream reports no content.
  TCStreamFile missing(QStringLiteral("/nonexistent/volantis/file"), 1);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.GetContentPtr(size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST(BindingTexts, InOutTextsComeBackInParameterOrder) {
  QString key = QStringLiteral("TEST_KEY_Ä");
  QString value = QStringLiteral("http://127.0.0.1:9/ä");
  // AddURL takes both texts by reference, and here they come back unchanged.
  TCWebState::AddURL(key, value);
  EXPECT_EQ(key, QStringLiteral("TEST_KEY_Ä"));
  EXPECT_EQ(value, QStringLiteral("http://127.0.0.1:9/ä"));
  // Removes the test URL so it does not persist into later tests.
  Host_CWebState_ClearURLs();

  // The library changes the text: an empty path comes back as its default.
  QString path = QStringLiteral("/opt/volantis/lib7z.so");
  TCSevenZipMem::SetLibPath(path);
  EXPECT_EQ(path, QStringLiteral("/opt/volantis/lib7z.so"));
  path.clear();
  // An empty path comes back filled in by the library.
  TCSevenZipMem::SetLibPath(path);
  EXPECT_FALSE(path.isEmpty());
}
