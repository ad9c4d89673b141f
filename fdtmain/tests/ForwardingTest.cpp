// Every forwarded FDT method: without business object, with one that lacks the interface, with one
// that throws, and with one that answers.
#include <functional>

#include "fdtmain/tests/MainObjectRig.h"
#include "platform/com/Persist.h"
#include "platform/text/Utf16.h"

namespace {

using namespace kv::fdtmain;
using namespace kv::fdtmain::testing;
using kv::ComPtr;
using kv::QueryAs;

// Tells the tests which member of Outs to check after a call. None means that only the HRESULT is
// compared.
enum class Out { Flag, Text, None };

// The frame's outs before a call.
struct Outs {
  // Preset to values that a cleared out cannot have, so "set to False or empty" and "left alone"
  // can be told apart.
  VARIANT_BOOL flag = VARIANT_TRUE;
  std::string text = "frame's";
};

// One row per forwarded method, read by three tests. A new forwarded method needs only a row here
// to be tried without a business object, with an answering one, with a throwing one and, outside
// IDtm, with one lacking the interface.
struct Forwarder {
  // Also the key for `throwing` and Count and the tail of the expected text, so it must match the
  // string the fake passes to Record, such as "OnlineCompare".
  const char* member;  // as the fake journals it
  // The interface the method belongs to. The test for lacking interfaces refuses these, and the
  // value decides between E_FAIL and E_NOTIMPL.
  IID iid;
  Out out;
  // Whether the main object resets the out value when there is no business object. It has no
  // effect on rows with Out::None.
  bool cleared;
  HRESULT without;  // the answer without business object
  // Takes the class rather than an interface, so methods of all the interfaces can be called
  // without a query first.
  std::function<HRESULT(CFDT12BO*, Outs&)> call;
};

const std::vector<Forwarder>& Forwarders() {
  // Order matters at the end: AnsweredByTheBusinessObject expects OnTransactionResponse to be the
  // last journal entry, so new rows belong above it.
  static const std::vector<Forwarder> table = {
      {"Config", IDtm::kIid, Out::Flag, true, E_UNEXPECTED,
       [](CFDT12BO* p, Outs& o) { return p->Config("u", &o.flag); }},
      {"SetCommunication", IDtm::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->SetCommunication(nullptr, &o.flag); }},
      {"PrepareToReleaseCommunication", IDtm::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->PrepareToReleaseCommunication(&o.flag); }},
      {"ReleaseCommunication", IDtm::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->ReleaseCommunication(&o.flag); }},
      {"PrepareToDelete", IDtm::kIid, Out::Flag, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->PrepareToDelete(&o.flag); }},
      {"SetLanguage", IDtm::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->SetLanguage(1031, &o.flag); }},
      {"GetFunctions", IDtm::kIid, Out::Text, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->GetFunctions("s", &o.text); }},
      {"InvokeFunctionRequest", IDtm::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->InvokeFunctionRequest("i", "f", &o.flag); }},
      {"PrivateDialogEnabled", IDtm::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->PrivateDialogEnabled(VARIANT_TRUE, &o.flag); }},
      {"GetActiveXGuid", IDtmActiveXInformation::kIid, Out::Text, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->GetActiveXGuid("f", &o.text); }},
      {"GetActiveXProgId", IDtmActiveXInformation::kIid, Out::Text, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->GetActiveXProgId("f", &o.text); }},
      {"GetChannels", IDtmChannel::kIid, Out::None, false, S_OK,
       [](CFDT12BO* p, Outs&) {
         // The fake answers with a null collection, so there is nothing to release, and only the
         // HRESULT is looked at.
         ChannelCollectionFdtView* c = nullptr;
         return p->GetChannels(&c);
       }},
      {"Verify", IDtmDiagnosis::kIid, Out::Flag, true, S_OK, [](CFDT12BO* p, Outs& o) { return p->Verify(&o.flag); }},
      {"InitCompare", IDtmDiagnosis::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->InitCompare("t", &o.flag); }},
      {"Compare", IDtmDiagnosis::kIid, Out::Flag, true, S_OK, [](CFDT12BO* p, Outs& o) { return p->Compare(&o.flag); }},
      {"ReleaseCompare", IDtmDiagnosis::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->ReleaseCompare(&o.flag); }},
      {"GetDocumentation", IDtmDocumentation::kIid, Out::Text, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->GetDocumentation("f", &o.text); }},
      {"OnlineCompare", IDtmOnlineDiagnosis::kIid, Out::Text, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->Compare(&o.text); }},
      {"GetDeviceStatus", IDtmOnlineDiagnosis::kIid, Out::Text, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->GetDeviceStatus(&o.text); }},
      {"CancelAction", IDtmOnlineParameter::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->CancelAction("i", &o.flag); }},
      {"DownloadRequest", IDtmOnlineParameter::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->DownloadRequest("i", "", &o.flag); }},
      {"UploadRequest", IDtmOnlineParameter::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->UploadRequest("i", "", &o.flag); }},
      {"GetParameters", IDtmParameter::kIid, Out::Text, false, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->GetParameters("", &o.text); }},
      {"SetParameters", IDtmParameter::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->SetParameters("", "<FDT/>", &o.flag); }},
      {"OnChildParameterChanged", IFdtEvents::kIid, Out::None, false, S_OK,
       [](CFDT12BO* p, Outs&) { return p->OnChildParameterChanged("t"); }},
      {"OnParameterChanged", IFdtEvents::kIid, Out::None, false, S_OK,
       [](CFDT12BO* p, Outs&) { return p->OnParameterChanged("t", "x"); }},
      {"OnLockDataSet", IFdtEvents::kIid, Out::None, false, S_OK,
       [](CFDT12BO* p, Outs&) { return p->OnLockDataSet("t", "u"); }},
      {"OnUnlockDataSet", IFdtEvents::kIid, Out::Flag, true, S_OK,
       [](CFDT12BO* p, Outs& o) { return p->OnUnlockDataSet("t", "u", &o.flag); }},
      {"OnAbort", IFdtCommunicationEvents::kIid, Out::None, false, E_UNEXPECTED,
       [](CFDT12BO* p, Outs&) { return p->OnAbort("r"); }},
      {"OnConnectResponse", IFdtCommunicationEvents::kIid, Out::None, false, E_UNEXPECTED,
       [](CFDT12BO* p, Outs&) { return p->OnConnectResponse("i", "r"); }},
      {"OnDisconnectResponse", IFdtCommunicationEvents::kIid, Out::None, false, E_UNEXPECTED,
       [](CFDT12BO* p, Outs&) { return p->OnDisconnectResponse("i", "r"); }},
      {"OnTransactionResponse", IFdtCommunicationEvents::kIid, Out::None, false, E_UNEXPECTED,
       [](CFDT12BO* p, Outs&) { return p->OnTransactionResponse("i", "r"); }},
  };
  return table;
}

using Forwarding = MainObjectRig;

// The test sets up no family and no class. Config then gives E_UNEXPECTED and a False flag,
// whereas PrepareToDelete gives S_OK and leaves the frame's True in place, so the deletion is not
// held up.
TEST_F(Forwarding, WithoutBusinessObject) {
  for (const Forwarder& f : Forwarders()) {
    SCOPED_TRACE(f.member);
    Outs o;
    EXPECT_EQ(f.call(Object(dtm), o), f.without);
    if (f.out == Out::Flag) {
      EXPECT_EQ(o.flag, f.cleared ? VARIANT_FALSE : VARIANT_TRUE);
    }
    if (f.out == Out::Text) {
      EXPECT_EQ(o.text, f.cleared ? "" : "frame's");
    }
  }
}

// All rows run against one business object, one after the other, so the journal grows through the
// loop and each member must appear in it exactly once.
TEST_F(Forwarding, AnsweredByTheBusinessObject) {
  FakeBusinessClass& bo = OneFamily();
  ASSERT_EQ(CallInitNew(), S_OK);
  for (const Forwarder& f : Forwarders()) {
    SCOPED_TRACE(f.member);
    Outs o;
    // The fake answers True, so the preset has to be False here; with the default True, a flag
    // that was never passed on would go unnoticed.
    o.flag = VARIANT_FALSE;
    EXPECT_EQ(f.call(Object(dtm), o), S_OK);
    // Fails if the main object calls a member twice, or has already called it on its own during
    // InitNew.
    EXPECT_EQ(bo->Count(f.member), 1u);
    if (f.out == Out::Flag) {
      EXPECT_EQ(o.flag, VARIANT_TRUE);
    }
    if (f.out == Out::Text) {
      EXPECT_EQ(o.text, std::string("bo.") + f.member);
    }
  }
  EXPECT_EQ(bo->journal->back(), "bo.OnTransactionResponse(i,r)");  // arguments unchanged
}

// Uses two main objects: `dtm` with a business object that throws, and `second` with one that
// refuses each interface in the table except IDtm.
TEST_F(Forwarding, ABusinessObjectLackingTheInterfaceOrThrowing) {
  FakeBusinessClass& bo = OneFamily();
  ASSERT_EQ(CallInitNew(), S_OK);
  for (const Forwarder& f : Forwarders()) {
    SCOPED_TRACE(f.member);
    // Replaces the list, so only the current row's member throws. The runtime_error must not cross
    // the COM boundary; the caller sees E_FAIL, even from the communication events.
    bo->throwing = {f.member};
    Outs o;
    EXPECT_EQ(f.call(Object(dtm), o), E_FAIL);
  }
  bo->throwing.clear();
  // A business object without the interface leaves its place empty: E_FAIL, and E_NOTIMPL for the
  // communication events.
  FakeBusinessClass& lacking = AddClass("Lacking.Lib", "lacking");
  for (const Forwarder& f : Forwarders())
    if (f.iid != IDtm::kIid) lacking->refused.push_back(f.iid);
  // A new main object is needed because `dtm` already holds its business object. Its class is
  // chosen by ProgID directly, without a family.
  ComPtr<IDtm> second = NewMainObject();
  EXPECT_EQ(Object(second)->put_FDTClassName("Lacking.Lib"), S_OK);
  for (const Forwarder& f : Forwarders()) {
    // IDtm is not refused, so these methods would be answered and do not belong in this check.
    if (f.iid == IDtm::kIid) continue;
    SCOPED_TRACE(f.member);
    Outs o;
    EXPECT_EQ(f.call(Object(second), o), f.iid == IFdtCommunicationEvents::kIid ? E_NOTIMPL : E_FAIL);
    if (f.out == Out::Flag) {
      // Here the preset True must turn into False, unlike for PrepareToDelete without a business
      // object; that row belongs to IDtm and is skipped.
      EXPECT_EQ(o.flag, VARIANT_FALSE);
    }
  }
  // One object serves all the rows: a missing interface does not make the main object create
  // another one. The empty journal shows that no recorded member was called and that the object
  // was not destroyed.
  EXPECT_EQ(lacking->created, 1);
  EXPECT_EQ(lacking->journal->size(), 0u);
}

// There is no business object here, where Config would otherwise answer E_UNEXPECTED and
// GetFunctions S_OK, so the null check has to come before either of those answers.
TEST_F(Forwarding, NullOutPointers) {
  EXPECT_EQ(dtm->Config("u", nullptr), E_POINTER);
  EXPECT_EQ(dtm->GetFunctions("s", nullptr), E_POINTER);
  EXPECT_EQ(dtm->Environment("t", nullptr, nullptr), E_POINTER);
  EXPECT_EQ(As<IDtmInformation>()->GetInformation(nullptr), E_POINTER);
  EXPECT_EQ(As<IDtmImportExport>()->Export(nullptr, nullptr), E_POINTER);
}

// ---------------------------------------------------------------- import and export

std::vector<uint8_t> Header(int32_t major, int32_t minor, const std::u16string* sub, const std::u16string* cls) {
  // Builds the expected header by hand, independently of the main object's own writer: major
  // version, minor version, sub device type, ProgID.
  std::vector<uint8_t> b;
  const auto u32 = [&](uint32_t v) {
    // Lowest byte first, whatever the machine's byte order: 7 becomes 07 00 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto text = [&](const std::u16string* t) {
    // A null text is a count of 0 with no terminator behind it, while an empty string would have a
    // count of 2 and two zero bytes.
    if (!t) return u32(0);
    // The count is in bytes and includes the terminator: "Cls" gives 2 * 3 + 2 = 8.
    u32(static_cast<uint32_t>(2 * t->size() + 2));
    for (char16_t c : *t) {
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
  };
  // The cast keeps the bit pattern of negative versions, so -1 becomes four bytes of FF.
  u32(static_cast<uint32_t>(major));
  u32(static_cast<uint32_t>(minor));
  text(sub);
  text(cls);
  return b;
}

// The header is written even though nobody can add data to it. Here it has 24 bytes: three numbers
// of 4 (both versions and the count 0), the count 8 and the 8 bytes of "Cls". The False flag tells
// the frame that no business object took part.
TEST_F(Forwarding, ExportWithoutBusinessObjectWritesTheHeader) {
  const ComPtr<IFDT12BO> p = Properties();
  EXPECT_EQ(p->put_MajorVersion(2), S_OK);
  EXPECT_EQ(p->put_MinorVersion(-1), S_OK);
  EXPECT_EQ(p->put_FDTClassName("Cls"), S_OK);
  const auto stream = kv::CreateMemoryStream();
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(As<IDtmImportExport>()->Export(stream.Get(), &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  const std::u16string cls = u"Cls";
  EXPECT_EQ(kv::StreamBytes(stream.Get()), Header(2, -1, nullptr, &cls));  // a null sub device type: count 0
  // A null stream alone is accepted when there is no business object; NullOutPointers shows that a
  // null flag is not.
  EXPECT_EQ(As<IDtmImportExport>()->Export(nullptr, &b), S_OK);
}

TEST_F(Forwarding, ImportOfAnExportRestoresTheHeaderAndHandsOnTheRest) {
  FakeBusinessClass& bo = OneFamily();
  // Follows the header in the stream without a length of its own; on import the business object
  // simply gets everything up to the end.
  bo->exportData = {0xDE, 0xAD, 0xBE, 0xEF};
  CallEnvironment();
  ASSERT_EQ(CallInitNew(), S_OK);
  EXPECT_EQ(Properties()->put_MajorVersion(7), S_OK);
  EXPECT_EQ(Properties()->put_MinorVersion(3), S_OK);
  const auto stream = kv::CreateMemoryStream();
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(As<IDtmImportExport>()->Export(stream.Get(), &b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  const std::u16string sub = kv::Utf16FromUtf8(kDevice), cls = kv::Utf16FromUtf8(kBusinessProgId);
  std::vector<uint8_t> expected = Header(7, 3, &sub, &cls);
  expected.insert(expected.end(), bo->exportData.begin(), bo->exportData.end());
  ASSERT_EQ(kv::StreamBytes(stream.Get()), expected);

  // A fresh main object finds the family again from the imported sub device type.
  ComPtr<IDtm> other = NewMainObject();
  // The export left the position at the end, so without this the import would find no header.
  EXPECT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  // Reset, so that the True checked below has to come from the import and not from the export
  // before it.
  b = VARIANT_FALSE;
  ASSERT_EQ(QueryAs<IDtmImportExport>(other.Get())->Import(stream.Get(), &b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  // Equal only if the main object read exactly its own header and left the stream at the first
  // byte behind it.
  EXPECT_EQ(bo->imported, bo->exportData);
  CFDT12BO* props = Object(other);
  int32_t major = 0, minor = 0;
  std::string text;
  EXPECT_EQ(props->get_MajorVersion(&major), S_OK);
  EXPECT_EQ(props->get_MinorVersion(&minor), S_OK);
  EXPECT_EQ(major, 7);
  EXPECT_EQ(minor, 3);
  EXPECT_EQ(props->get_SubDeviceType(&text), S_OK);
  EXPECT_EQ(text, kDevice);
  EXPECT_EQ(props->get_FDTClassName(&text), S_OK);
  EXPECT_EQ(text, kBusinessProgId);  // looked up again, not imported
  // One business object for `dtm` and one for `other`; both come from the same class and share one
  // behaviour.
  EXPECT_EQ(bo->created, 2);
}

// Imported.Lib is registered and could be created, so False and an empty ProgID show that the name
// in the stream is not used. The sub device type decides, and it matches no family.
TEST_F(Forwarding, ImportDropsTheImportedProgId) {
  AddClass("Imported.Lib");
  const std::u16string sub = u"NoFamily", cls = u"Imported.Lib";
  const auto stream = kv::CreateMemoryStream(Header(1, 2, &sub, &cls));
  VARIANT_BOOL b = VARIANT_TRUE;
  EXPECT_EQ(As<IDtmImportExport>()->Import(stream.Get(), &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  std::string text = "x";
  EXPECT_EQ(Properties()->get_FDTClassName(&text), S_OK);
  EXPECT_EQ(text, "");
}

// The whole header has 32 bytes: versions at 0 and 4, the count 12 at 8, "Other" from 12 to 23,
// the second count at 24 and "X" with its terminator from 28.
TEST_F(Forwarding, ATruncatedImportStopsBeforeTheBusinessObject) {
  FakeBusinessClass& bo = OneFamily();
  ASSERT_EQ(CallInitNew(), S_OK);
  const std::u16string sub = u"Other", cls = u"X";
  const std::vector<uint8_t> whole = Header(5, 6, &sub, &cls);
  struct Case {
    std::size_t size;
    HRESULT hr;
  } cases[] = {{0, S_FALSE}, {6, S_FALSE}, {8, E_FAIL}, {10, E_FAIL}, {12 + 2 * 5, E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Cuts at 0 and 6 fall inside the versions and give S_FALSE. At 8 the first count is missing,
    // at 10 it is cut in half, and at 22 the five characters are there but not their terminator;
    // these give E_FAIL.
    const auto stream = kv::CreateMemoryStream(std::vector<uint8_t>(whole.begin(), whole.begin() + c.size));
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(As<IDtmImportExport>()->Import(stream.Get(), &b), c.hr);
    EXPECT_EQ(b, VARIANT_FALSE);
  }
  // Odd counts and counts beyond the stream are refused before anything is allocated.
  for (uint32_t count : {3u, 0x7FFFFFFEu}) {
    std::vector<uint8_t> bad = Header(5, 6, nullptr, nullptr);
    // Overwrites the first count, at offset 8, after which 4 bytes remain. 3 would fit but is no
    // whole number of 16-bit characters; 0x7FFFFFFE is even but far larger than the rest.
    for (int i = 0; i < 4; ++i) bad[8 + i] = static_cast<uint8_t>(count >> (8 * i));
    VARIANT_BOOL b = VARIANT_TRUE;
    EXPECT_EQ(As<IDtmImportExport>()->Import(kv::CreateMemoryStream(bad).Get(), &b), E_FAIL);
  }
  EXPECT_EQ(bo->Count("Import"), 0u);
  int32_t major = -1;
  EXPECT_EQ(Properties()->get_MajorVersion(&major), S_OK);
  // Several cases deliver the major version 5 complete, yet it stays 0: the properties are set
  // only once the whole header has been read.
  EXPECT_EQ(major, 0);  // a header cut short changes nothing
  std::string text;
  EXPECT_EQ(Properties()->get_SubDeviceType(&text), S_OK);
  EXPECT_EQ(text, kDevice);
}

// An import the business object does not take (it answers False, or no business object can be
// made for the imported sub device type) leaves the header's properties as they were; a business
// object made for it goes again.
TEST_F(Forwarding, AnImportNotTakenChangesNothing) {
  FakeBusinessClass& bo = OneFamily();
  bo->importAnswer = VARIANT_FALSE;
  CallEnvironment();
  ASSERT_EQ(CallInitNew(), S_OK);
  EXPECT_EQ(Properties()->put_MajorVersion(4), S_OK);
  const std::u16string sub = kv::Utf16FromUtf8(kDevice), other = u"NoFamily", cls = u"X";
  VARIANT_BOOL b = VARIANT_TRUE;
  // NoFamily matches no family, but `dtm` already has a business object, so that one is asked, as
  // the count of 1 shows. It declines, and none of the values 8, 9, NoFamily or X may remain.
  ASSERT_EQ(As<IDtmImportExport>()->Import(kv::CreateMemoryStream(Header(8, 9, &other, &cls)).Get(), &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(bo->Count("Import"), 1u);
  const auto text = [&](HRESULT (IFDT12BO::*get)(std::string*)) {
    // Overwritten by the getter even when the property is empty, so a getter that writes nothing
    // cannot pass for an empty one.
    std::string t = "unset";
    EXPECT_EQ((Properties().Get()->*get)(&t), S_OK);
    return t;
  };
  int32_t major = 0;
  EXPECT_EQ(Properties()->get_MajorVersion(&major), S_OK);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(text(&IFDT12BO::get_SubDeviceType), kDevice);
  EXPECT_EQ(text(&IFDT12BO::get_FDTClassName), kBusinessProgId);
  // The business object that was there before the import is kept, although it declined.
  EXPECT_EQ(bo->alive, 1);

  // A new object: the business object made from the imported sub device type does not take it.
  dtm = NewMainObject();
  ASSERT_EQ(As<IDtmImportExport>()->Import(kv::CreateMemoryStream(Header(8, 9, &sub, &cls)).Get(), &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(bo->created, 2);
  EXPECT_EQ(bo->alive, 0);  // made for the import, released again
  // The new main object had no sub device type and version 0 before the import, so these are the
  // values it must return to.
  EXPECT_EQ(text(&IFDT12BO::get_SubDeviceType), "");
  EXPECT_EQ(Properties()->get_MajorVersion(&major), S_OK);
  EXPECT_EQ(major, 0);
}

}  // namespace
