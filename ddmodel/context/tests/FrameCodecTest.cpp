/*
 * Drives the frame codec in both directions against a transaction kept in memory: items in the
 * request list become hex text, and hex text is read back into the variables of the reply list. A
 * small harness owns the transaction, the engine hub and the fake reporter and tracer that record
 * error texts. A test first adds items, then builds or parses, and then looks at the hex, the
 * communication result, the variables and the recorded errors. The order of adding items is the
 * order of the bytes in the frame.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/context/FrameCodec.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// One transaction (number 0) whose request and reply items a test adds.
class Frames {
public:
  // Transaction 0 has to be inserted here because List() looks it up by that number on every call.
  Frames() {
    hub.SetErrorReporter(&reporter);
    hub.SetTracer(&tracer);
    transaction.getTransactionSet()->Insert(CDDTransaction(0));
  }

  // A variable item; the returned handle names the variable the transaction holds.
  struct Handle {
    // A handle keeps a position instead of a pointer, so each access looks the variable up again
    // and stays right when later items are added to the same list.
    Frames* frames;
    bool request;
    int32_t index;
    CDDVariable* operator->() const { return frames->Item(request, index)->getReferencedObject()->CastToVariable(); }
    operator CDDVariable*() const { return operator->(); }
  };
  Handle Variable(bool request, const char* name, enumDDVariableType kind, int32_t size, const CDDCommonVariant& value,
                  int32_t mask = 0, bool info = false) {
    // Variable, type and item are locals that end with this call, so tests reach the transaction's
    // own variable through the handle and not through these objects. The counter gives each
    // variable in one harness a different id, starting at 1.
    CDDVariable variable(CDDDefinition(++m_Id, CStrPP(name), i_ddoKVariableDef));
    CDDType type;
    type.putKind(kind);
    type.putSize(size);
    variable.putTypeInfo(type);
    variable.putValue(value);
    CDDDataItem item;
    item.putReferencedObject(variable);
    item.putMask(mask);
    item.putInfo(info);
    Add(request, item);
    // Items are only appended, so the last position is the item just added and it keeps that
    // index.
    return Handle{this, request, List(request)->getCount() - 1};
  }
  CDDDataItemList* List(bool request) {
    CDDTransaction* own = transaction.getTransactionSet()->getItem(0);
    return request ? own->getRequest() : own->getReply();
  }
  // There is no range check: the index must be below the count of the chosen list.
  CDDDataItem* Item(bool request, int32_t index) { return List(request)->begin() + index; }
  void Constant(bool request, int value, int32_t mask = 0) {
    CDDDataItem item;
    item.putConstantValue(CDDCommonVariant(value));
    item.putMask(mask);
    Add(request, item);
  }
  void Add(bool request, const CDDDataItem& item) { List(request)->Add(item); }
  // A new codec serves each call, so anything that must last between calls sits in the transaction
  // or the hub. The party decides where errors are reported; both parties build from the request
  // list.
  bool Build(std::string& hex, FrameParty party = FrameParty::Requester) {
    return CFrameCodec(&hub).BuildFrame(transaction, true, hex, party);
  }
  bool Parse(const std::string& hex, FrameParty party = FrameParty::Requester) {
    return CFrameCodec(&hub).ParseFrame(transaction, false, hex, party);
  }

  // Reporter and tracer are declared before the hub that points to them. Members are destroyed in
  // reverse order, so the hub goes first.
  FakeErrorReporter reporter;
  FakeTracer tracer;
  CEngineContext hub;
  CDDTransactionDef transaction{0};

private:
  int32_t m_Id = 0;
};

// Reads any numeric value as a double; the numbers compared with it, such as 1.0, are exact in
// float and double alike.
double Number(CDDVariable* v) { return v->getValue()->getDouble(); }

}  // namespace

// Integers and floats go out with the most significant byte first, dates and time values with the
// least significant first. The double 1.1 is 3F F1 99 99 99 99 99 9A, so the time value gives 9A
// 99 99 99 99 99 F1 3F and the three-byte date just its first three bytes, 9A 99 99.
TEST(FrameCodecTest, RequestsAreBuiltByTheFrameLayout) {
  struct Case {
    const char* what;
    std::function<void(Frames&)> items;
    // The expected text also counts for failing cases: it is the part of the frame built before
    // the error.
    const char* hex;
    bool ok;
  };
  // Packed ASCII keeps the low six bits of each character: ABCD is 1, 2, 3, 4, in bits 000001
  // 000010 000011 000100, which is 04 20 C4, and a zero byte fills size 4. Other text uses one
  // byte per character: C3 84 is U+00C4 and becomes C4, the euro sign has no such byte and becomes
  // 3F, and a blank pads the rest. An integer wider than four bytes has its value first and zeros
  // after it.
  const Case cases[] = {
      {"constant and unsigned",
       [](Frames& f) {
         f.Constant(true, 0x21);
         f.Variable(true, "U", ddvTUnsigned, 2, CDDCommonVariant(0x1234));
       },
       "21 12 34", true},
      {"float", [](Frames& f) { f.Variable(true, "F", ddvTFloat, 4, CDDCommonVariant(1.0f)); }, "3F 80 00 00", true},
      {"double", [](Frames& f) { f.Variable(true, "D", ddvTDouble, 8, CDDCommonVariant(-2.0)); },
       "C0 00 00 00 00 00 00 00", true},
      {"bit field of two masks",
       [](Frames& f) {
         // A mask shifts its value to the mask's lowest bit: 5 under F0 gives 50, 3 under 0F adds
         // 03, together 53. The second mask holds bit 0, which completes the byte, so 7E starts a
         // new one.
         f.Constant(true, 5, 0xF0);
         f.Constant(true, 3, 0x0F);
         f.Constant(true, 0x7E);
       },
       "53 7E", true},
      {"a mask of the second byte", [](Frames& f) { f.Constant(true, 1, 0x0100); }, "00 01", true},
      {"incomplete bit field",
       [](Frames& f) {
         // The byte is left open because no mask covers its low bits. The build fails at the next
         // unmasked item, with 50 and 11 in the text and 22 never written.
         f.Constant(true, 5, 0xF0);
         f.Constant(true, 0x11);
         f.Constant(true, 0x22);
       },
       "50 11", false},
      {"ascii padded", [](Frames& f) { f.Variable(true, "A", ddvTASCII, 4, CDDCommonVariant("AB")); }, "41 42 20 20",
       true},
      {"ascii cut", [](Frames& f) { f.Variable(true, "A", ddvTASCII, 2, CDDCommonVariant("ABC")); }, "41 42", true},
      {"one byte per character",
       [](Frames& f) { f.Variable(true, "A", ddvTVisible, 3, CDDCommonVariant("\xC3\x84\xE2\x82\xAC")); }, "C4 3F 20",
       true},
      {"int of one byte", [](Frames& f) { f.Variable(true, "I", ddvTInt, 1, CDDCommonVariant(-1)); }, "FF", true},
      {"int wider than four bytes", [](Frames& f) { f.Variable(true, "I", ddvTInt, 6, CDDCommonVariant(0x01020304)); },
       "01 02 03 04 00 00", true},
      {"packed ascii", [](Frames& f) { f.Variable(true, "P", ddvTPackedASCII, 4, CDDCommonVariant("ABCD")); },
       "04 20 C4 00", true},
      {"date", [](Frames& f) { f.Variable(true, "T", ddvTDate, 3, CDDCommonVariant(1.1)); }, "9A 99 99", true},
      {"time value", [](Frames& f) { f.Variable(true, "T", ddvTTimeValue, 8, CDDCommonVariant(1.1)); },
       "9A 99 99 99 99 99 F1 3F", true},
      {"integer of size 0", [](Frames& f) { f.Variable(true, "I", ddvTUnsigned, 0, CDDCommonVariant(1)); }, "", false},
      {"object reference",
       [](Frames& f) {
         // The constants around the reference show where building stops: 01 is kept, and the 2
         // behind the unsupported type is not added.
         f.Constant(true, 1);
         f.Variable(true, "O", ddvTObjectRef, 4, CDDCommonVariant(1));
         f.Constant(true, 2);
       },
       "01", false},
  };
  for (const Case& c : cases) {
    Frames f;
    c.items(f);
    // The preset text shows that the output is replaced even on failure; a size of 0 leaves it
    // empty, not untouched.
    std::string hex = "untouched";
    EXPECT_EQ(f.Build(hex), c.ok) << c.what;
    EXPECT_EQ(hex, c.hex) << c.what;
    EXPECT_EQ(f.transaction.getCommunicationResult(), c.ok ? BI_SUCCESS : BI_ERROR) << c.what;
  }
}

TEST(FrameCodecTest, RepliesAreReadIntoTheirVariables) {
  {
    Frames f;
    auto a = f.Variable(false, "A", ddvTUnsigned, 1, CDDCommonVariant(0));
    auto b = f.Variable(false, "B", ddvTUnsigned, 1, CDDCommonVariant(0));
    // A single digit at the end is a byte of its own, so the text holds 12 and 03.
    EXPECT_TRUE(f.Parse("12 3"));
    EXPECT_EQ(a->getValue()->getLong(), 0x12);
    EXPECT_EQ(b->getValue()->getLong(), 3);
    EXPECT_TRUE(a->getAvailable());
  }
  {
    Frames f;  // lower-case letters count as blanks
    auto a = f.Variable(false, "A", ddvTUnsigned, 1, CDDCommonVariant(0));
    auto b = f.Variable(false, "B", ddvTUnsigned, 1, CDDCommonVariant(0));
    // The letter a separates the digits as a blank would: 12 is one byte and the 4 after it
    // another.
    EXPECT_TRUE(f.Parse("12a4"));
    EXPECT_EQ(a->getValue()->getLong(), 0x12);
    EXPECT_EQ(b->getValue()->getLong(), 4);
  }
  {
    Frames f;
    auto i = f.Variable(false, "I", ddvTInt, 1, CDDCommonVariant(0));
    auto u = f.Variable(false, "U", ddvTUnsigned, 1, CDDCommonVariant(0));
    auto high = f.Variable(false, "H", ddvTUnsigned, 4, CDDCommonVariant(0));
    // The same byte FF is -1 for the signed type and 255 for the unsigned one. 80000001 does not
    // fit a signed 32-bit number, so it is compared unsigned.
    EXPECT_TRUE(f.Parse("FF FF 80 00 00 01"));
    EXPECT_EQ(i->getValue()->getLong(), -1);
    EXPECT_EQ(u->getValue()->getLong(), 255);
    EXPECT_EQ(high->getValue()->getUnsignedLong(), 0x80000001u);
  }
  {
    Frames f;
    auto fl = f.Variable(false, "F", ddvTFloat, 4, CDDCommonVariant(0.0f));
    auto text = f.Variable(false, "T", ddvTASCII, 4, CDDCommonVariant(""));
    auto packed = f.Variable(false, "P", ddvTPackedASCII, 4, CDDCommonVariant(""));
    // The twelve bytes split into three fields of four. In the text, C4 becomes the UTF-8 pair C3
    // 84 and the padding blanks stay; in the packed field, three bytes give four characters and
    // the last zero byte gives none.
    EXPECT_TRUE(f.Parse("3F 80 00 00 41 C4 20 20 04 20 C4 00"));
    EXPECT_EQ(Number(fl), 1.0);
    EXPECT_EQ(text->getValue()->getString().str(), "A\xC3\x84  ");
    EXPECT_EQ(packed->getValue()->getString().str(), "ABCD");
  }
  {
    Frames f;  // a bit field shared by two variables; a constant item takes its bits as its value
    auto high = f.Variable(false, "H", ddvTUnsigned, 1, CDDCommonVariant(0), 0xF0);
    auto low = f.Variable(false, "L", ddvTUnsigned, 1, CDDCommonVariant(0), 0x0F);
    // 53 under F0 is 50, shifted down to 5; under 0F it is 3. Both variables read the same byte.
    EXPECT_TRUE(f.Parse("53"));
    EXPECT_EQ(high->getValue()->getLong(), 5);
    EXPECT_EQ(low->getValue()->getLong(), 3);
  }
  {
    Frames f;  // INFO items and variables to be written keep their values; the position moves on
    auto info = f.Variable(false, "I", ddvTUnsigned, 1, CDDCommonVariant(7), 0, true);
    auto pending = f.Variable(false, "W", ddvTUnsigned, 1, CDDCommonVariant(8));
    // The flag is set through the handle, on the variable the transaction holds, since that is the
    // one parsing looks at.
    pending->putToBeWritten(true);
    auto last = f.Variable(false, "L", ddvTUnsigned, 1, CDDCommonVariant(0));
    EXPECT_TRUE(f.Parse("01 02 03"));
    EXPECT_EQ(info->getValue()->getLong(), 7);
    EXPECT_EQ(pending->getValue()->getLong(), 8);
    EXPECT_EQ(last->getValue()->getLong(), 3);
  }
  {
    Frames f;  // a text field that the frame ends inside takes the characters there are
    // The constant uses up the byte 00, so the text starts at 41 with two of its eight bytes
    // present. No blanks are added for the missing six.
    f.Constant(false, 0);
    auto text = f.Variable(false, "T", ddvTASCII, 8, CDDCommonVariant(""));
    EXPECT_TRUE(f.Parse("00 41 42"));
    EXPECT_EQ(text->getValue()->getString().str(), "AB");
  }
  {
    Frames f;  // an empty frame reads a date as 0
    auto date = f.Variable(false, "D", ddvTDate, 3, CDDCommonVariant(5.0));
    // The value 5.0 is really overwritten. Only a frame without text is shown to be accepted here;
    // a date with some of its bytes missing is an error in the next test.
    EXPECT_TRUE(f.Parse(""));
    EXPECT_EQ(Number(date), 0.0);
  }
}

TEST(FrameCodecTest, AShortReplyIsError1012AndKeepsWhatWasRead) {
  struct Case {
    const char* what;
    enumDDVariableType secondKind;
    int32_t secondSize;
    const char* hex;
  };
  // FIRST takes four bytes, so PRESSURE starts at the fifth. A text with no byte left at its start
  // is an error, while one that has at least one byte is cut short and accepted.
  const Case cases[] = {
      {"float", ddvTFloat, 4, "3F 80 00 00 00 00"},
      {"blanks only", ddvTFloat, 4, "   "},
      {"date past the end", ddvTDate, 3, "3F 80 00 00 01 02"},
      {"text starting at the end", ddvTASCII, 2, "3F 80 00 00"},
      {"packed text past the end", ddvTPackedASCII, 4, "3F 80 00 00 04 20"},
      {"integer past the end", ddvTInt, 2, "3F 80 00 00 01"},
  };
  for (const Case& c : cases) {
    Frames f;
    // 9.0 differs from the 1.0 in the frames, so the later check can tell a value that was read
    // from the initial one.
    auto first = f.Variable(false, "FIRST", ddvTFloat, 4, CDDCommonVariant(9.0f));
    f.Variable(false, "PRESSURE", c.secondKind, c.secondSize, CDDCommonVariant(0));
    EXPECT_FALSE(f.Parse(c.hex)) << c.what;
    EXPECT_EQ(f.transaction.getCommunicationResult(), BI_ERROR) << c.what;
    // Stops the test before the element access below when nothing was reported, and requires
    // exactly one report for each short frame.
    ASSERT_EQ(f.reporter.evaluationErrors.size(), 1u) << c.what;
    // Blanks hold no byte at all, so the first variable already fails. Wrapping the literal in a
    // string compares characters; two plain pointers would compare addresses.
    const std::string expected = std::string(c.hex) == "   " ? "FIRST" : "PRESSURE";
    EXPECT_EQ(f.reporter.evaluationErrors[0],
              "DD Syntax Error: Variable \"" + expected + "\" not enough bytes received!")
        << c.what;
    if (expected == "PRESSURE") {
      EXPECT_EQ(Number(first), 1.0) << c.what;
    }
  }
}

TEST(FrameCodecTest, ErrorsGoToTheTracerOrTheReporterByParty) {
  {
    Frames f;
    f.Constant(true, 5, 0xF0);
    f.Constant(true, 1);
    std::string hex;
    // For the responder an unfinished mask goes to the tracer, whereas an unsupported type, in the
    // loop below, goes to its reporter. The destination depends on the kind of error as well as on
    // the party.
    EXPECT_FALSE(f.Build(hex, FrameParty::Responder));
    EXPECT_EQ(
        f.tracer.errors,
        (std::vector<std::string>{"EvaluationError:DD Syntax Error: Masked command request byte not completed!"}));
  }
  for (FrameParty party : {FrameParty::Requester, FrameParty::Responder}) {
    Frames f;
    auto ref = f.Variable(true, "REF", ddvTObjectRef, 4, CDDCommonVariant(1));
    std::string hex;
    EXPECT_FALSE(f.Build(hex, party));
    const std::string text = "DD Syntax Error: Variable \"REF\" has an unsupported type!";
    if (party == FrameParty::Requester) {
      EXPECT_EQ(f.tracer.errors, (std::vector<std::string>{"EvaluationError:" + text}));
    } else {
      EXPECT_EQ(f.reporter.evaluationErrors, (std::vector<std::string>{text}));
    }
    // Whichever party is told, the variable itself also keeps the error code and the same text.
    EXPECT_EQ(ref->getErrorCode(), 1);
    EXPECT_EQ(ref->getErrorText().str(), text);
  }
  {
    Frames f;  // an Undefined type aborts, reported to the tracer
    // No type is given to this variable, which is why the harness's Variable(), which sets one, is
    // not used.
    CDDVariable untyped(CDDDefinition(1, CStrPP("NOTYPE"), i_ddoKVariableDef));
    CDDDataItem item;
    item.putReferencedObject(untyped);
    f.Add(true, item);
    std::string hex;
    EXPECT_FALSE(f.Build(hex, FrameParty::Responder));
    EXPECT_EQ(f.transaction.getCommunicationResult(), BI_ABORT);
    EXPECT_EQ(f.tracer.errors.size(), 1u);
  }
  {
    Frames f;  // a reference without object: error 1000 (an empty text)
    CDDDataItem item;
    // Only a definition is set here, with no object behind it, unlike the items made with
    // putReferencedObject.
    item.putReference(CDDReference(CDDDefinition(4, CStrPP("GONE"), i_ddoKVariableDef)));
    f.Add(true, item);
    std::string hex;
    EXPECT_FALSE(f.Build(hex, FrameParty::Responder));
    EXPECT_EQ(f.reporter.evaluationErrors, (std::vector<std::string>{""}));
  }
}

// One array item stands for as many fields as it has elements: three unsigned bytes each way, in
// index order.
TEST(FrameCodecTest, ArraysAndRecordsTakeEveryElement) {
  Frames f;
  CDDArray array(CDDDefinition(20, CStrPP("SCALE"), i_ddoKArrayDef));
  CDDVariable element(CDDDefinition(21, CStrPP("ELEMENT"), i_ddoKVariableDef));
  CDDType type;
  type.putKind(ddvTUnsigned);
  type.putSize(1);
  element.putTypeInfo(type);
  array.putTypeVariable(element);
  array.putNumberOfElements(3);
  for (int32_t i = 0; i < 3; ++i) array.putItem(i, CDDCommonVariant(i + 1));
  CDDDataItem item;
  item.putReferencedObject(array);
  f.Add(true, item);
  f.Add(false, item);
  std::string hex;
  EXPECT_TRUE(f.Build(hex));
  EXPECT_EQ(hex, "01 02 03");
  EXPECT_TRUE(f.Parse("07 08 09"));
  // The result is read from the reply item inside the transaction, not from the local array that
  // was used to fill both lists.
  CDDArray* read =
      f.transaction.getTransactionSet()->getItem(0)->getReply()->begin()->getReferencedObject()->CastToArray();
  EXPECT_EQ(read->getItem(2)->getLong(), 9);
  EXPECT_TRUE(read->getAvailable());
}

TEST(FrameCodecTest, FramesStopAtOneMebibyte) {
  Frames f;
  // The declared size alone passes the limit by one byte; the value is a single character. The
  // refusal leaves an empty text, not the preset one.
  f.Variable(true, "HUGE", ddvTOCtet, static_cast<int32_t>(CFrameCodec::kMaxFrameBytes) + 1, CDDCommonVariant("x"));
  std::string hex = "untouched";
  EXPECT_FALSE(f.Build(hex));
  EXPECT_EQ(f.transaction.getCommunicationResult(), BI_ERROR);
  EXPECT_EQ(hex, "");
  Frames g;
  g.Variable(false, "A", ddvTUnsigned, 1, CDDCommonVariant(0));
  // Written with blanks, a byte takes three characters, so this is the length of two bytes more
  // than the limit. Without blanks the digits pair up to one and a half times the limit, which is
  // also too many.
  EXPECT_FALSE(g.Parse(std::string(3 * CFrameCodec::kMaxFrameBytes + 6, 'A')));
}

TEST(FrameCodecTest, HexTextRules) {
  EXPECT_EQ(CFrameCodec::ToHex({}), "");
  EXPECT_EQ(CFrameCodec::ToHex({0x01, 0xA0, 0xFF}), "01 A0 FF");
  EXPECT_EQ(CFrameCodec::FromHex("  01 A0 FF  "), (std::vector<uint8_t>{0x01, 0xA0, 0xFF}));
  // A blank ends a byte even after one digit, giving 01 and 02; 345 pairs from the left into 34
  // and a lone 5, read as 05.
  EXPECT_EQ(CFrameCodec::FromHex("1 2 345"), (std::vector<uint8_t>{0x01, 0x02, 0x34, 0x05}));
  EXPECT_EQ(CFrameCodec::FromHex("zz"), std::vector<uint8_t>{});
}
