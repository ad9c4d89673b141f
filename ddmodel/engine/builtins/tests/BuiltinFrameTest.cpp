// The built-in library frame: slot order, the life of one run (result, flags, abort methods, the
// end that keeps or restores the run's changes) and the tracing of built-ins.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "ddmodel/engine/builtins/tests/BuiltinTestSupport.h"
#include "ddmodel/engine/tests/SlotOrder.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/variables/CDDArray.h"
#include "platform/trace/Discard.h"

namespace {

using enginetest::VtableEntry;
using L = IBRVBuiltinLibrary;

// Callers reach the interface through its virtual table, so adding, removing or moving a virtual
// function shifts the ones behind it. The operations picked here are spread over the table, which
// lets a failure narrow down where the order broke.
TEST(BuiltinLibrarySlots, OperationsSitInTheirContractSlots) {
  struct Slot {
    const char* name;
    std::ptrdiff_t entry;
    int slot;
  };
  const Slot slots[] = {
      {"Initialize", VtableEntry(&L::Initialize), 1},
      {"SetArgumentCollection", VtableEntry(&L::SetArgumentCollection), 4},
      {"GetAbortMethods", VtableEntry(&L::GetAbortMethods), 9},
      {"SetCommStatusAlt", VtableEntry(&L::SetCommStatusAlt), 10},
      {"SetXmtrRespCode", VtableEntry(&L::SetXmtrRespCode), 26},
      {"Abort(Message)", VtableEntry(static_cast<bool (L::*)(const CStrPP&)>(&L::Abort)), 27},
      {"Abort", VtableEntry(static_cast<bool (L::*)(bool)>(&L::Abort)), 28},
      {"VAvalue", VtableEntry(&L::VAvalue), 38},
      {"ExtSendCommand", VtableEntry(&L::ExtSendCommand), 50},
      {"GetStatusCodeString", VtableEntry(&L::GetStatusCodeString), 67},
      {"TickCount", VtableEntry(&L::TickCount), 68},
      {"ProcessAbort", VtableEntry(&L::ProcessAbort), 80},
      {"SaveValues", VtableEntry(&L::SaveValues), 85},
      {"SETNUMBEROFRETRIES", VtableEntry(&L::SETNUMBEROFRETRIES), 94},
      {"AssignArrayValueAlt", VtableEntry(&L::AssignArrayValueAlt), 99},
      {"GetUnsignedValue", VtableEntry(&L::GetUnsignedValue), 109},
      {"DelayTime", VtableEntry(&L::DelayTime), 110},
      {"AddUnitConversion", VtableEntry(&L::AddUnitConversion), 115},
  };
  // VtableEntry counts one higher than the slot numbers in the table: Initialize has slot 1 and is
  // expected at entry 2.
  for (const Slot& s : slots) EXPECT_EQ(s.entry, s.slot + 1) << s.name;
}

TEST(BuiltinLibraryExport, EveryCallMakesAFreshObjectWithTheInitialState) {
  kv::Registry registry;
  // The registry is put in scope before the libraries are made and, as locals are destroyed in
  // reverse order, outlives both.
  kv::ScopedRegistry scoped(registry);
  std::unique_ptr<IBRVBuiltinLibrary> first(GetBuiltinLibrary());
  std::unique_ptr<IBRVBuiltinLibrary> second(GetBuiltinLibrary());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_TRUE(first->IsReady());
  EXPECT_EQ(first->GetResult(), BI_SUCCESS);
  EXPECT_FALSE(first->GetStopFlag());
  EXPECT_FALSE(first->GetCommAbortFlag());
  ASSERT_NE(first->GetAbortMethods(), nullptr);
  EXPECT_EQ(first->GetAbortMethods()->getCount(), 0);
  // The remaining start values are read through the concrete class. By default response codes are
  // ignored, a missing device aborts, and three retries are made.
  auto* library = dynamic_cast<CBuiltinLibrary*>(first.get());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->getAllRespCodeHandling(), i_ddbhIgnore);
  EXPECT_EQ(library->getXmtrAllRespCodeHandling(), i_ddbhIgnore);
  EXPECT_EQ(library->getNoDeviceHandling(), i_ddbhAbort);
  EXPECT_EQ(library->getXmtrNoDeviceHandling(), i_ddbhAbort);
  EXPECT_EQ(library->getNumberOfRetries(), 3);
  EXPECT_EQ(library->getTraceLevel(), 1u);
  EXPECT_EQ(library->getTraceInfoLevel(), 0u);
  first->SetResult(BI_COMM_ERR);
  EXPECT_EQ(first->GetResult(), BI_COMM_ERR);
}

// ---- a run on an engine ------------------------------------------------------------------------------

class BuiltinRunTest : public ::testing::Test {
protected:
  static constexpr int32_t kVarId = 1;
  static constexpr int32_t kArrayId = 2;
  static constexpr int32_t kAbortA = 10;
  static constexpr int32_t kAbortB = 11;
  static constexpr int32_t kRunning = 12;

  BuiltinRunTest() {
    CDDVariable v = MakeTypedVariable(kVarId, "V", ddvTInt, CDDCommonVariant(5L));
    engine.Add(v);
    CDDArray a = MakeArray(kArrayId, "A", 3);
    engine.Add(a);
    // The first entry is written as std::pair to give the list its element type; the others are
    // converted to it.
    for (auto [id, name] : {std::pair{kAbortA, "AbortA"}, {kAbortB, "AbortB"}, {kRunning, "Running"}}) {
      CDDMethod m(MethodDefinition(id, name));
      engine.Add(m);
    }
  }

  // A bound library object, as a compiled body gets it.
  std::unique_ptr<CBuiltinLibrary> Start(int32_t access, CDDObject* object = nullptr) {
    // The object is optional. With null the run has no variable of its own; a test that passes one
    // gets a copy kept in the run.
    auto library = std::make_unique<CBuiltinLibrary>();
    const CDDDefinition method = MethodDefinition(kRunning, "Running");
    library->Initialize(access, &engine.context, &method, object);
    return library;
  }
  // What an assignment built-in does: access the variable by name, give the data set a value.
  void Assign(CBuiltinLibrary& library, const char* name, const CDDCommonVariant& value) {
    // The access comes before the write because it makes the backup from which an unsaved run is
    // restored. Writing straight through the engine, as some tests do on purpose, leaves the run
    // without one.
    std::unique_ptr<CDDDefinition> d(library.LookUpDefinition(CStrPP(name)));
    std::unique_ptr<CDDVariable> v(library.AccessVariable(d.get()));
    EngineSetVariableValue(&engine.context, library.getAccess(), *v, value);
  }

  BuiltinEngine engine;
};

TEST_F(BuiltinRunTest, ARunThatSavesKeepsItsValuesAndOneThatEndsWithoutSavingGetsThemBack) {
  // Both data sets follow the same course: 5 becomes 9 and is saved, then a second run writes 17
  // and ends unsaved, which brings back 9, the value at its start.
  for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    SCOPED_TRACE(access);
    {
      auto run = Start(access);
      Assign(*run, "V", CDDCommonVariant(9L));
      EXPECT_EQ(engine.Of(access).GetMethodBackupCount(), 1);
      // Saving also empties the set of accessed definitions and removes the backup, so nothing is
      // left to restore when the run is destroyed.
      EXPECT_EQ(run->SaveValues(), 0);
      EXPECT_EQ(run->getAccessedDefinitions()->getCount(), 0);
    }
    auto kept = engine.Stored(access, kVarId);
    EXPECT_EQ(kept->getValue()->getLong(), 9);
    EXPECT_TRUE(kept->getToBeWritten());
    EXPECT_EQ(engine.Of(access).GetMethodBackupCount(), 0);

    {
      auto run = Start(access);
      Assign(*run, "V", CDDCommonVariant(17L));
      EXPECT_EQ(engine.Stored(access, kVarId)->getValue()->getLong(), 17);
      run->SetResult(BI_ABORT);  // the body left by an exception
    }
    EXPECT_EQ(engine.Stored(access, kVarId)->getValue()->getLong(), 9);
    EXPECT_EQ(engine.Of(access).GetMethodBackupCount(), 0);
  }
}

TEST_F(BuiltinRunTest, AnItemOfTheWrongKindReachedByNameLeavesNoBackupBehind) {
  {
    auto run = Start(DD_ACCESS_OFFLINE);
    std::unique_ptr<CDDDefinition> array(run->LookUpDefinition(CStrPP("A")));
    // The delete would free the object if the call returned one. The failed access also sets the
    // stop flag, besides throwing.
    EXPECT_THROW(delete run->AccessVariable(array.get()), ECommonException);
    EXPECT_TRUE(run->GetStopFlag());
  }
  EXPECT_EQ(engine.offline.GetMethodBackupCount(), 0);

  // A later run that changes the array and aborts gets the array back as it is now, not as it was
  // at the failed access.
  CDDArray changed = MakeArray(kArrayId, "A", 3);
  // Stored directly in the data set between two runs, so 100 is the value that the next run must
  // find and back up.
  changed.putItem(0, CDDCommonVariant(100L));
  EngineStoreArray(&engine.context, DD_ACCESS_OFFLINE, changed);
  {
    auto run = Start(DD_ACCESS_OFFLINE);
    std::unique_ptr<CDDDefinition> d(run->LookUpDefinition(CStrPP("A")));
    std::unique_ptr<CDDArray> a(run->AccessArray(d.get()));
    // The element goes from 100 to 7 and the run ends without SaveValues. A backup left over from
    // the failed access would bring back the older element instead of 100.
    EngineSetArrayElement(&engine.context, DD_ACCESS_OFFLINE, *a, 0, CDDCommonVariant(7L));
  }
  std::unique_ptr<CDDObject> stored(engine.offline.ReadObject(CDDDefinition(kArrayId, CStrPP("A"), i_ddoKArrayDef)));
  EXPECT_EQ(stored->CastToArray()->getItem(0)->getLong(), 100);
}

TEST_F(BuiltinRunTest, AValueReadByNameIsBackedUpAsAnAccessedVariableIs) {
  // Moves the stored value from 5 to 4, so that the read below proves to come from the data set.
  EngineSetVariableValue(&engine.context, DD_ACCESS_OFFLINE, *engine.Stored(DD_ACCESS_OFFLINE, kVarId),
                         CDDCommonVariant(4L));
  {
    auto run = Start(DD_ACCESS_OFFLINE);
    std::unique_ptr<CDDDefinition> d(run->LookUpDefinition(CStrPP("V")));
    EXPECT_EQ(run->AccessVariableValue(d.get()).getLong(), 4);
    EXPECT_EQ(engine.offline.GetMethodBackupCount(), 1);
    // Changed after the read, the value goes back to the one read when the run is abandoned.
    EngineSetVariableValue(&engine.context, DD_ACCESS_OFFLINE, *engine.Stored(DD_ACCESS_OFFLINE, kVarId),
                           CDDCommonVariant(8L));
    run->SetResult(BI_ABORT);
  }
  EXPECT_EQ(engine.Stored(DD_ACCESS_OFFLINE, kVarId)->getValue()->getLong(), 4);
  EXPECT_EQ(engine.offline.GetMethodBackupCount(), 0);

  // An item that is no variable fails the read as AccessVariable does.
  auto run = Start(DD_ACCESS_OFFLINE);
  std::unique_ptr<CDDDefinition> array(run->LookUpDefinition(CStrPP("A")));
  EXPECT_THROW(kv::Discard(run->AccessVariableValue(array.get())), ECommonException);
  EXPECT_TRUE(run->GetStopFlag());
}

TEST_F(BuiltinRunTest, AResetLibraryEndsWithoutTouchingTheDataSet) {
  {
    auto run = Start(DD_ACCESS_OFFLINE);
    Assign(*run, "V", CDDCommonVariant(21L));
    // After the reset the run no longer knows its data set, so its end neither saves nor restores:
    // the 21 stays as written, although SaveValues was not called.
    run->ResetContext();
  }
  EXPECT_EQ(engine.Stored(DD_ACCESS_OFFLINE, kVarId)->getValue()->getLong(), 21);
  EXPECT_TRUE(engine.gui.shown.empty());
}

TEST_F(BuiltinRunTest, TheRunsVariableChangedBehindItsBackIsWrittenBackAndShown) {
  auto object = engine.Stored(DD_ACCESS_OFFLINE, kVarId);
  {
    auto run = Start(DD_ACCESS_OFFLINE, object.get());
    ASSERT_NE(run->getObjectCopy(), nullptr);
    std::unique_ptr<CDDVariable> now = engine.Stored(DD_ACCESS_OFFLINE, kVarId);
    // The run has not accessed its variable by name, so there is no backup of it. What it can fall
    // back on is the copy of the object made at the start, which still holds 5.
    EngineSetVariableValue(&engine.context, DD_ACCESS_OFFLINE, *now, CDDCommonVariant(33L));
  }
  auto after = engine.Stored(DD_ACCESS_OFFLINE, kVarId);
  EXPECT_EQ(after->getValue()->getLong(), 5);
  EXPECT_FALSE(after->getAttributesAvailable());
  // Writing the copy back is followed by showing the variable, so that the display does not stay
  // at 33.
  ASSERT_EQ(engine.gui.shown.size(), 1u);
  EXPECT_EQ(engine.gui.shown[0].name, "V");
}

TEST_F(BuiltinRunTest, AbortWithMessageShowsTheAbortTextAndRunsEveryAbortMethodInOrder) {
  engine.context.language = CStrPP("de");
  // The label holds a default text followed by one marked |de|. With the language set to de, the
  // message title becomes "Null", the part behind the mark.
  engine.model.methodLabel = "Zero|de|Null";
  auto object = engine.Stored(DD_ACCESS_ONLINE, kVarId);
  auto run = Start(DD_ACCESS_ONLINE, object.get());
  EXPECT_TRUE(run->AddAbortMethod(CStrPP("AbortB")));
  EXPECT_TRUE(run->AddAbortMethod(CStrPP("AbortA")));
  // The same method may be in the list more than once and then runs once for each entry. An
  // unknown name is refused and adds nothing.
  EXPECT_TRUE(run->AddAbortMethod(CStrPP("AbortB")));
  EXPECT_FALSE(run->AddAbortMethod(CStrPP("NoSuchMethod")));

  // The argument decides about the message: true shows it before the abort methods are checked
  // here, while the later Abort(false) adds none.
  EXPECT_TRUE(run->Abort(true));
  EXPECT_TRUE(run->GetStopFlag());
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  EXPECT_EQ(engine.gui.messages[0].icon, i_ddmICritical);
  EXPECT_EQ(engine.gui.messages[0].title, "Null");
  EXPECT_EQ(engine.gui.messages[0].prompt, "Vorgang abgebrochen");
  EXPECT_EQ(engine.gui.messages[0].delay, -1);
  ASSERT_EQ(engine.model.runs.size(), 3u);
  const char* order[] = {"AbortB", "AbortA", "AbortB"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.model.runs[i].method, order[i]);
    EXPECT_EQ(engine.model.runs[i].object, "V");
    EXPECT_FALSE(engine.model.runs[i].isAbort);
  }

  // The list stays; removing one of two equal entries leaves the other.
  EXPECT_TRUE(run->RemoveAbortMethod(CStrPP("AbortB")));
  engine.model.runs.clear();
  EXPECT_TRUE(run->Abort(false));
  ASSERT_EQ(engine.model.runs.size(), 2u);
  EXPECT_EQ(engine.model.runs[0].method, "AbortA");
  EXPECT_EQ(engine.model.runs[1].method, "AbortB");
  EXPECT_EQ(engine.gui.messages.size(), 1u);
}

TEST_F(BuiltinRunTest, AbortWithoutAbortMethodsOnlySetsTheStopFlag) {
  auto run = Start(DD_ACCESS_OFFLINE);
  // With an empty list the abort still succeeds; no message appears because the argument is false.
  EXPECT_TRUE(run->Abort(false));
  EXPECT_TRUE(run->GetStopFlag());
  EXPECT_TRUE(engine.gui.messages.empty());
  EXPECT_TRUE(engine.model.runs.empty());
}

TEST_F(BuiltinRunTest, AFailingAbortMethodEndsTheAbort) {
  engine.model.throwingMethod = "AbortA";
  auto run = Start(DD_ACCESS_OFFLINE);
  run->AddAbortMethod(CStrPP("AbortA"));
  run->AddAbortMethod(CStrPP("AbortB"));
  // AbortA throws, so AbortB is not run. Abort answers false and leaves the stop flag clear, which
  // means that a caller has to look at the answer and not just at the flag.
  EXPECT_FALSE(run->Abort(false));
  EXPECT_FALSE(run->GetStopFlag());
  EXPECT_EQ(engine.model.runs.size(), 1u);

  // ProcessAbort has no answer: the run stops all the same.
  run->ProcessAbort();
  EXPECT_TRUE(run->GetStopFlag());
  // The second entry comes from ProcessAbort, which again got no further than AbortA.
  EXPECT_EQ(engine.model.runs.size(), 2u);
}

TEST_F(BuiltinRunTest, RemovingAMethodThatIsNotInTheListIsReported) {
  auto run = Start(DD_ACCESS_OFFLINE);
  // AbortA exists but was not added, which is reported as a syntax error without stopping the run.
  // The unknown name further down also gives false, but shows no further message.
  EXPECT_FALSE(run->RemoveAbortMethod(CStrPP("AbortA")));
  ASSERT_EQ(engine.gui.messages.size(), 1u);
  EXPECT_EQ(engine.gui.messages[0].prompt, "DD Syntax Error: Method \"AbortA\" not in list!");
  EXPECT_EQ(engine.gui.messages[0].title, "Syntax error");
  EXPECT_EQ(engine.gui.messages[0].delay, -1);
  EXPECT_FALSE(run->GetStopFlag());
  EXPECT_FALSE(run->RemoveAbortMethod(CStrPP("NoSuchMethod")));
  EXPECT_EQ(engine.gui.messages.size(), 1u);

  run->AddAbortMethod(CStrPP("AbortA"));
  run->RemoveAllAbortMethods();
  EXPECT_EQ(run->GetAbortMethods()->getCount(), 0);
}

// ---- tracing ------------------------------------------------------------------------------------------

TEST_F(BuiltinRunTest, WithoutTheTraceKeyNothingIsTracedEvenWithAViewer) {
  engine.tracer.connected = true;
  auto run = Start(DD_ACCESS_OFFLINE);
  // The flag is on as soon as a viewer is connected, so it alone does not mean that built-ins
  // write lines; the trace settings must ask for it too.
  EXPECT_TRUE(run->getTraceOn());
  run->AddAbortMethod(CStrPP("AbortA"));
  run->SaveValues();
  EXPECT_TRUE(engine.tracer.lines.empty());
}

TEST_F(BuiltinRunTest, TracedBuiltinsWriteAStackEntryAndAnExitLine) {
  engine.SetTraceSettings(0x41, 2);
  engine.tracer.connected = true;
  auto run = Start(DD_ACCESS_OFFLINE);
  ASSERT_TRUE(run->getTraceOn());
  run->AddAbortMethod(CStrPP("AbortA"));
  // The refused method gives Exit(2) in place of Exit(1), so the trace shows whether the built-in
  // succeeded.
  run->AddAbortMethod(CStrPP("NoSuchMethod"));
  run->GetResult();  // not traced
  run->ProcessAbort();
  const std::vector<std::string> expected = {
      "Add:BuiltinMethod AddAbortMethod", "Release:BuiltinMethod AddAbortMethod: Exit(1)",
      "Add:BuiltinMethod AddAbortMethod", "Release:BuiltinMethod AddAbortMethod: Exit(2)",
      "Add:BuiltinMethod ProcessAbort",   "Release:BuiltinMethod ProcessAbort: Exit(1)",
  };
  EXPECT_EQ(engine.tracer.lines, expected);
  // The count rises when a traced call opens and falls when it closes; 0 means that every entry
  // was released.
  EXPECT_EQ(run->getTracedCallCount(), 0);
}

TEST_F(BuiltinRunTest, AScopeLeftByAnExceptionSaysSoAndTracerErrorsAreSwallowed) {
  engine.SetTraceSettings(0x40, 0);
  engine.tracer.connected = true;
  auto run = Start(DD_ACCESS_OFFLINE);
  try {
    // The scope must be a local: its destructor runs while the exception unwinds the block, notes
    // the unexpected exit and writes a release line without a name.
    CBuiltinTraceScope scope(*run, "BuiltinMethod Send");
    EXPECT_EQ(run->getTracedCallCount(), 1);
    throw std::runtime_error("left");
  } catch (const std::runtime_error&) {}
  const std::vector<std::string> expected = {"Add:BuiltinMethod Send", "Stack:Method left unexpected!", "Release:"};
  EXPECT_EQ(engine.tracer.lines, expected);
  EXPECT_EQ(run->getTracedCallCount(), 0);

  // The tracer now throws on every line. The built-in must still finish, and the count must return
  // to 0 although neither line could be written.
  engine.tracer.throwOnTrace = true;
  EXPECT_NO_THROW(run->RemoveAllAbortMethods());
  EXPECT_EQ(run->getTracedCallCount(), 0);
}

TEST_F(BuiltinRunTest, AFailingTracerMeansNoTracing) {
  // Stands in for the engine's context and fails as soon as the tracer is asked for. It is
  // declared before the library and so outlives it.
  struct ThrowingContext : DataSetTestContext {
    IBRVTracer* GetTracer() override { throw ECommonException(DD_E_FAIL, CStrPP("t"), CStrPP("no tracer")); }
  } context;
  context.online = &engine.online;
  context.offline = &engine.offline;
  engine.SetTraceSettings(0x41, 1);
  CBuiltinLibrary library;
  // Initialize takes the failure as tracing switched off and goes on. Method and object are null,
  // as this test needs neither.
  EXPECT_NO_THROW(library.Initialize(DD_ACCESS_OFFLINE, &context, nullptr, nullptr));
  EXPECT_FALSE(library.getTraceOn());
  // Unbinds the library, so that its destructor leaves the engine's data sets alone.
  library.ResetContext();
}

}  // namespace
