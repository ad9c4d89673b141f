// The data-set stream (versions 2 and 1, damaged and truncated streams) and the object-set form.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/tests/DataSetTestSupport.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/variables/CDDType.h"

namespace {

// Yields four bytes per integer; offsets in the tests, such as 4 for the first record, count on
// that size.
std::string Int32Bytes(int32_t v) {
  std::ostringstream s;
  WriteInt32(s, v);
  return s.str();
}

// Hands out the object held inside the data set, so writing through the reference changes what
// gets saved. A missing name or an object of another kind throws, which ends the test with a
// message instead of a null dereference.
CDDVariable& StoredVariable(CDataSet& ds, const char* name) {
  CDDObject* o = ds.FindStoredObjectByName(CStrPP(name));
  if (o == nullptr || o->CastToVariable() == nullptr) throw std::runtime_error(std::string("no variable ") + name);
  return *o->CastToVariable();
}

// The offline items used by the stream tests: three variables and an array.
void AddItems(CDataSet& ds) {
  // Values start at 0 and the array at two elements, so an item left unrestored differs from what
  // FillItems sets. The id -8 puts the system item ahead of A in the id-ordered stream.
  CDDVariable a = MakeVariable(1, "A", CDDCommonVariant(0L));
  CDDVariable b = MakeVariable(2, "B", CDDCommonVariant(0L));
  CDDVariable c = MakeVariable(3, "C", CDDCommonVariant(0L));
  CDDVariable state = MakeVariable(-8, "__BRV__DTMOnlineState", CDDCommonVariant(0L));
  CDDArray arr = MakeArray(4, "Arr", 2);
  for (CDDObject* o : std::initializer_list<CDDObject*>{&a, &b, &c, &state, &arr}) ds.AddNewObject(o);
}

// Gives every item a state worth saving.
void FillItems(CDataSet& ds) {
  const char* names[] = {"A", "B", "C", "__BRV__DTMOnlineState"};
  long value = 100;
  for (const char* name : names) {
    // Distinct values, 100 for A up to 103 for the system item, would reveal a record applied to
    // the wrong item.
    CDDVariable& v = StoredVariable(ds, name);
    v.putValue(CDDCommonVariant(value++));
    v.putAvailable(true);
    v.putToBeWritten(true);
    v.putErrorCode(7);
    v.putLastSetTime(4242);
  }
  CDDArray* arr = ds.FindStoredObjectById(4)->CastToArray();
  // Grows the array from two elements to three, so that its size has to be restored too. The size
  // is set first because index 2 exists only afterwards.
  arr->putNumberOfElements(3);
  arr->putItem(2, CDDCommonVariant(55L));
}

std::string WriteOffline(CDataSet& ds) {
  std::ostringstream out;
  ds.WriteStream(out);
  return out.str();
}

// Offset of the n-th variable record (0-based) in an offline stream of the items above.
size_t RecordOffset(const std::string& bytes, int n) {
  // Each search starts four bytes on, so the current signature is not found again. With n = 3 the
  // steps go from the system item at offset 4 over A and B to C. This holds only while the
  // signature bytes do not turn up within a record's data.
  const std::string sig = Int32Bytes(i_enumDDVariableSign);
  size_t pos = 4;  // after the version
  for (int i = 0; i < n; ++i) {
    pos = bytes.find(sig, pos + 4);
    if (pos == std::string::npos) throw std::runtime_error("record not found");
  }
  return pos;
}

// ---- version 2 ---------------------------------------------------------------------------------

TEST(DataSetStream, OnlineStreamIsVersionAndTimes) {
  CDataSet online(DD_ACCESS_ONLINE);
  online.SetDynamicAvailability(1500);
  online.SetStaticAvailability(-1000);
  online.PutModified(true);
  std::ostringstream out;
  online.WriteStream(out);
  // The bytes are version 2, the dynamic time 1500 (0x05DC) and the static time -1000
  // (0xFFFFFC18). The length is passed because the literal contains zero bytes, the first of which
  // would otherwise end the string.
  EXPECT_EQ(out.str(), std::string("\x02\x00\x00\x00\xDC\x05\x00\x00\x18\xFC\xFF\xFF", 12));
  EXPECT_FALSE(online.GetModified());

  CDataSet back(DD_ACCESS_ONLINE);
  back.PutModified(true);
  std::istringstream in(out.str());
  back.ReadStream(in);
  EXPECT_EQ(back.GetDynamicAvailability(), 1500);
  EXPECT_EQ(back.GetStaticAvailability(), -1000);
  EXPECT_FALSE(back.GetModified());
}

TEST(DataSetStream, OfflineStreamLayout) {
  CDataSet ds(DD_ACCESS_OFFLINE);
  AddItems(ds);
  const std::string bytes = WriteOffline(ds);

  // Version, then the records in id order (the system item first), each beginning with its class
  // signature, and the record of a default variable at the end.
  EXPECT_EQ(bytes.substr(0, 4), Int32Bytes(2));
  EXPECT_EQ(bytes.substr(4, 4), Int32Bytes(i_enumDDVariableSign));
  std::ostringstream closing;
  CDDVariable().WriteObjectData(closing);
  // Sizes are unsigned, so without this check the subtraction below could wrap around.
  ASSERT_GT(bytes.size(), closing.str().size());
  EXPECT_EQ(bytes.substr(bytes.size() - closing.str().size()), closing.str());
  EXPECT_NE(bytes.find(Int32Bytes(i_enumDDArraySign)), std::string::npos);
}

TEST(DataSetStream, OfflineRoundTripRestoresStateByName) {
  CDataSet source(DD_ACCESS_OFFLINE);
  AddItems(source);
  FillItems(source);
  StoredVariable(source, "A").putVariableUnit(CStrPP("bar"));
  const std::string bytes = WriteOffline(source);

  CDataSet target(DD_ACCESS_OFFLINE);
  AddItems(target);
  // An item renamed since the stream was written is not restored.
  CDDVariable renamed = MakeVariable(5, "C2", CDDCommonVariant(0L));
  // The stream has no record named C2, so this item keeps its 0, while C gets its 102.
  target.AddNewObject(&renamed);
  target.PutModified(true);
  std::istringstream in(bytes);
  target.ReadStream(in);

  for (const char* name : {"A", "B", "C"}) {
    CDDVariable& v = StoredVariable(target, name);
    EXPECT_EQ(v.getValuePlain()->getLong(), StoredVariable(source, name).getValuePlain()->getLong()) << name;
    EXPECT_TRUE(v.getAvailablePlain()) << name;
    EXPECT_TRUE(v.getToBeWritten()) << name;
    EXPECT_EQ(v.getErrorCode(), 7) << name;
    EXPECT_EQ(v.getLastSetTime(), 4242u) << name;
  }
  // The unit text travels only through the unit variable: a record carries none.
  EXPECT_EQ(StoredVariable(target, "A").getVariableUnit().str(), "");
  const CDDArray* arr = target.FindStoredObjectById(4)->CastToArray();
  ASSERT_EQ(arr->getNumberOfElements(), 3);
  EXPECT_EQ(arr->getcItem(2)->getLong(), 55);
  EXPECT_EQ(StoredVariable(target, "C2").getValuePlain()->getLong(), 0);
  // The stream does hold a record for this item, with 103 and the write flag, yet reading leaves
  // both as they were in the target.
  EXPECT_EQ(StoredVariable(target, "__BRV__DTMOnlineState").getValuePlain()->getLong(), 0);
  EXPECT_FALSE(StoredVariable(target, "__BRV__DTMOnlineState").getToBeWritten());
  EXPECT_FALSE(target.GetModified());
}

TEST(DataSetStream, UnitTextsComeFromTheUnitVariablesAfterReading) {
  CDataSet ds(DD_ACCESS_OFFLINE);
  CDDVariable unit = MakeVariable(9, "Unit", CDDCommonVariant(CStrPP("mbar")));
  // Unit is a text variable linked to Pressure through putUnitVariable. No unit text is set on
  // Pressure directly, so the mbar seen after reading comes from that link.
  unit.putTypeInfo(CDDType(ddvTASCII));
  CDDVariable pressure = MakeVariable(10, "Pressure", CDDCommonVariant(1.5));
  pressure.putUnitVariable(Def(9, "Unit"));
  ds.AddNewObject(&unit);
  ds.AddNewObject(&pressure);
  const std::string bytes = WriteOffline(ds);
  std::istringstream in(bytes);
  ds.ReadStream(in);
  EXPECT_EQ(StoredVariable(ds, "Pressure").getVariableUnit().str(), "mbar");
  EXPECT_FALSE(ds.GetModified());
}

TEST(DataSetStream, NewerVersionIsIgnoredAsAWhole) {
  for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    CDataSet ds(access);
    AddItems(ds);
    ds.PutModified(true);
    // Version 3 is above the known 2. An online stream has its two times right after the version,
    // so a time of 77 or 88 would show that the content was interpreted after all.
    std::string bytes = Int32Bytes(3) + Int32Bytes(77) + Int32Bytes(88);
    std::istringstream in(bytes);
    ds.ReadStream(in);
    EXPECT_EQ(ds.GetDynamicAvailability(), -1000);
    EXPECT_EQ(ds.GetStaticAvailability(), -1000);
    EXPECT_TRUE(ds.GetModified()) << "access " << access;
    // Only the version word has been consumed, and the read returns without an exception.
    EXPECT_EQ(in.tellg(), 4);
  }
}

// ---- version 1 ---------------------------------------------------------------------------------

TEST(DataSetStream, ReadsVersionOneStreamsOfWholeItems) {
  CDDVariable saved = MakeVariable(2, "B", CDDCommonVariant(321L));
  saved.putToBeWritten(true);
  saved.putLastSetTime(99);
  std::ostringstream out;
  WriteInt32(out, 1);
  // Version 1 holds complete serialized objects, and an empty pointer closes the list, as the
  // record of a default variable does in version 2.
  CDDObjectPtr(saved.GetObjectCopy()).Serialize(out);
  CDDObjectPtr().Serialize(out);  // a pointer holding nothing

  CDataSet ds(DD_ACCESS_OFFLINE);
  AddItems(ds);
  std::istringstream in(out.str());
  ds.ReadStream(in);
  CDDVariable& b = StoredVariable(ds, "B");
  EXPECT_EQ(b.getValuePlain()->getLong(), 321);
  EXPECT_TRUE(b.getToBeWritten());
  EXPECT_EQ(b.getLastSetTime(), 99u);
}

// ---- damaged streams ---------------------------------------------------------------------------

// Reads a damaged stream into a fresh offline data set holding the items, expects the stream's
// error reported to the tracer, and answers the values of A, B, C and the array's element count.
struct DamageResult {
  long a, b, c;
  int32_t arrayCount;
};

// Starts from items at 0 with the modified flag set. Even a stream that is merely cut short has to
// give the signature error, exactly one report to the tracer and a cleared modified flag. In the
// result, 0 for a variable or 2 for the array means that the item was not restored.
DamageResult ReadDamaged(const std::string& damaged, const char* what) {
  CDataSet target(DD_ACCESS_OFFLINE);
  AddItems(target);
  FakeTracer tracer;
  DataSetTestContext context;
  context.tracer = &tracer;
  context.offline = &target;
  target.AttachContext(&context);
  target.PutModified(true);
  std::istringstream in(damaged);
  try {
    target.ReadStream(in);
    ADD_FAILURE() << what << ": no error";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE) << what;
  }
  EXPECT_EQ(tracer.errors.size(), 1u) << what;
  EXPECT_FALSE(target.GetModified()) << what;
  return {StoredVariable(target, "A").getValuePlain()->getLong(),
          StoredVariable(target, "B").getValuePlain()->getLong(),
          StoredVariable(target, "C").getValuePlain()->getLong(),
          target.FindStoredObjectById(4)->CastToArray()->getNumberOfElements()};
}

TEST(DataSetStreamDamage, ReadingStopsAtTheDamageAndKeepsWhatCameBefore) {
  CDataSet source(DD_ACCESS_OFFLINE);
  AddItems(source);
  FillItems(source);  // A 100, B 101, C 102, array of 3
  const std::string bytes = WriteOffline(source);
  // Records in id order: __BRV__DTMOnlineState (-8), A (1), B (2), C (3), Arr (4), closing.
  const size_t recordC = RecordOffset(bytes, 3);
  std::string unknownRecord = bytes;
  // Only the four signature bytes change, so the rest of the record and the records after it stay
  // intact. The temporary string lives until the end of the statement, which keeps data() valid
  // for the copy.
  std::memcpy(&unknownRecord[recordC], Int32Bytes(0x4711).data(), 4);

  // Nine bytes into the record the signature is whole and the cut falls in the data; two bytes in,
  // the signature itself is only half there.
  struct Case {
    const char* what;
    std::string stream;
  } cases[] = {
      {"cut inside the record of C", bytes.substr(0, recordC + 9)},
      {"cut inside the signature of C", bytes.substr(0, recordC + 2)},
      {"unknown record in place of C", unknownRecord},
  };
  for (const Case& c : cases) {
    const DamageResult r = ReadDamaged(c.stream, c.what);
    EXPECT_EQ(r.a, 100) << c.what;
    EXPECT_EQ(r.b, 101) << c.what;
    EXPECT_EQ(r.c, 0) << c.what;
    EXPECT_EQ(r.arrayCount, 2) << c.what;  // nothing after the damage is guessed at
  }
}

TEST(DataSetStreamDamage, StreamsWithoutAUsableVersionAreRefused) {
  // Versions below 1 raise an error, unlike a newer version, which is ignored without one. The
  // last stream has two of the four version bytes.
  const struct Case {
    const char* what;
    std::string stream;
  } cases[] = {
      {"version 0", Int32Bytes(0) + Int32Bytes(23)},
      {"negative version", Int32Bytes(-1000)},
      {"no version", std::string("\x02\x00", 2)},
  };
  for (const Case& c : cases) {
    const DamageResult r = ReadDamaged(c.stream, c.what);
    EXPECT_EQ(r.a, 0) << c.what;
  }
}

TEST(DataSetStreamDamage, TruncatedOnlineStreamIsRefused) {
  CDataSet online(DD_ACCESS_ONLINE);
  // Ends where the static time should begin. The exception does not undo what was read up to that
  // point.
  std::istringstream in(Int32Bytes(2) + Int32Bytes(700));
  EXPECT_THROW(online.ReadStream(in), ESerializeException);
  EXPECT_EQ(online.GetDynamicAvailability(), 700);  // applied before the cut
  EXPECT_EQ(online.GetStaticAvailability(), -1000);
}

// ---- object-set form ---------------------------------------------------------------------------

TEST(DataSetObjectSet, ReadObjectSetReplacesObjectsAndRebuildsTheNameIndex) {
  CDataSet source(DD_ACCESS_OFFLINE);
  CDDVariable x = MakeVariable(1, "X", CDDCommonVariant(70L));  // takes the id that "A" had
  // The source has A under id 8, the target under id 1. Finding 8 by name after the read is
  // therefore possible only with a rebuilt index.
  CDDVariable shared = MakeVariable(8, "A", CDDCommonVariant(80L));
  source.AddNewObject(&x);
  source.AddNewObject(&shared);
  source.SetDynamicAvailability(1200);
  source.SetStaticAvailability(5000);
  std::ostringstream out;
  source.WriteObjectSet(out);
  // This form opens with a version of its own, 1, followed by the signature of the set; the
  // data-set stream opens with 2.
  EXPECT_EQ(out.str().substr(0, 8), Int32Bytes(1) + Int32Bytes(i_enumDDObjectSetSign));

  CDataSet target(DD_ACCESS_OFFLINE);
  AddItems(target);
  target.PutModified(true);
  EXPECT_NE(target.FindStoredObjectById(2), nullptr);  // looked up by ID before the read
  std::istringstream in(out.str());
  target.ReadObjectSet(in);
  EXPECT_EQ(target.FindStoredObjectById(2), nullptr);
  EXPECT_NE(target.FindStoredObjectById(8), nullptr);
  // The caller owns the definition returned here; null means that the name is unknown.
  std::unique_ptr<CDDDefinition> byX(target.Definition(CStrPP("X")));
  ASSERT_TRUE(byX);
  EXPECT_EQ(byX->getID(), 1);
  std::unique_ptr<CDDDefinition> byA(target.Definition(CStrPP("A")));
  ASSERT_TRUE(byA);
  EXPECT_EQ(byA->getID(), 8);  // not the id the old index held
  EXPECT_EQ(target.Definition(CStrPP("B")), nullptr);
  EXPECT_EQ(target.GetDynamicAvailability(), 1200);
  EXPECT_EQ(target.GetStaticAvailability(), 5000);
  EXPECT_FALSE(target.GetModified());
}

TEST(DataSetObjectSet, AbsentSetKeepsObjectsAndUnknownSignatureIsRefused) {
  CDataSet target(DD_ACCESS_OFFLINE);
  AddItems(target);
  // After 0x1209 no objects follow, and the two times come at once, the static one second. The
  // times are taken over although the held objects stay.
  std::istringstream absent(Int32Bytes(1) + Int32Bytes(0x1209) + Int32Bytes(300) + Int32Bytes(400));
  target.ReadObjectSet(absent);
  EXPECT_NE(target.FindStoredObjectByName(CStrPP("A")), nullptr);
  EXPECT_EQ(target.GetStaticAvailability(), 400);

  // An unknown signature, in contrast, raises an error, and the objects held before the read have
  // to survive it.
  std::istringstream wrong(Int32Bytes(1) + Int32Bytes(0x208) + Int32Bytes(0));
  try {
    target.ReadObjectSet(wrong);
    FAIL() << "no error";
  } catch (const ESerializeException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
    EXPECT_EQ(e.getErrorSource().str(), "Deserialize");
  }
  EXPECT_NE(target.FindStoredObjectByName(CStrPP("A")), nullptr);
}

}  // namespace
