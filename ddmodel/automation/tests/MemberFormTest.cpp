// The member forms on every wrapper kind: one table, a representative member of each form a
// wrapper has (text, flag, number, their stores, an object result that shares the owner, compare).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"

namespace {

using namespace automationtest;
using kv::ComPtr;
using kv::automation::ModelOf;

// A new object of the class an interface shows (a variable for the abstract common base).
template <class Itf>
ModelOf<Itf>* NewModel() {
  // The choice has to be made at compile time. With a plain if, both branches would be compiled,
  // and new on the abstract common base is an error. In a template, the branch that if constexpr
  // discards is never instantiated. The CDDVariable made for ICDDObjectVariable is returned
  // through a pointer to its base class, so callers still work with the ModelOf type of the
  // interface they asked for.
  if constexpr (std::is_same_v<Itf, ICDDObjectVariable>)
    return new CDDVariable();
  else
    return new ModelOf<Itf>();
}

// Fixture with one check template per member form. Getter checks write to the model directly and
// read through the wrapper, while store checks write through the wrapper and read the model
// directly, so a wrong getter and a wrong setter can't cancel each other out. The templates are
// public because the lambdas in the table, which are not members of the class, call them through a
// fixture reference.
class MemberFormTest : public AutomationTest {
public:
  // Returns the model as a raw pointer next to the wrapper that owns it. The raw pointer gives a
  // check direct access to the model behind the interface. It must not be used once the wrapper,
  // and every part obtained from it, has been released.
  template <class Itf>
  std::pair<ModelOf<Itf>*, ComPtr<Itf>> Make() {
    // Nothing here deletes the model. It is handed to Own on the next line, and its lifetime then
    // follows the references the registry counts.
    ModelOf<Itf>* model = NewModel<Itf>();
    // Callers unpack this pair into local names. The hidden pair holds the ComPtr, so the wrapper
    // stays alive until the end of the calling check, even when an ASSERT leaves that check early.
    return {model, Own<Itf>(model)};
  }

  // The model's text comes out unchanged (multilingual and non-ASCII included).
  template <class Itf, class SetFn, class GetFn>
  void Text(SetFn set, GetFn get) {
    auto [model, wrapper] = Make<Itf>();
    // The literal is split before the C because a hex escape takes in as many hex digits as follow
    // it. Written in one piece, \xB0C would be read as a single escape too large for a char. The
    // bytes C2 B0 are the UTF-8 form of the degree sign. The |de| part has to survive as well, so
    // a getter that picked out one language would fail.
    const std::string text =
        "Pressure|de|Druck \xC2\xB0"
        "C";
    set(*model, CStrPP(text.c_str()));
    // Starting from a non-empty value makes sure the getter really assigns. If it returned S_OK
    // without writing, out would still hold "old" and the comparison below would fail.
    std::string out = "old";
    // The inner parentheses are required, because a call binds tighter than ->* and the member
    // pointer has to be bound to the interface first. ASSERT stops this check here, since
    // comparing the text makes no sense after a failed call.
    ASSERT_EQ((wrapper.Get()->*get)(&out), S_OK);
    EXPECT_EQ(out, text);
    // A getter must test its output pointer and answer E_FAIL instead of writing through null.
    EXPECT_EQ((wrapper.Get()->*get)(nullptr), E_FAIL);
  }

  // Checks a text setter. Itf is named by the row, while Put and Read are deduced from the member
  // pointer and the lambda.
  template <class Itf, class Put, class Read>
  void TextStore(Put put, Read read) {
    auto [model, wrapper] = Make<Itf>();
    // The literal is split before the C for the same reason as in Text. The non-ASCII bytes show
    // whether the text passes from the interface into the model without a change of encoding.
    ASSERT_EQ((wrapper.Get()->*put)("Unit \xC2\xB0"
                                    "C"),
              S_OK);
    // Reads the model itself and not the wrapper's getter, so the result depends on the setter
    // alone.
    EXPECT_EQ(read(*model).str(),
              "Unit \xC2\xB0"
              "C");
    // An empty text is a valid value that must replace the earlier one. The first store has left
    // text in the model, so a setter that ignored empty input would show up in the next
    // comparison.
    ASSERT_EQ((wrapper.Get()->*put)(""), S_OK);
    EXPECT_EQ(read(*model).str(), "");
  }

  // Checks a flag getter. The row's lambda sets the flag on the model, and the wrapper has to
  // report each change, which also shows that it reads the live model and keeps no value from an
  // earlier call.
  template <class Itf, class SetFn, class GetFn>
  void Flag(SetFn set, GetFn get) {
    auto [model, wrapper] = Make<Itf>();
    // Three values cover a change in both directions, whatever the flag's initial state. If a new
    // model already holds true, the first pass changes nothing, but the second goes from true to
    // false and the third from false to true. A getter that returned a constant would fail at
    // least one pass.
    for (bool value : {true, false, true}) {
      set(*model, value);
      EXPECT_EQ(Get<bool>(wrapper.Get(), get), value);
    }
    // The null check comes after the loop because it does not depend on the flag's value.
    EXPECT_EQ((wrapper.Get()->*get)(nullptr), E_FAIL);
  }

  // Counterpart of Flag for setters: the value goes in through the interface and is read back from
  // the model.
  template <class Itf, class Put, class Read>
  void FlagStore(Put put, Read read) {
    auto [model, wrapper] = Make<Itf>();
    // The same sequence as in Flag, so that the setter has to both raise and clear the flag. A
    // setter that could only raise it would fail on the second value.
    for (bool value : {true, false, true}) {
      // A failed store ends the check at once, because the later passes build on the state this
      // one leaves behind.
      ASSERT_EQ((wrapper.Get()->*put)(value), S_OK);
      EXPECT_EQ(read(*model), value);
    }
  }

  // Checks a getter for a number or an enumeration. Out is named by the row and not deduced, so a
  // plain literal such as 4 converts to int32_t. Enumeration rows name the interface's enum type,
  // and where the model uses an enum of its own, the row's lambda does the cast.
  template <class Itf, class Out, class SetFn, class GetFn>
  void Number(SetFn set, GetFn get, Out value) {
    auto [model, wrapper] = Make<Itf>();
    set(*model, value);
    // The value is not read before it is set, so a row needs one that differs from what a new
    // model holds. Otherwise a getter that ignored the model could pass by returning the default.
    // The ReadTimeOut row uses -250, which also shows that the sign is kept.
    EXPECT_EQ(Get<Out>(wrapper.Get(), get), value);
    EXPECT_EQ((wrapper.Get()->*get)(nullptr), E_FAIL);
  }

  // Checks a setter for a number or an enumeration. In is named by the row for the same reason as
  // Out in Number. The lambda must return something comparable with In, which is why the
  // CommunicationResult row casts the model's enum back to the interface's.
  template <class Itf, class In, class Put, class Read>
  void NumberStore(Put put, Read read, In value) {
    auto [model, wrapper] = Make<Itf>();
    // The value should use the width of the type where that matters. The ErrorCode row stores
    // 0x7FFF0001, which still fits a signed 32-bit integer. A path that kept only the low 16 bits
    // would leave 1 in the model and fail the next comparison.
    ASSERT_EQ((wrapper.Get()->*put)(value), S_OK);
    EXPECT_EQ(read(*model), value);
  }

  // The part comes as a view of the model's own part, keeps the owner alive after the parent
  // wrapper goes, and the owner goes with it.
  template <class Itf, class PartItf, class GetFn, class PartFn, class Prepare>
  void Part(Prepare prepare, GetFn get, PartFn part) {
    int deleted = 0;
    // Make is not used here because prepare has to run between creating the model and wrapping it.
    auto* model = NewModel<Itf>();
    // Rows use this step to put a part in place before the getter asks for it, for instance a
    // definition on a Member. It has to come before the getter call, because replacing a part
    // later could leave the view and the model with different objects.
    prepare(*model);
    // The registry is asked about owners by their CDDPersistent address, so the conversion is made
    // now, while the model is certainly alive. At the end of the check the pointer only serves to
    // name the owner, and the code here does not read through it.
    auto* tracked = static_cast<CDDPersistent*>(model);
    ComPtr<Itf> wrapper = Own<Itf>(model);
    ComPtr<PartItf> result;
    // ReleaseAndGetAddressOf gives the getter an empty slot to fill. The ComPtr then owns the
    // reference the getter hands out and releases it on every way out of the check.
    ASSERT_EQ((wrapper.Get()->*get)(result.ReleaseAndGetAddressOf()), S_OK);
    // S_OK alone does not prove that an object came back, and the lines below need one.
    ASSERT_TRUE(result);
    // Compares addresses and not contents. A wrapper around a copy would hold equal data but fail
    // here, and changes made through it would never reach the owner.
    EXPECT_EQ(kv::automation::ArgumentModel(result.Get()), part(*model));
    // The first result is still held while the second is fetched. If it had been released, its
    // address could be reused and the comparison of the two pointers would prove nothing.
    ComPtr<PartItf> second;
    ASSERT_EQ((wrapper.Get()->*get)(second.ReleaseAndGetAddressOf()), S_OK);
    // Each call has to create a wrapper of its own. Two wrappers may show the same part, but they
    // are separate objects with separate lifetimes.
    EXPECT_NE(second.Get(), result.Get());
    EXPECT_EQ((wrapper.Get()->*get)(nullptr), E_FAIL);
    // The second view refers to the same owner, so it has to go before the references are counted.
    // Otherwise the count below would not be that of the first result alone.
    second.Reset();
    // From here on, only the part can keep the owner alive. The model must not be touched again
    // unless result is still held.
    wrapper.Reset();
    // The one remaining reference belongs to result. A count of 0 would mean that the part points
    // into an owner nobody holds, and a count of 2 that the parent wrapper or the second view did
    // not give up its reference.
    EXPECT_EQ(registry->OwnerReferences(tracked), 1);
    // Uses the part once more after its parent wrapper has gone, since a correct count does not by
    // itself show that the object still responds.
    EXPECT_TRUE(Answers<PartItf>(result.Get()));
    // Dropping the last view has to end the ownership too. If the count stayed above 0, the part
    // would be holding a reference it never returns.
    result.Reset();
    EXPECT_EQ(registry->OwnerReferences(tracked), 0);
    (void)deleted;
  }
  // Short form for models that already have the part when they are new. Both overloads start with
  // the same two named template arguments, so the number of function arguments decides: two pick
  // this one, three the one above.
  template <class Itf, class PartItf, class GetFn, class PartFn>
  void Part(GetFn get, PartFn part) {
    // Passes a prepare step that does nothing, so both forms run the same sequence of checks. Its
    // parameter is spelled out as ModelOf<Itf> to match the reference the longer form passes.
    this->template Part<Itf, PartItf>([](ModelOf<Itf>&) {}, get, part);
  }

  // Two new objects compare equal until one changes; a null other fails.
  template <class Itf, class Cmp, class Change>
  void Compare(Cmp compare, Change change) {
    // Two separate models are needed, because comparing a wrapper with itself could succeed on
    // identity alone, without looking at any member.
    auto [a, wa] = Make<Itf>();
    auto [b, wb] = Make<Itf>();
    // The start value is the opposite of the expected answer, so a compare that returned S_OK
    // without writing would fail. The second comparison works the same way: equal is still true
    // from the first when false is expected.
    bool equal = false;
    ASSERT_EQ((wa.Get()->*compare)(wb.Get(), &equal), S_OK);
    EXPECT_TRUE(equal);
    // Changes the model behind the second wrapper and not the wrapper, so the compare has to look
    // at current state. The change must touch a member that takes part in the comparison and give
    // it a new value. The Domain row therefore flips the flag it has just read and does not assume
    // a default.
    change(*b);
    ASSERT_EQ((wa.Get()->*compare)(wb.Get(), &equal), S_OK);
    EXPECT_FALSE(equal);
    // A missing other object is an error and not a case of "not equal", so the caller gets E_FAIL
    // and not S_OK with false.
    EXPECT_EQ((wa.Get()->*compare)(nullptr, &equal), E_FAIL);
    // The other object is valid here, so the null result pointer is the only thing that can cause
    // the failure.
    EXPECT_EQ((wa.Get()->*compare)(wa.Get(), nullptr), E_FAIL);
  }
};

// One row of the table. The two texts only label a failure; what is tested depends entirely on the
// function, so a wrong label changes no result but sends the reader to the wrong place.
struct FormRow {
  // Has to outlive the table, as only the pointer is kept. String literals do.
  const char* kind;
  // Usually matches the name of the check template the row calls. The enumeration forms have no
  // template of their own and go through Number or NumberStore.
  const char* form;
  // Takes the fixture as an argument because the table is built once at namespace scope, before
  // any fixture exists, so the lambdas capture nothing and create models only when they run. A row
  // may also do its own checks where no template fits: the BitArray text row sets 10 bits as
  // "1000000001" and expects "10000000 01", with a space after the eighth.
  std::function<void(MemberFormTest&)> check;
};

// Builds a definition for rows whose object needs one. The default kind is a variable definition,
// and rows for variable lists, connections and response codes pass the kind that belongs to their
// object.
CDDDefinition SomeDefinition(enumDDObjectKind kind = i_ddoKVariableDef) {
  // The number and the name are the same on every call, so definitions from two rows can differ
  // only in their kind. Compare rows therefore rely on the difference between a new object and one
  // that has been given this definition, not on two different definitions.
  return CDDDefinition(7, CStrPP("SOME"), kind);
}

// clang-format off
const FormRow kRows[] = {
  // ---- variables
  {"Variable", "text", [](MemberFormTest& t) { t.Text<ICDDVariable>([](CDDVariable& m, const CStrPP& s) { m.putLabel(s); }, &ICDDVariable::get_Label); }},
  {"Variable", "text store", [](MemberFormTest& t) { t.TextStore<ICDDVariable>(&ICDDVariable::put_ErrorText, [](CDDVariable& m) { return m.getErrorText(); }); }},
  {"Variable", "flag", [](MemberFormTest& t) { t.Flag<ICDDVariable>([](CDDVariable& m, bool v) { m.putValidity(v); }, &ICDDVariable::get_Validity); }},
  {"Variable", "flag store", [](MemberFormTest& t) { t.FlagStore<ICDDVariable>(&ICDDVariable::put_IsChecked, [](CDDVariable& m) { return m.getIsChecked(); }); }},
  {"Variable", "number", [](MemberFormTest& t) { t.Number<ICDDVariable, int32_t>([](CDDVariable& m, int32_t v) { m.putReadTimeOut(v); }, &ICDDVariable::get_ReadTimeOut, -250); }},
  {"Variable", "number store", [](MemberFormTest& t) { t.NumberStore<ICDDVariable, int32_t>(&ICDDVariable::put_ErrorCode, [](CDDVariable& m) { return m.getErrorCode(); }, 0x7FFF0001); }},
  {"Variable", "object", [](MemberFormTest& t) { t.Part<ICDDVariable, ICDDType>(&ICDDVariable::get_TypeInfo, [](CDDVariable& m) { return m.getTypeInfo(); }); }},
  {"Variable", "compare", [](MemberFormTest& t) { t.Compare<ICDDVariable>(&ICDDVariable::CompareToCDDVariable, [](CDDVariable& m) { m.putErrorCode(3); }); }},
  {"Array", "text", [](MemberFormTest& t) { t.Text<ICDDArray>([](CDDArray& m, const CStrPP& s) { m.putHelp(s); }, &ICDDArray::get_Help); }},
  {"Array", "flag store", [](MemberFormTest& t) { t.FlagStore<ICDDArray>(&ICDDArray::put_ToBeWritten, [](CDDArray& m) { return m.getToBeWritten(); }); }},
  {"Array", "number", [](MemberFormTest& t) { t.Number<ICDDArray, int32_t>([](CDDArray& m, int32_t v) { m.putNumberOfElements(v); }, &ICDDArray::get_NumberOfElements, 4); }},
  {"Array", "object", [](MemberFormTest& t) { t.Part<ICDDArray, ICDDDefinitionList>(&ICDDArray::get_PreReadActions, [](CDDArray& m) { return m.getPreReadActions(); }); }},
  {"Array", "compare", [](MemberFormTest& t) { t.Compare<ICDDArray>(&ICDDArray::CompareToCDDArray, [](CDDArray& m) { m.putLabel(CStrPP("x")); }); }},
  {"ObjectVariable", "text", [](MemberFormTest& t) { t.Text<ICDDObjectVariable>([](CDDObjectVariable& m, const CStrPP& s) { m.putConstantUnit(s); }, &ICDDObjectVariable::get_ConstantUnit); }},
  {"ObjectVariable", "number store", [](MemberFormTest& t) { t.NumberStore<ICDDObjectVariable, int32_t>(&ICDDObjectVariable::put_Availability, [](CDDObjectVariable& m) { return m.getAvailability(); }, 12); }},
  {"ObjectVariable", "object", [](MemberFormTest& t) { t.Part<ICDDObjectVariable, ICDDVariableDefinitionSet>(&ICDDObjectVariable::get_Relations, [](CDDObjectVariable& m) { return m.getRelations(); }); }},
  {"ObjectVariable", "compare", [](MemberFormTest& t) { t.Compare<ICDDObjectVariable>(&ICDDObjectVariable::CompareToCDDObjectVariable, [](CDDObjectVariable& m) { m.putHelp(CStrPP("h")); }); }},
  // ---- types and status
  {"Type", "text", [](MemberFormTest& t) { t.Text<ICDDType>([](CDDType& m, const CStrPP& s) { m.putDisplayFormat(s); }, &ICDDType::get_DisplayFormat); }},
  {"Type", "number", [](MemberFormTest& t) { t.Number<ICDDType, int32_t>([](CDDType& m, int32_t v) { m.putSize(v); }, &ICDDType::get_Size, 4); }},
  {"Type", "enumeration", [](MemberFormTest& t) { t.Number<ICDDType, i_enumDDVariableType>([](CDDType& m, i_enumDDVariableType v) { m.putKind(static_cast<enumDDVariableType>(v)); }, &ICDDType::get_Kind, i_ddvTTime); }},
  {"Type", "object", [](MemberFormTest& t) { t.Part<ICDDType, ICDDCommonVariant>(&ICDDType::get_InitialValue, [](CDDType& m) { return m.getInitialValue(); }); }},
  {"Type", "compare", [](MemberFormTest& t) { t.Compare<ICDDType>(&ICDDType::CompareToCDDType, [](CDDType& m) { m.putKind(ddvTTime); }); }},
  {"SubType", "enumeration", [](MemberFormTest& t) { t.Number<ICDDSubType, i_enumDDObjectKind>([](CDDSubType& m, i_enumDDObjectKind v) { m.putKind(v); }, &ICDDSubType::get_Kind, i_ddoKRecordDef); }},
  {"SubType", "object", [](MemberFormTest& t) { t.Part<ICDDSubType, ICDDSubType>([](CDDSubType& m) { m.putSubType(CDDSubType()); }, &ICDDSubType::get_SubType, [](CDDSubType& m) { return m.getSubType(); }); }},
  {"SubType", "compare", [](MemberFormTest& t) { t.Compare<ICDDSubType>(&ICDDSubType::CompareToCDDSubType, [](CDDSubType& m) { m.putKind(i_ddoKMenuDef); }); }},
  {"Enumerator", "text", [](MemberFormTest& t) { t.Text<ICDDEnumerator>([](CDDEnumerator& m, const CStrPP& s) { m.putDescription(s); }, &ICDDEnumerator::get_Description); }},
  {"Enumerator", "number", [](MemberFormTest& t) { t.Number<ICDDEnumerator, int32_t>([](CDDEnumerator& m, int32_t v) { m.putValue(v); }, &ICDDEnumerator::get_Value, -3); }},
  {"Enumerator", "compare", [](MemberFormTest& t) { t.Compare<ICDDEnumerator>(&ICDDEnumerator::CompareToCDDEnumerator, [](CDDEnumerator& m) { m.putValue(9); }); }},
  {"BitEnumerator", "text", [](MemberFormTest& t) { t.Text<ICDDBitEnumerator>([](CDDBitEnumerator& m, const CStrPP& s) { m.putHelp(s); }, &ICDDBitEnumerator::get_Help); }},
  {"BitEnumerator", "number", [](MemberFormTest& t) { auto w = t.Own<ICDDBitEnumerator>(new CDDBitEnumerator(0x40)); EXPECT_EQ(Get<int32_t>(w.Get(), &ICDDBitEnumerator::get_Value), 0x40); }},
  {"BitEnumerator", "object", [](MemberFormTest& t) { t.Part<ICDDBitEnumerator, ICDDStatusClass>(&ICDDBitEnumerator::get_StatusClass, [](CDDBitEnumerator& m) { return m.getStatusClass(); }); }},
  {"BitEnumerator", "compare", [](MemberFormTest& t) { t.Compare<ICDDBitEnumerator>(&ICDDBitEnumerator::CompareToCDDBitEnumerator, [](CDDBitEnumerator& m) { m.putHelp(CStrPP("h")); }); }},
  {"StringOption", "text", [](MemberFormTest& t) { t.Text<ICDDStringOption>([](CDDStringOption& m, const CStrPP& s) { m.putDescription(s); }, &ICDDStringOption::get_Description); }},
  {"StringOption", "object", [](MemberFormTest& t) { t.Part<ICDDStringOption, ICDDCommonVariant>(&ICDDStringOption::get_Ident, [](CDDStringOption& m) { return m.getIdent(); }); }},
  {"StringOption", "compare", [](MemberFormTest& t) { t.Compare<ICDDStringOption>(&ICDDStringOption::CompareToCDDStringOption, [](CDDStringOption& m) { m.putHelp(CStrPP("h")); }); }},
  {"DedicatedValue", "text", [](MemberFormTest& t) { t.Text<ICDDDedicatedValue>([](CDDDedicatedValue& m, const CStrPP& s) { m.putHelp(s); }, &ICDDDedicatedValue::get_Help); }},
  {"DedicatedValue", "object", [](MemberFormTest& t) { t.Part<ICDDDedicatedValue, ICDDCommonVariant>(&ICDDDedicatedValue::get_Value, [](CDDDedicatedValue& m) { return m.getValue(); }); }},
  {"DedicatedValue", "compare", [](MemberFormTest& t) { t.Compare<ICDDDedicatedValue>(&ICDDDedicatedValue::CompareToCDDDedicatedValue, [](CDDDedicatedValue& m) { m.putValue(CDDCommonVariant(5L)); }); }},
  {"StatusClass", "object", [](MemberFormTest& t) { t.Part<ICDDStatusClass, ICDDBitArray>(&ICDDStatusClass::get_OtherObject, [](CDDStatusClass& m) { return m.getOtherObject(); }); }},
  {"StatusClass", "compare", [](MemberFormTest& t) { t.Compare<ICDDStatusClass>(&ICDDStatusClass::CompareToCDDStatusClass, [](CDDStatusClass& m) { m.putOther(ddsoTData, true); }); }},
  {"OutputStatusClass", "number", [](MemberFormTest& t) { t.Number<ICDDOutputStatusClass, int32_t>([](CDDOutputStatusClass& m, int32_t v) { m.putRange(v); }, &ICDDOutputStatusClass::get_Range, 17); }},
  {"OutputStatusClass", "enumeration", [](MemberFormTest& t) { t.Number<ICDDOutputStatusClass, i_enumDDOutputStatusReliability>([](CDDOutputStatusClass& m, i_enumDDOutputStatusReliability v) { m.putReliability(static_cast<enumDDOutputStatusReliability>(v)); }, &ICDDOutputStatusClass::get_Reliability, i_ddosrManual); }},
  {"OutputStatusClass", "compare", [](MemberFormTest& t) { t.Compare<ICDDOutputStatusClass>(&ICDDOutputStatusClass::CompareToCDDOutputStatusClass, [](CDDOutputStatusClass& m) { m.putRange(3); }); }},
  {"VariableClass", "compare", [](MemberFormTest& t) { t.Compare<ICDDVariableClass>(&ICDDVariableClass::CompareToCDDVariableClass, [](CDDVariableClass& m) { m.putClassInfo(ddvCLocal, true); }); }},
  {"BitArray", "number", [](MemberFormTest& t) { t.Number<ICDDBitArray, int32_t>([](CDDBitArray& m, int32_t v) { m.SetArraySize(v); }, &ICDDBitArray::get_ArraySize, 10); }},
  {"BitArray", "text", [](MemberFormTest& t) { auto [m, w] = t.Make<ICDDBitArray>(); m->SetArraySize(10); m->SetStringMask("1000000001"); EXPECT_EQ(Get<std::string>(w.Get(), &ICDDBitArray::get_StringMask), "10000000 01"); }},
  {"BitArray", "compare", [](MemberFormTest& t) { t.Compare<ICDDBitArray>(&ICDDBitArray::CompareToCDDBitArray, [](CDDBitArray& m) { m.SetAt(3, true); }); }},
  // ---- aggregates
  {"Record", "text", [](MemberFormTest& t) { t.Text<ICDDRecord>([](CDDRecord& m, const CStrPP& s) { m.putLabel(s); }, &ICDDRecord::get_Label); }},
  {"Record", "object", [](MemberFormTest& t) { t.Part<ICDDRecord, ICDDMemberList>(&ICDDRecord::get_Members, [](CDDRecord& m) { return m.getMembers(); }); }},
  {"Record", "compare", [](MemberFormTest& t) { t.Compare<ICDDRecord>(&ICDDRecord::CompareToCDDRecord, [](CDDRecord& m) { m.putHelp(CStrPP("h")); }); }},
  {"Collection", "text", [](MemberFormTest& t) { t.Text<ICDDCollection>([](CDDCollection& m, const CStrPP& s) { m.putHelp(s); }, &ICDDCollection::get_Help); }},
  {"Collection", "object", [](MemberFormTest& t) { t.Part<ICDDCollection, ICDDMemberSet>(&ICDDCollection::get_MemberSet, [](CDDCollection& m) { return m.getMemberSet(); }); }},
  {"Collection", "compare", [](MemberFormTest& t) { t.Compare<ICDDCollection>(&ICDDCollection::CompareToCDDCollection, [](CDDCollection& m) { m.putLabel(CStrPP("l")); }); }},
  {"ItemArray", "text", [](MemberFormTest& t) { t.Text<ICDDItemArray>([](CDDItemArray& m, const CStrPP& s) { m.putLabel(s); }, &ICDDItemArray::get_Label); }},
  {"ItemArray", "object", [](MemberFormTest& t) { t.Part<ICDDItemArray, ICDDElementSet>(&ICDDItemArray::get_ElementSet, [](CDDItemArray& m) { return m.getElementSet(); }); }},
  {"ItemArray", "compare", [](MemberFormTest& t) { t.Compare<ICDDItemArray>(&ICDDItemArray::CompareToCDDItemArray, [](CDDItemArray& m) { m.putHelp(CStrPP("h")); }); }},
  {"VariableList", "object", [](MemberFormTest& t) { t.Part<ICDDVariableList, ICDDMemberSet>(&ICDDVariableList::get_Members, [](CDDVariableList& m) { return m.getMembers(); }); }},
  {"VariableList", "compare", [](MemberFormTest& t) { t.Compare<ICDDVariableList>(&ICDDVariableList::CompareToCDDVariableList, [](CDDVariableList& m) { m.putDefinition(SomeDefinition(i_ddoKVariableListDef)); }); }},
  {"Member", "text", [](MemberFormTest& t) { t.Text<ICDDMember>([](CDDMember& m, const CStrPP& s) { m.putDescription(s); }, &ICDDMember::get_Description); }},
  {"Member", "object", [](MemberFormTest& t) { t.Part<ICDDMember, ICDDDefinition>([](CDDMember& m) { m.putDefinition(SomeDefinition()); }, &ICDDMember::get_Definition, [](CDDMember& m) { return m.getDefinition(); }); }},
  {"Member", "compare", [](MemberFormTest& t) { t.Compare<ICDDMember>(&ICDDMember::CompareToCDDMember, [](CDDMember& m) { m.putHelp(CStrPP("h")); }); }},
  {"Element", "number", [](MemberFormTest& t) { t.Number<ICDDElement, int32_t>([](CDDElement& m, int32_t v) { m.putValue(v); }, &ICDDElement::get_Value, 5); }},
  {"Element", "text", [](MemberFormTest& t) { t.Text<ICDDElement>([](CDDElement& m, const CStrPP& s) { m.putHelp(s); }, &ICDDElement::get_Help); }},
  {"Element", "object", [](MemberFormTest& t) { t.Part<ICDDElement, ICDDDefinition>([](CDDElement& m) { m.putDefinition(SomeDefinition()); }, &ICDDElement::get_Definition, [](CDDElement& m) { return m.getDefinition(); }); }},
  {"Element", "compare", [](MemberFormTest& t) { t.Compare<ICDDElement>(&ICDDElement::CompareToCDDElement, [](CDDElement& m) { m.putValue(2); }); }},
  {"VariableItem", "object", [](MemberFormTest& t) { t.Part<ICDDVariableItem, ICDDDefinition>([](CDDVariableItem& m) { m.putDefinition(SomeDefinition()); }, &ICDDVariableItem::get_Definition, [](CDDVariableItem& m) { return m.getDefinition(); }); }},
  {"VariableItem", "compare", [](MemberFormTest& t) { t.Compare<ICDDVariableItem>(&ICDDVariableItem::CompareToCDDVariableItem, [](CDDVariableItem& m) { m.putDefinition(SomeDefinition()); }); }},
  // ---- commands and communication
  {"Command", "number", [](MemberFormTest& t) { t.Number<ICDDCommand, int32_t>([](CDDCommand& m, int32_t v) { m.putNumber(v); }, &ICDDCommand::get_Number, 12); }},
  {"Command", "enumeration", [](MemberFormTest& t) { t.Number<ICDDCommand, i_enumDDCommandOperationType>([](CDDCommand& m, i_enumDDCommandOperationType v) { m.putOperation(v); }, &ICDDCommand::get_Operation, i_ddcoTWrite); }},
  {"Command", "object", [](MemberFormTest& t) { t.Part<ICDDCommand, ICDDTransactionSet>(&ICDDCommand::get_TransactionSet, [](CDDCommand& m) { return m.getTransactionSet(); }); }},
  {"Command", "compare", [](MemberFormTest& t) { t.Compare<ICDDCommand>(&ICDDCommand::CompareToCDDCommand, [](CDDCommand& m) { m.putOperation(i_ddcoTRead); }); }},
  {"Block", "text", [](MemberFormTest& t) { t.Text<ICDDBlock>([](CDDBlock& m, const CStrPP& s) { m.putLabel(s); }, &ICDDBlock::get_Label); }},
  {"Block", "enumeration", [](MemberFormTest& t) { t.Number<ICDDBlock, i_enumDDBlockType>([](CDDBlock& m, i_enumDDBlockType v) { m.putType(v); }, &ICDDBlock::get_Type, i_ddbTFunction); }},
  {"Block", "object", [](MemberFormTest& t) { t.Part<ICDDBlock, ICDDParameterList>([](CDDBlock& m) { m.putParameters(CDDParameterList()); }, &ICDDBlock::get_Parameters, [](CDDBlock& m) { return m.getParameters(); }); }},
  {"Block", "compare", [](MemberFormTest& t) { t.Compare<ICDDBlock>(&ICDDBlock::CompareToCDDBlock, [](CDDBlock& m) { m.putBlockKind(i_ddbKPB); m.putNumber(4); }); }},
  {"Connection", "object", [](MemberFormTest& t) { t.Part<ICDDConnection, ICDDArgumentList>(&ICDDConnection::get_AppInstances, [](CDDConnection& m) { return m.getAppInstances(); }); }},
  {"Connection", "compare", [](MemberFormTest& t) { t.Compare<ICDDConnection>(&ICDDConnection::CompareToCDDConnection, [](CDDConnection& m) { m.putDefinition(SomeDefinition(i_ddoKConnectionDef)); }); }},
  {"TransactionDef", "number store", [](MemberFormTest& t) { t.NumberStore<ICDDTransactionDef, int32_t>(&ICDDTransactionDef::put_DeviceStatus, [](CDDTransactionDef& m) { return m.getDeviceStatus(); }, 5); }},
  {"TransactionDef", "enumeration store", [](MemberFormTest& t) { t.NumberStore<ICDDTransactionDef, i_enumDDBuiltinResponses>(&ICDDTransactionDef::put_CommunicationResult, [](CDDTransactionDef& m) { return static_cast<i_enumDDBuiltinResponses>(m.getCommunicationResult()); }, i_BI_COMM_ERR); }},
  {"TransactionDef", "object", [](MemberFormTest& t) { t.Part<ICDDTransactionDef, ICDDObjectSet>(&ICDDTransactionDef::get_ResponseCodesObjects, [](CDDTransactionDef& m) { return m.getResponseCodesObjects(); }); }},
  {"TransactionDef", "compare", [](MemberFormTest& t) { t.Compare<ICDDTransactionDef>(&ICDDTransactionDef::CompareToCDDTransactionDef, [](CDDTransactionDef& m) { m.putCommandResponseCode(8); }); }},
  {"Transaction", "object", [](MemberFormTest& t) { t.Part<ICDDTransaction, ICDDDataItemList>(&ICDDTransaction::get_Reply, [](CDDTransaction& m) { return m.getReply(); }); }},
  {"Transaction", "compare", [](MemberFormTest& t) { t.Compare<ICDDTransaction>(&ICDDTransaction::CompareToCDDTransaction, [](CDDTransaction& m) { m.putReply(CDDDataItemList()); m.getReply()->Add(CDDDataItem()); }); }},
  {"DataItem", "flag", [](MemberFormTest& t) { t.Flag<ICDDDataItem>([](CDDDataItem& m, bool v) { m.putInfo(v); }, &ICDDDataItem::get_Info); }},
  {"DataItem", "flag store", [](MemberFormTest& t) { t.FlagStore<ICDDDataItem>(&ICDDDataItem::put_Index, [](CDDDataItem& m) { return m.getIndex(); }); }},
  {"DataItem", "number", [](MemberFormTest& t) { t.Number<ICDDDataItem, int32_t>([](CDDDataItem& m, int32_t v) { m.putMask(v); }, &ICDDDataItem::get_Mask, 0xF0); }},
  {"DataItem", "object", [](MemberFormTest& t) { t.Part<ICDDDataItem, ICDDCommonVariant>([](CDDDataItem& m) { m.putConstantValue(CDDCommonVariant(3L)); }, &ICDDDataItem::get_ConstantValue, [](CDDDataItem& m) { return m.getConstantValue(); }); }},
  {"DataItem", "compare", [](MemberFormTest& t) { t.Compare<ICDDDataItem>(&ICDDDataItem::CompareToCDDDataItem, [](CDDDataItem& m) { m.putMask(1); }); }},
  {"Slot", "number", [](MemberFormTest& t) { t.Number<ICDDSlot, int32_t>([](CDDSlot& m, int32_t v) { m.putNumber(v); }, &ICDDSlot::get_Number, 3); }},
  {"Slot", "compare", [](MemberFormTest& t) { t.Compare<ICDDSlot>(&ICDDSlot::CompareToCDDSlot, [](CDDSlot& m) { m.putNumber(2); }); }},
  {"Index", "number", [](MemberFormTest& t) { t.Number<ICDDIndex, int32_t>([](CDDIndex& m, int32_t v) { m.putNumber(v); }, &ICDDIndex::get_Number, 77); }},
  {"Index", "compare", [](MemberFormTest& t) { t.Compare<ICDDIndex>(&ICDDIndex::CompareToCDDIndex, [](CDDIndex& m) { m.putNumber(2); }); }},
  {"ResponseCode", "text", [](MemberFormTest& t) { t.Text<ICDDResponseCode>([](CDDResponseCode& m, const CStrPP& s) { m.putDescription(s); }, &ICDDResponseCode::get_Description); }},
  {"ResponseCode", "enumeration", [](MemberFormTest& t) { t.Number<ICDDResponseCode, i_enumDDResponseCodeType>([](CDDResponseCode& m, i_enumDDResponseCodeType v) { m.putKind(static_cast<enumDDResponseCodeType>(v)); }, &ICDDResponseCode::get_Kind, i_ddrcTMODE_ERROR); }},
  {"ResponseCode", "compare", [](MemberFormTest& t) { t.Compare<ICDDResponseCode>(&ICDDResponseCode::CompareToCDDResponseCode, [](CDDResponseCode& m) { m.putHelp(CStrPP("h")); }); }},
  {"ResponseCodes", "object", [](MemberFormTest& t) { t.Part<ICDDResponseCodes, ICDDResponseCodeSet>(&ICDDResponseCodes::get_ResponseCodeSet, [](CDDResponseCodes& m) { return m.getResponseCodeSet(); }); }},
  {"ResponseCodes", "compare", [](MemberFormTest& t) { t.Compare<ICDDResponseCodes>(&ICDDResponseCodes::CompareToCDDResponseCodes, [](CDDResponseCodes& m) { CDDResponseCodeSet set; set.Insert(CDDResponseCode(5)); m.putResponseCodeSet(set); }); }},
  {"ResponseCodeSpecifier", "enumeration", [](MemberFormTest& t) { t.Number<ICDDResponseCodeSpecifier, i_enumDDResponseCodeSpecifierType>([](CDDResponseCodeSpecifier& m, i_enumDDResponseCodeSpecifierType v) { m.putKind(static_cast<enumDDResponseCodeSpecifierType>(v)); }, &ICDDResponseCodeSpecifier::get_Kind, i_ddrcsTReference); }},
  {"ResponseCodeSpecifier", "object", [](MemberFormTest& t) { t.Part<ICDDResponseCodeSpecifier, ICDDDefinition>([](CDDResponseCodeSpecifier& m) { m.putDefinition(SomeDefinition(i_ddoKResponseCodesDef)); }, &ICDDResponseCodeSpecifier::get_Definition, [](CDDResponseCodeSpecifier& m) { return m.getDefinition(); }); }},
  {"ResponseCodeSpecifier", "compare", [](MemberFormTest& t) { t.Compare<ICDDResponseCodeSpecifier>(&ICDDResponseCodeSpecifier::CompareToCDDResponseCodeSpecifier, [](CDDResponseCodeSpecifier& m) { m.putKind(ddrcsTEmbedded); }); }},
  // ---- user-interface items
  {"Menu", "text", [](MemberFormTest& t) { t.Text<ICDDMenu>([](CDDMenu& m, const CStrPP& s) { m.putLabel(s); }, &ICDDMenu::get_Label); }},
  {"Menu", "flag", [](MemberFormTest& t) { t.Flag<ICDDMenu>([](CDDMenu& m, bool v) { m.putReview(v); }, &ICDDMenu::get_Review); }},
  {"Menu", "enumeration", [](MemberFormTest& t) { t.Number<ICDDMenu, i_enumDDMenuStyleType>([](CDDMenu& m, i_enumDDMenuStyleType v) { m.putStyle(static_cast<enumDDMenuStyleType>(v)); }, &ICDDMenu::get_Style, i_ddmsTWindow); }},
  {"Menu", "object", [](MemberFormTest& t) { t.Part<ICDDMenu, ICDDMenuItemList>(&ICDDMenu::get_MenuItems, [](CDDMenu& m) { return m.getMenuItems(); }); }},
  {"Menu", "compare", [](MemberFormTest& t) { t.Compare<ICDDMenu>(&ICDDMenu::CompareToCDDMenu, [](CDDMenu& m) { m.putHelp(CStrPP("h")); }); }},
  {"MenuItem", "text", [](MemberFormTest& t) { t.Text<ICDDMenuItem>([](CDDMenuItem& m, const CStrPP& s) { m.putHelp(s); }, &ICDDMenuItem::get_Help); }},
  {"MenuItem", "object", [](MemberFormTest& t) { t.Part<ICDDMenuItem, ICDDBitArray>(&ICDDMenuItem::get_QualificationObject, [](CDDMenuItem& m) { return m.getQualificationObject(); }); }},
  {"MenuItem", "compare", [](MemberFormTest& t) { t.Compare<ICDDMenuItem>(&ICDDMenuItem::CompareToCDDMenuItem, [](CDDMenuItem& m) { m.putDescription(CStrPP("d")); }); }},
  {"EditDisplay", "text", [](MemberFormTest& t) { t.Text<ICDDEditDisplay>([](CDDEditDisplay& m, const CStrPP& s) { m.putLabel(s); }, &ICDDEditDisplay::get_Label); }},
  {"EditDisplay", "object", [](MemberFormTest& t) { t.Part<ICDDEditDisplay, ICDDEditDisplayItemList>(&ICDDEditDisplay::get_EditItems, [](CDDEditDisplay& m) { return m.getEditItems(); }); }},
  {"EditDisplay", "compare", [](MemberFormTest& t) { t.Compare<ICDDEditDisplay>(&ICDDEditDisplay::CompareToCDDEditDisplay, [](CDDEditDisplay& m) { m.putLabel(CStrPP("l")); }); }},
  {"EditDisplayItem", "object", [](MemberFormTest& t) { t.Part<ICDDEditDisplayItem, ICDDDefinition>([](CDDEditDisplayItem& m) { m.putDefinition(SomeDefinition()); }, &ICDDEditDisplayItem::get_Definition, [](CDDEditDisplayItem& m) { return m.getDefinition(); }); }},
  {"EditDisplayItem", "compare", [](MemberFormTest& t) { t.Compare<ICDDEditDisplayItem>(&ICDDEditDisplayItem::CompareToCDDEditDisplayItem, [](CDDEditDisplayItem& m) { m.putDefinition(SomeDefinition()); }); }},
  {"Method", "text", [](MemberFormTest& t) { t.Text<ICDDMethod>([](CDDMethod& m, const CStrPP& s) { m.putLabel(s); }, &ICDDMethod::get_Label); }},
  {"Method", "flag", [](MemberFormTest& t) { t.Flag<ICDDMethod>([](CDDMethod& m, bool v) { m.putValidity(v); }, &ICDDMethod::get_Validity); }},
  {"Method", "number", [](MemberFormTest& t) { t.Number<ICDDMethod, int32_t>([](CDDMethod& m, int32_t v) { m.putUID(v); }, &ICDDMethod::get_UID, 4711); }},
  {"Method", "object", [](MemberFormTest& t) { t.Part<ICDDMethod, ICDDMethodClass>(&ICDDMethod::get_Class, [](CDDMethod& m) { return m.getClass(); }); }},
  {"Method", "compare", [](MemberFormTest& t) { t.Compare<ICDDMethod>(&ICDDMethod::CompareToCDDMethod, [](CDDMethod& m) { m.putUID(1); }); }},
  {"MethodClass", "compare", [](MemberFormTest& t) { t.Compare<ICDDMethodClass>(&ICDDMethodClass::CompareToCDDMethodClass, [](CDDMethodClass& m) { m.putClassInfo(3, true); }); }},
  {"Parameter", "text", [](MemberFormTest& t) { t.Text<ICDDParameter>([](CDDParameter& m, const CStrPP& s) { m.putName(s); }, &ICDDParameter::get_Name); }},
  {"Parameter", "object", [](MemberFormTest& t) { t.Part<ICDDParameter, ICDDDefinition>([](CDDParameter& m) { m.putItem(SomeDefinition()); }, &ICDDParameter::get_Item, [](CDDParameter& m) { return m.getItem(); }); }},
  {"Parameter", "compare", [](MemberFormTest& t) { t.Compare<ICDDParameter>(&ICDDParameter::CompareToCDDParameter, [](CDDParameter& m) { m.putHelp(CStrPP("h")); }); }},
  {"Argument", "object", [](MemberFormTest& t) { t.Part<ICDDArgument, ICDDCommonVariant>(&ICDDArgument::get_Value, [](CDDArgument& m) { return m.getValue(); }); }},
  {"Argument", "compare", [](MemberFormTest& t) { t.Compare<ICDDArgument>(&ICDDArgument::CompareToCDDArgument, [](CDDArgument& m) { m.putValue(CDDCommonVariant(2L)); }); }},
  {"Refresh", "object", [](MemberFormTest& t) { t.Part<ICDDRefresh, ICDDVariableDefinitionSet>(&ICDDRefresh::get_Changed, [](CDDRefresh& m) { return m.getChanged(); }); }},
  {"Refresh", "compare", [](MemberFormTest& t) { t.Compare<ICDDRefresh>(&ICDDRefresh::CompareToCDDRefresh, [](CDDRefresh& m) { m.getReread()->Insert(SomeDefinition()); }); }},
  {"Unit", "object", [](MemberFormTest& t) { t.Part<ICDDUnit, ICDDDefinition>([](CDDUnit& m) { m.putUnit(SomeDefinition()); }, &ICDDUnit::get_Unit, [](CDDUnit& m) { return m.getUnit(); }); }},
  {"Unit", "compare", [](MemberFormTest& t) { t.Compare<ICDDUnit>(&ICDDUnit::CompareToCDDUnit, [](CDDUnit& m) { m.putUnit(SomeDefinition()); }); }},
  {"WriteAsOne", "flag store", [](MemberFormTest& t) { t.FlagStore<ICDDWriteAsOne>(&ICDDWriteAsOne::put_InProgress, [](CDDWriteAsOne& m) { return m.getInProgress(); }); }},
  {"WriteAsOne", "object", [](MemberFormTest& t) { t.Part<ICDDWriteAsOne, ICDDVariableItemList>(&ICDDWriteAsOne::get_Modified, [](CDDWriteAsOne& m) { return m.getModified(); }); }},
  {"WriteAsOne", "compare", [](MemberFormTest& t) { t.Compare<ICDDWriteAsOne>(&ICDDWriteAsOne::CompareToCDDWriteAsOne, [](CDDWriteAsOne& m) { m.putIsComplete(true); }); }},
  // ---- domains and programs
  {"Domain", "object", [](MemberFormTest& t) { t.Part<ICDDDomain, ICDDResponseCodeSpecifier>(&ICDDDomain::get_ResponseCodes, [](CDDDomain& m) { return m.getResponseCodes(); }); }},
  {"Domain", "compare", [](MemberFormTest& t) { t.Compare<ICDDDomain>(&ICDDDomain::CompareToCDDDomain, [](CDDDomain& m) { m.putHandling(ddvhTRead, !m.getHandling(ddvhTRead)); }); }},
  {"Program", "object", [](MemberFormTest& t) { t.Part<ICDDProgram, ICDDResponseCodeSpecifier>(&ICDDProgram::get_ResponseCodes, [](CDDProgram& m) { return m.getResponseCodes(); }); }},
  {"Program", "compare", [](MemberFormTest& t) { t.Compare<ICDDProgram>(&ICDDProgram::CompareToCDDProgram, [](CDDProgram& m) { m.putArguments(CDDArgumentList()); }); }},
};
// clang-format on

TEST_F(MemberFormTest, EveryFormOnEveryWrapperKind) {
  // All rows share one fixture and one registry, with no setup in between. This works because each
  // row creates its own models and releases its wrappers before it returns.
  for (const FormRow& row : kRows) {
    // The checks are shared templates, so a failure's source line alone would not tell which
    // wrapper was being tested. The trace adds the row's labels to every failure until the end of
    // this pass. The first label is made a std::string because two char pointers can't be joined
    // with +.
    SCOPED_TRACE(std::string(row.kind) + " " + row.form);
    // An ASSERT that fails inside a check returns only from that check. The loop goes on, so one
    // run reports the failures of all rows and not just the first.
    row.check(*this);
  }
  // Catches owners left behind by any row, including the text, flag, number and compare rows,
  // which count no references themselves. It stands outside the loop, where no trace is active, so
  // a failure here does not name the row that caused it.
  EXPECT_EQ(registry->OwnerCount(), 0);
}

}  // namespace
