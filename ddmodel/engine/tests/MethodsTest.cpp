/*
 * Exercises the processing model's method operations against a test package: fetching and
 * evaluating methods and programs, running a single method, and running the action lists of the
 * items in a read or write request. Most run checks rely on a side effect: the package's methods
 * append marks to RUN_LOG, so the string found there shows which bodies ran, in what order and in
 * which data set. The log accumulates, so expected strings either grow from call to call or the
 * table row builds a fresh engine. Request tests first evaluate their items, because the action
 * lists are taken from the objects the request refers to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/testpackage/TestPackageEngine.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

using testpackage::TestPackageEngine;

// GoogleTest builds a new fixture for each TEST_F, so stored attributes, RUN_LOG and the list of
// shown objects start afresh in each test and carry over only between the calls within one.
class MethodsTest : public ::testing::Test {
protected:
  MethodsTest() : engine(KV_TEST_PACKAGE_PATH) {}

  // The text the package's methods appended to RUN_LOG in the data set of `access`.
  std::string RunLog(int32_t access) {
    // The value pointer taken from this object is not owned here, so the object has to stay alive
    // until the text has been copied into the returned string.
    std::unique_ptr<CDDObject> object = engine.Stored(access, "RUN_LOG");
    const CDDCommonVariant* value = object->CastToVariable()->getcValuePlain();
    // A value that is not a string reads as empty text, so an expected "" means that no method has
    // left a mark.
    return value->getVariantType() == i_vtString ? value->getString().str() : std::string();
  }

  // Passes the model's result code through unchanged. The definition is looked up with the same
  // access as the call, but the method may leave its mark in the other data set, so callers choose
  // the access for RunLog separately. The object stays owned by the caller.
  int32_t Run(int32_t access, const char* method, CDDObject* object = nullptr, bool isAbort = false) {
    std::unique_ptr<CDDDefinition> definition = engine.Definition(access, method);
    return engine.model->ExecuteMethod(access, definition.get(), object, isAbort);
  }

  CDDDefinitionList Actions(std::initializer_list<const char*> names) {
    CDDDefinitionList list;
    // The looked-up definition is destroyed at the end of this statement, so the list has to hold
    // its own copy. The order of the names is the order in which the actions run.
    for (const char* name : names) list.Add(*engine.Definition(DD_ACCESS_OFFLINE, name));
    return list;
  }

  // A stored variable or record with the package's attributes filled in.
  std::unique_ptr<CDDObject> Evaluated(const char* name) {
    // The calculation fills in this object only; nothing here stores it back, so a test can change
    // its action lists without touching the data set.
    std::unique_ptr<CDDObject> object = engine.Stored(DD_ACCESS_OFFLINE, name);
    IBRVAttributeCalculation* calculation = ModelPeer(*engine.model).GetPackageCalculation();
    // Whatever is not a record goes to the variable calculation, so the name must belong to one of
    // these two kinds.
    if (object->CastToRecord())
      calculation->CalculateRecord(DD_ACCESS_OFFLINE, object.get());
    else
      calculation->CalculateVariable(DD_ACCESS_OFFLINE, object.get());
    return object;
  }

  // The item is a local that ends with this call. Callers finish changing the object's action
  // lists and members before they add it to the request.
  static void AddReference(CDDDataItemList& request, const CDDObject& object) {
    CDDDataItem item;
    item.putReferencedObject(object);
    request.Add(item);
  }

  TestPackageEngine engine;
};

// ---- GetMethod, GetMethodValidity, GetProgram -------------------------------------------------------

TEST_F(MethodsTest, GetMethodEvaluatesOnceStoresAndShows) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(DD_ACCESS_OFFLINE, "ONLINE_METHOD");
  // The caller owns the returned method, hence the unique_ptr. This first request has to evaluate,
  // which leaves three traces checked below: attributes on the answer, attributes in the offline
  // data set and one entry in the shown list.
  std::unique_ptr<CDDMethod> first(engine.model->GetMethod(DD_ACCESS_OFFLINE, definition.get()));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getLabel().str(), "Method ONLINE_METHOD");
  EXPECT_EQ(first->getAccess(), i_ddmaTOnline);
  EXPECT_TRUE(first->getValidity());
  EXPECT_TRUE(first->getAttributesAvailable());
  EXPECT_TRUE(engine.Stored(DD_ACCESS_OFFLINE, "ONLINE_METHOD")->getAttributesAvailable());
  // A lock left behind would make the next GetMethod answer an unevaluated copy, as the test of a
  // locked definition shows.
  EXPECT_FALSE(engine.DataSet(DD_ACCESS_OFFLINE).IsDefinitionLocked(*definition));
  ASSERT_EQ(engine.gui.shown.size(), 1u);
  EXPECT_EQ(engine.gui.shown[0].name, "ONLINE_METHOD");

  // The second request finds the attributes evaluated: no new evaluation, nothing shown.
  std::unique_ptr<CDDMethod> second(engine.model->GetMethod(DD_ACCESS_OFFLINE, definition.get()));
  EXPECT_EQ(second->getLabel().str(), "Method ONLINE_METHOD");
  EXPECT_EQ(engine.gui.shown.size(), 1u);
  // The online data set keeps its own, still unevaluated, object.
  EXPECT_FALSE(engine.Stored(DD_ACCESS_ONLINE, "ONLINE_METHOD")->getAttributesAvailable());
}

TEST_F(MethodsTest, GetMethodOfLockedDefinitionAnswersTheUnevaluatedCopy) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(DD_ACCESS_OFFLINE, "APPEND_A");
  // The lock needs a name so that it is held until the end of the test; an unnamed temporary would
  // release it before GetMethod is called.
  DefinitionLockPtr lock = LockDefinitionScoped(engine.DataSet(DD_ACCESS_OFFLINE), *definition);
  std::unique_ptr<CDDMethod> method(engine.model->GetMethod(DD_ACCESS_OFFLINE, definition.get()));
  // A locked definition is no error: the caller still gets a method, but with no attributes, an
  // empty label and nothing shown.
  EXPECT_FALSE(method->getAttributesAvailable());
  EXPECT_TRUE(method->getLabel().str().empty());
  EXPECT_TRUE(engine.gui.shown.empty());
}

TEST_F(MethodsTest, NamedParametersTravelWithTheMethodEvenWhenEvaluatedBefore) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(DD_ACCESS_OFFLINE, "APPEND_A");
  CDDNamedVariantList parameters;
  parameters.Add(CDDNamedVariant(CStrPP("Count"), 3));
  // The parameters go onto a copy so that the original definition can be used for the last check,
  // which asks for the method without any.
  CDDDefinition withParameters(*definition);
  withParameters.putNamedParameters(parameters);

  for (int round = 0; round < 2; ++round) {  // evaluated now, then found evaluated
    SCOPED_TRACE(round);
    std::unique_ptr<CDDMethod> method(engine.model->GetMethod(DD_ACCESS_OFFLINE, &withParameters));
    // Round 0 leaves an evaluated method in the data set, and round 1 finds it there. The
    // parameters must therefore be taken from the definition passed in on both paths, since the
    // stored method has none to give.
    const CDDNamedVariantList* carried = method->getcDefinition()->getcNamedParameters();
    ASSERT_TRUE(carried);
    ASSERT_EQ(carried->getCount(), 1);
    EXPECT_EQ(carried->getcItem(0)->getName().str(), "Count");
  }
  // The parameters belong to the call: the stored method does not keep them.
  std::unique_ptr<CDDMethod> plain(engine.model->GetMethod(DD_ACCESS_OFFLINE, definition.get()));
  EXPECT_EQ(plain->getcDefinition()->getcNamedParameters()->getCount(), 0);
}

TEST_F(MethodsTest, MethodValidityComesFromThePackage) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"APPEND_A", true}, {"INVALID_METHOD", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDDDefinition> definition = engine.Definition(DD_ACCESS_OFFLINE, c.name);
    // This first answer is obtained while nothing is stored; the same question after GetMethod is
    // answered from the stored method. Both routes have to agree, so the order of the calls in
    // this loop matters.
    EXPECT_EQ(engine.model->GetMethodValidity(DD_ACCESS_OFFLINE, definition.get()), c.valid);
    // Asking stores nothing; after GetMethod the stored validity answers.
    EXPECT_FALSE(engine.Stored(DD_ACCESS_OFFLINE, c.name)->getAttributesAvailable());
    // An invalid method is still returned and evaluated; only its validity flag tells it apart.
    std::unique_ptr<CDDMethod> method(engine.model->GetMethod(DD_ACCESS_OFFLINE, definition.get()));
    EXPECT_EQ(method->getValidity(), c.valid);
    EXPECT_EQ(engine.model->GetMethodValidity(DD_ACCESS_OFFLINE, definition.get()), c.valid);
  }
}

TEST_F(MethodsTest, GetProgramEvaluatesTheProgram) {
  std::unique_ptr<CDDDefinition> definition = engine.Definition(DD_ACCESS_OFFLINE, "SCALE_PROGRAM");
  std::unique_ptr<CDDProgram> program(engine.model->GetProgram(DD_ACCESS_OFFLINE, definition.get()));
  ASSERT_TRUE(program);
  // The count is read through this pointer, so a missing argument list has to end the test here.
  ASSERT_TRUE(program->getcArguments());
  EXPECT_EQ(program->getcArguments()->getCount(), 2);
  EXPECT_TRUE(program->getAttributesAvailable());
  EXPECT_TRUE(engine.Stored(DD_ACCESS_OFFLINE, "SCALE_PROGRAM")->getAttributesAvailable());
}

TEST_F(MethodsTest, ItemsMissingOrOfAnotherKindAreRefused) {
  CDDDefinition unknownMethod(999, CStrPP("NO_SUCH_METHOD"), i_ddoKMethodDef);
  std::unique_ptr<CDDDefinition> tag = engine.Definition(DD_ACCESS_OFFLINE, "TAG");
  std::unique_ptr<CDDDefinition> method = engine.Definition(DD_ACCESS_OFFLINE, "APPEND_A");
  // The calls are wrapped in lambdas so that one loop can check them all; the delete frees the
  // result if a call unexpectedly returns one. The text names the kind that was asked for, not the
  // kind found: TAG gives "METHOD" and APPEND_A, asked for as a program, gives "PROGRAM". A null
  // definition is reported with an empty name.
  const struct {
    const char* what;
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {"GetMethod unknown", [&] { delete engine.model->GetMethod(DD_ACCESS_OFFLINE, &unknownMethod); },
       "\"NO_SUCH_METHOD\" is not of type \"METHOD\" or is not existent!"},
      {"GetMethod of a variable", [&] { delete engine.model->GetMethod(DD_ACCESS_OFFLINE, tag.get()); },
       "\"TAG\" is not of type \"METHOD\" or is not existent!"},
      {"GetMethodValidity of a variable", [&] { engine.model->GetMethodValidity(DD_ACCESS_ONLINE, tag.get()); },
       "\"TAG\" is not of type \"METHOD\" or is not existent!"},
      {"ExecuteMethod unknown", [&] { engine.model->ExecuteMethod(DD_ACCESS_OFFLINE, &unknownMethod, nullptr, false); },
       "\"NO_SUCH_METHOD\" is not of type \"METHOD\" or is not existent!"},
      {"GetProgram of a method", [&] { delete engine.model->GetProgram(DD_ACCESS_OFFLINE, method.get()); },
       "\"APPEND_A\" is not of type \"PROGRAM\" or is not existent!"},
      {"GetMethod without definition", [&] { delete engine.model->GetMethod(DD_ACCESS_OFFLINE, nullptr); },
       "\"\" is not of type \"METHOD\" or is not existent!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Records the failure without leaving the loop, so the remaining rows are still checked.
      ADD_FAILURE() << "no error";
    } catch (const ECommonException& e) {
      // A missing item and an item of another kind share one error number, so only the text tells
      // the rows apart.
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_FOUND);
      EXPECT_EQ(e.getErrorSource().str(), "KvDdModelStd.DLL");
      EXPECT_EQ(e.getErrorDescription().str(), c.text);
    }
  }
}

// Uses no fixture because the model must have no parts attached. The definition and the lists
// passed in are real objects, so the refusal cannot come from a null argument.
TEST(MethodsNotAttached, EveryOperationRefusesWith1001) {
  CProcessingModel model;
  CDDDefinition definition(1, CStrPP("M"), i_ddoKMethodDef);
  CDDDefinitionList actions;
  CDDDataItemList request;
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"GetMethod", [&] { delete model.GetMethod(0, &definition); }},
      {"GetMethodValidity", [&] { model.GetMethodValidity(0, &definition); }},
      {"ExecuteMethod", [&] { model.ExecuteMethod(0, &definition, nullptr, false); }},
      {"ExecuteActions", [&] { model.ExecuteActions(0, &actions, nullptr); }},
      {"ExecutePreWrites", [&] { model.ExecutePreWrites(0, &request); }},
      {"ExecutePostWrites", [&] { model.ExecutePostWrites(0, &request); }},
      {"ExecutePreReads", [&] { model.ExecutePreReads(0, &request); }},
      {"ExecutePostReads", [&] { model.ExecutePostReads(0, &request); }},
      {"GetProgram", [&] { delete model.GetProgram(0, &definition); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const ECommonException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_ENGINE_E_NOT_INITIALIZED);
      // The closing quote is part of the search: "GetMethod" is a prefix of "GetMethodValidity",
      // and without the quote the longer name would also satisfy the shorter row.
      EXPECT_NE(e.getErrorDescription().str().find(std::string("\"") + c.name + "\"!"), std::string::npos)
          << e.getErrorDescription().str();
    }
  }
}

// ---- ExecuteMethod ------------------------------------------------------------------------------------

TEST_F(MethodsTest, MethodRunsWhereItsAccessAndTheDeviceAllow) {
  // The log is looked up by logAccess because a method can run in another data set than the one it
  // was called with. ONLINE_METHOD called offline with the device online leaves "O" in the online
  // data set, while APPEND_A called online leaves "A" in the offline one. BI_ERROR goes with an
  // empty log, whereas BI_ABORT comes from a body that did run and left "X".
  const struct {
    const char* method;
    int32_t access;
    bool deviceOnline;
    int32_t logAccess;  // where the run leaves its trace
    const char* log;
    int32_t result;
  } cases[] = {
      {"APPEND_A", DD_ACCESS_OFFLINE, false, DD_ACCESS_OFFLINE, "A", BI_SUCCESS},
      {"ABORT_METHOD", DD_ACCESS_OFFLINE, false, DD_ACCESS_OFFLINE, "X", BI_ABORT},
      // An online method without a device does not run.
      {"ONLINE_METHOD", DD_ACCESS_OFFLINE, false, DD_ACCESS_ONLINE, "", BI_ERROR},
      {"ONLINE_METHOD", DD_ACCESS_ONLINE, false, DD_ACCESS_ONLINE, "", BI_ERROR},
      // With the device online a method runs with its own access.
      {"ONLINE_METHOD", DD_ACCESS_OFFLINE, true, DD_ACCESS_ONLINE, "O", BI_SUCCESS},
      {"APPEND_A", DD_ACCESS_ONLINE, true, DD_ACCESS_OFFLINE, "A", BI_SUCCESS},
      // An online call of an offline method needs the device.
      {"APPEND_A", DD_ACCESS_ONLINE, false, DD_ACCESS_OFFLINE, "", BI_ERROR},
      // A method that is not valid never runs.
      {"INVALID_METHOD", DD_ACCESS_OFFLINE, false, DD_ACCESS_OFFLINE, "", BI_ERROR},
      {"INVALID_METHOD", DD_ACCESS_ONLINE, true, DD_ACCESS_OFFLINE, "", BI_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " access " + std::to_string(c.access) + (c.deviceOnline ? " online" : ""));
    // Each row needs its own engine because RUN_LOG accumulates: on a shared one the second row
    // would read "AX" instead of "X".
    TestPackageEngine fresh(KV_TEST_PACKAGE_PATH);
    fresh.bridge.online = c.deviceOnline;
    std::unique_ptr<CDDDefinition> definition = fresh.Definition(c.access, c.method);
    EXPECT_EQ(fresh.model->ExecuteMethod(c.access, definition.get(), nullptr, false), c.result);
    std::unique_ptr<CDDObject> log = fresh.Stored(c.logAccess, "RUN_LOG");
    const CDDCommonVariant* value = log->CastToVariable()->getcValuePlain();
    EXPECT_EQ(value->getVariantType() == i_vtString ? value->getString().str() : std::string(), c.log);
  }
}

TEST_F(MethodsTest, TheMethodGetsTheObjectAndTheAbortFlag) {
  std::unique_ptr<CDDObject> tag = engine.Stored(DD_ACCESS_OFFLINE, "TAG");
  // NOTE_OBJECT writes the name of the object it is given, or "-" when it gets none, each followed
  // by a semicolon. The two calls therefore produce "TAG;" and then "-;".
  EXPECT_EQ(Run(DD_ACCESS_OFFLINE, "NOTE_OBJECT", tag.get()), BI_SUCCESS);
  EXPECT_EQ(Run(DD_ACCESS_OFFLINE, "NOTE_OBJECT"), BI_SUCCESS);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "TAG;-;");

  // Run as an abort method, the body does only its abort work.
  const uint32_t before = engine.Stored(DD_ACCESS_OFFLINE, "COUNTER")->CastToVariable()->getValue()->getUnsignedLong();
  // The abort run adds "!" and leaves the counter alone; the normal run adds "+" and counts. After
  // both, the counter has risen by one, not two.
  EXPECT_EQ(Run(DD_ACCESS_OFFLINE, "INCREMENT_COUNTER", nullptr, true), BI_SUCCESS);
  EXPECT_EQ(Run(DD_ACCESS_OFFLINE, "INCREMENT_COUNTER", nullptr, false), BI_SUCCESS);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "TAG;-;!+");
  std::unique_ptr<CDDObject> counter = engine.Stored(DD_ACCESS_OFFLINE, "COUNTER");
  EXPECT_EQ(counter->CastToVariable()->getValue()->getUnsignedLong(), before + 1);
}

TEST_F(MethodsTest, MethodsOfNoPackageItemRunInTheStandardCalculationOnly) {
  const struct {
    int32_t id;
    const char* name;
    std::vector<std::string> reported;
  } cases[] = {
      // A system method: valid by the standard calculation, not run by the package (-1).
      {-60, "__BRV__SOME_METHOD", {}},
      // A positive id the package does not know: reported, not valid, not run.
      {90, "STRANGER", {":   0,  0 : illegal object ID (calculate Method validity) for object STRANGER"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The package has no such items, so definition and method are built by hand.
    CDDDefinition definition(c.id, CStrPP(c.name), i_ddoKMethodDef);
    CDDMethod method(definition);
    // The method must be in the data set before the call; otherwise ExecuteMethod would refuse it
    // as not existent and never reach the validity check tested here.
    engine.DataSet(DD_ACCESS_OFFLINE).AddNewObject(&method);
    // The reporter is shared by the rows, so it is emptied to compare only what this row's call
    // reports.
    engine.reporter.evaluationErrors.clear();
    // Both rows answer -1 for different reasons: the system method counts as valid but the package
    // does not run it, while the stranger already fails the validity check. The reported errors
    // tell the two apart.
    EXPECT_EQ(engine.model->ExecuteMethod(DD_ACCESS_OFFLINE, &definition, nullptr, false), -1);
    EXPECT_EQ(engine.reporter.evaluationErrors, c.reported);
    EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "");
  }
}

// ---- action lists ---------------------------------------------------------------------------------------

TEST_F(MethodsTest, ActionListRunsInOrderAndStopsAtAnAbort) {
  // In these rows the result is that of the last method tried. ONLINE_METHOD followed by APPEND_B
  // gives BI_SUCCESS because the earlier error is not kept, and the reverse order gives BI_ERROR.
  // With ABORT_METHOD in the middle, APPEND_B is never reached and BI_ABORT is returned.
  const struct {
    std::vector<const char*> methods;
    const char* log;
    int32_t result;
  } cases[] = {
      {{}, "", BI_SUCCESS},
      {{"APPEND_A", "APPEND_B"}, "AB", BI_SUCCESS},
      {{"APPEND_A", "ABORT_METHOD", "APPEND_B"}, "AX", BI_ABORT},
      // Only an abort stops the list: a method that does not run does not.
      {{"ONLINE_METHOD", "APPEND_B"}, "B", BI_SUCCESS},
      {{"APPEND_B", "ONLINE_METHOD"}, "B", BI_ERROR},
  };
  for (const auto& c : cases) {
    TestPackageEngine fresh(KV_TEST_PACKAGE_PATH);
    CDDDefinitionList list;
    for (const char* name : c.methods) list.Add(*fresh.Definition(DD_ACCESS_OFFLINE, name));
    SCOPED_TRACE(c.log);
    EXPECT_EQ(fresh.model->ExecuteActions(DD_ACCESS_OFFLINE, &list, nullptr), c.result);
    std::unique_ptr<CDDObject> log = fresh.Stored(DD_ACCESS_OFFLINE, "RUN_LOG");
    const CDDCommonVariant* value = log->CastToVariable()->getcValuePlain();
    EXPECT_EQ(value->getVariantType() == i_vtString ? value->getString().str() : std::string(), c.log);
  }
  // A null list counts as an empty one and succeeds.
  EXPECT_EQ(engine.model->ExecuteActions(DD_ACCESS_OFFLINE, nullptr, nullptr), BI_SUCCESS);
}

TEST_F(MethodsTest, RequestActionsRunEveryReferencedItemsList) {
  // PRESSURE: pre-read A; post-read B; pre-write A B; post-write A ABORT B. TAG: pre-write B;
  // post-write A. A constant data item is passed over.
  std::unique_ptr<CDDObject> pressure = Evaluated("PRESSURE");
  std::unique_ptr<CDDObject> tag = Evaluated("TAG");
  // The order of the items is the order in which their lists run. The constant stands between the
  // two references to show that passing over it does not end the walk.
  CDDDataItemList request;
  AddReference(request, *pressure);
  CDDDataItem constant;
  constant.putConstantValue(CDDCommonVariant(7));
  request.Add(constant);
  AddReference(request, *tag);

  using Operation = int32_t (IProcessingModel::*)(int32_t, CDDDataItemList*);
  // Each log joins PRESSURE's marks and then TAG's. Pre-write gives "AB" and "B", so "ABB";
  // post-write gives "AX", cut short by the abort, and "A", so "AXA". TAG has no read actions, so
  // the read rows show PRESSURE's mark alone.
  const struct {
    const char* name;
    Operation operation;
    const char* log;
    int32_t result;
  } cases[] = {
      {"pre-write", &IProcessingModel::ExecutePreWrites, "ABB", BI_SUCCESS},
      // The abort stops PRESSURE's list only; TAG's list still runs and gives the result.
      {"post-write", &IProcessingModel::ExecutePostWrites, "AXA", BI_SUCCESS},
      {"pre-read", &IProcessingModel::ExecutePreReads, "A", BI_SUCCESS},
      {"post-read", &IProcessingModel::ExecutePostReads, "B", BI_SUCCESS},
  };
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unique_ptr has no ->* operator, so the raw pointer is needed.
    EXPECT_EQ((engine.model.get()->*c.operation)(DD_ACCESS_OFFLINE, &request), c.result);
    // One engine serves all four operations, so the log grows to "ABBAXAAB". Comparing the whole
    // text also catches an action that ran more often than it should.
    expected += c.log;
    EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), expected);
  }
  // An empty request and a null one both succeed and leave the log as it was.
  CDDDataItemList empty;
  EXPECT_EQ(engine.model->ExecutePostReads(DD_ACCESS_OFFLINE, &empty), BI_SUCCESS);
  EXPECT_EQ(engine.model->ExecutePreWrites(DD_ACCESS_OFFLINE, nullptr), BI_SUCCESS);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), expected);
}

TEST_F(MethodsTest, OnlyPostReadsStopAfterAnAbortingItem) {
  std::unique_ptr<CDDObject> aborting = Evaluated("TAG");
  // Both lists are replaced after the evaluation, on this copy only, so the first item aborts in
  // post-read as well as in post-write.
  aborting->CastToVariable()->putPostReadActions(Actions({"ABORT_METHOD"}));
  aborting->CastToVariable()->putPostWriteActions(Actions({"ABORT_METHOD"}));
  std::unique_ptr<CDDObject> next = Evaluated("PRESSURE");  // post-read B, post-write A X B
  // A single action replaces the list that contains an abort, so that the second item can succeed
  // and its mark is easy to tell from the first item's.
  next->CastToVariable()->putPostWriteActions(Actions({"APPEND_B"}));
  CDDDataItemList request;
  AddReference(request, *aborting);
  AddReference(request, *next);

  // The first item writes "X" and aborts, and PRESSURE's post-read "B" never follows. Post-write
  // treats the same abort differently: the first item adds another "X", the second still runs and
  // adds "B", and its success becomes the result. The log then reads "XXB".
  EXPECT_EQ(engine.model->ExecutePostReads(DD_ACCESS_OFFLINE, &request), BI_ABORT);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "X");
  EXPECT_EQ(engine.model->ExecutePostWrites(DD_ACCESS_OFFLINE, &request), BI_SUCCESS);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "XXB");
}

TEST_F(MethodsTest, RecordRunsTheActionsOfEveryMemberInOrder) {
  std::unique_ptr<CDDObject> record = Evaluated("RANGE_RECORD");
  // These members belong to the record, so the variables put into them below travel with it into
  // the request.
  CDDMemberList* members = record->CastToRecord()->getMembers();
  ASSERT_EQ(members->getCount(), 2);
  // Members carry their variables (post-read NOTE_OBJECT).
  for (int32_t i = 0; i < members->getCount(); ++i) {
    // Each variable is looked up by the name in its member's definition and evaluated separately,
    // so that its own action list is filled in before the record is used.
    std::unique_ptr<CDDObject> variable = Evaluated(members->getItem(i)->getDefinition()->getName().ptr());
    members->getItem(i)->putVariable(*variable->CastToVariable());
  }
  std::unique_ptr<CDDObject> menu = engine.Stored(DD_ACCESS_OFFLINE, "MAIN_MENU");
  CDDDataItemList request;
  AddReference(request, *menu);  // not a communication object: nothing runs
  AddReference(request, *record);

  // The menu comes first and contributes nothing, yet the record after it is still processed.
  // NOTE_OBJECT is given the member's variable and not the record, so the log holds the two member
  // names in member order.
  EXPECT_EQ(engine.model->ExecutePostReads(DD_ACCESS_OFFLINE, &request), BI_SUCCESS);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "RANGE_LOW;RANGE_HIGH;");
  // The members bring no pre-read actions, so the call succeeds and the log does not change.
  EXPECT_EQ(engine.model->ExecutePreReads(DD_ACCESS_OFFLINE, &request), BI_SUCCESS);
  EXPECT_EQ(RunLog(DD_ACCESS_OFFLINE), "RANGE_LOW;RANGE_HIGH;");
}

}  // namespace
