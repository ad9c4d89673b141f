/*
 * Tests how the processing model reads and writes variables, online through the bus and offline in
 * the data set alone. A ReadWriteEngine supplies the model, both data sets, and a bridge, a GUI
 * and an error reporter that record what reaches them. A typical test sets the bus state, puts a
 * stored variable into a known condition, calls the model and then compares the bus calls, the
 * stored copy, the signals and the reported errors. Tests that loop over cases build a new engine
 * per case, because those records add up over the life of an engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/SystemItems.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/engine/tests/ReadWriteTestEngine.h"
#include "ddmodel/foundation/Exceptions.h"

namespace {

using namespace rwtest;

// Looks straight into the data set without going through the model, so that checking a value
// cannot trigger a read. The name must belong to an existing variable, since nothing here tests
// for null.
int32_t SystemValue(ReadWriteEngine& engine, int32_t access, const char* name) {
  std::unique_ptr<CDDDefinition> d(engine.System(access, name));
  std::unique_ptr<CDDObject> o(engine.DataSet(access).ReadObject(*d));
  return o->CastToVariable()->getValue()->getLong();
}

// Stores past the model on purpose: an offline write through the model can itself change the
// storage and data-set state, which are the values the tests prepare with this. The value is
// changed on the object read, and StoreObject puts it into the data set under a definition lock
// that ends with the function.
void PutSystem(ReadWriteEngine& engine, int32_t access, const char* name, int32_t value) {
  std::unique_ptr<CDDDefinition> d(engine.System(access, name));
  std::unique_ptr<CDDObject> o(engine.DataSet(access).ReadObject(*d));
  o->CastToVariable()->putValue(CDDCommonVariant(value));
  DefinitionLockPtr lock(engine.DataSet(access).LockDefinition(*d));
  engine.DataSet(access).StoreObject(lock.get(), o.get());
}

// gtest creates a new fixture object for each test, so each one starts with a fresh engine and
// empty records.
class VariableReadWriteTest : public ::testing::Test {
protected:
  // The model hands over a variable the caller has to delete, hence the unique_ptr. The definition
  // lives just for the duration of the call.
  std::unique_ptr<CDDVariable> Read(int32_t access, int32_t id) {
    CDDDefinition d = Def(id);
    return std::unique_ptr<CDDVariable>(e.model->ReadVariable(access, &d));
  }
  int32_t Write(int32_t access, int32_t id, const CDDCommonVariant& value) {
    CDDDefinition d = Def(id);
    return e.model->WriteVariableValue(access, &d, value);
  }
  int Started() const {
    int n = 0;
    for (int32_t s : e.gui.signals) n += s == i_csStarted ? 1 : 0;
    return n;
  }
  // Looks for name and code together and ignores other errors, for tests that do not fix how many
  // errors are reported.
  bool ObjectErrorSeen(const char* name, int32_t code) const {
    for (const auto& error : e.reporter.objectErrors) {
      if (error.name == name && error.errorType == code) return true;
    }
    return false;
  }

  ReadWriteEngine e;
};

// ---- reads ----

TEST_F(VariableReadWriteTest, OnlineReadRunsOneTransactionAndStoresTheDeviceValue) {
  e.SetBusState(7);
  e.bridge.deviceValues[kPressure] = CDDCommonVariant(12.5f);

  // The online copy is not available yet, so this read has to go to the bus. The 12.5 from the
  // device must end up both in the returned variable and in the stored one.
  std::unique_ptr<CDDVariable> v = Read(DD_ACCESS_ONLINE, kPressure);

  // ASSERT stops the test here if there was no call; calls[0] below would otherwise index an empty
  // vector.
  ASSERT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_EQ(e.bridge.calls[0].command, "READ_PRESSURE");
  EXPECT_EQ(e.bridge.calls[0].transaction, 0);
  EXPECT_TRUE(v->getAvailablePlain());
  EXPECT_FLOAT_EQ(AsFloat(*v->getValue()), 12.5f);
  std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, kPressure);
  EXPECT_TRUE(stored->getAvailablePlain());
  EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 12.5f);
  // Comparing the whole list proves that the signals come as one pair, in this order, with nothing
  // in between.
  EXPECT_EQ(e.gui.signals, (std::vector<int32_t>{i_csStarted, i_csFinished}));
  ASSERT_FALSE(e.Shown().empty());
  EXPECT_EQ(e.Shown().back(), "PRESSURE");
  EXPECT_TRUE(e.reporter.objectErrors.empty());

  // Available without an error code: the next read needs no device.
  Read(DD_ACCESS_ONLINE, kPressure);
  EXPECT_EQ(e.bridge.BusCalls(), 1);
}

// The bus state is set as for an online read, so it is the offline access alone that keeps the
// device out. The read still marks the variable available, in the returned copy and in the data
// set.
TEST_F(VariableReadWriteTest, OfflineReadNeverTouchesTheDevice) {
  e.SetBusState(7);
  std::unique_ptr<CDDVariable> v = Read(DD_ACCESS_OFFLINE, kPressure);
  EXPECT_EQ(e.bridge.BusCalls(), 0);
  EXPECT_TRUE(e.gui.signals.empty());
  EXPECT_TRUE(v->getAvailablePlain());
  EXPECT_TRUE(e.Stored(DD_ACCESS_OFFLINE, kPressure)->getAvailablePlain());

  CDDDefinition d = Def(kPressure);
  std::unique_ptr<CDDCommonVariant> value(e.model->ReadVariableValue(DD_ACCESS_OFFLINE, &d));
  ASSERT_TRUE(value);
  EXPECT_FLOAT_EQ(AsFloat(*value), 0.0f);
}

// Four separate reasons for an online read to answer from the stored copy. The first three cases
// are not available, which alone would send the read to the device, so the property named in the
// case must be what stops it. For "to be written", a device read would overwrite the value still
// waiting to be sent.
TEST_F(VariableReadWriteTest, OnlineReadWithoutDeviceAccess) {
  struct Case {
    const char* what;
    int32_t id;
    bool available;
    bool toBeWritten;
  };
  const Case cases[] = {
      {"Local", kLocalNote, false, false},
      {"write only", kWriteOnly, false, false},
      {"to be written", kPressure, false, true},
      {"available without error", kPressure, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWriteEngine engine;
    engine.SetBusState(7);
    engine.Put(DD_ACCESS_ONLINE, c.id, CDDCommonVariant(3.0f), c.available, c.toBeWritten);
    CDDDefinition d = Def(c.id);
    std::unique_ptr<CDDVariable> v(engine.model->ReadVariable(DD_ACCESS_ONLINE, &d));
    EXPECT_EQ(engine.bridge.BusCalls(), 0);
    EXPECT_TRUE(engine.gui.signals.empty());
    // 3.0 was put into the data set beforehand, so getting it back shows that the stored copy was
    // returned unchanged.
    EXPECT_FLOAT_EQ(AsFloat(*v->getValue()), 3.0f);
    EXPECT_EQ(v->getToBeWritten(), c.toBeWritten);
  }
}

TEST_F(VariableReadWriteTest, ReadOfAVariableNoCommandCarries) {
  e.SetBusState(7);
  std::unique_ptr<CDDVariable> v = Read(DD_ACCESS_ONLINE, kOrphan);
  EXPECT_EQ(e.bridge.BusCalls(), 0);
  EXPECT_TRUE(e.gui.signals.empty());
  EXPECT_FALSE(v->getAvailablePlain());
  EXPECT_TRUE(e.reporter.objectErrors.empty());  // code 1 is not passed to the error reporter
  ASSERT_FALSE(e.Shown().empty());
  EXPECT_EQ(e.Shown().back(), "ORPHAN");
  // The entry in the reading set has to go even though no transaction took place. If it stayed, a
  // later read would be taken for one already in progress and would get just the stored copy.
  EXPECT_FALSE(ModelPeer(*e.model).GetReadingSet()->IsInSet(kOrphan));
}

TEST_F(VariableReadWriteTest, FailedReadEndsWithTheErrorAfterOneTransaction) {
  e.SetBusState(7);
  // FailNext sets the result of the next transaction. The single bus call expected below also
  // shows that a failed read is not repeated by itself.
  e.bridge.FailNext(BI_NO_DEVICE);
  std::unique_ptr<CDDVariable> v = Read(DD_ACCESS_ONLINE, kPressure);
  EXPECT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_EQ(v->getErrorCode(), BI_NO_DEVICE);
  EXPECT_EQ(v->getErrorText().str(), "NoDevice");
  // Availability and an error code can stand together, so availability alone does not say that the
  // value is good. The following read depends on this difference.
  EXPECT_TRUE(v->getAvailablePlain());

  // The error code makes the next read go to the device again.
  e.bridge.deviceValues[kPressure] = CDDCommonVariant(4.0f);
  v = Read(DD_ACCESS_ONLINE, kPressure);
  EXPECT_EQ(e.bridge.BusCalls(), 2);
  EXPECT_FLOAT_EQ(AsFloat(*v->getValue()), 4.0f);
}

TEST_F(VariableReadWriteTest, ReadEnteredAgainDuringItsTransactionReturnsTheStoredCopy) {
  e.SetBusState(7);
  e.bridge.deviceValues[kPressure] = CDDCommonVariant(8.0f);
  std::unique_ptr<CDDVariable> nested;
  // The callback runs in the middle of the transaction and asks for the same variable. The test on
  // nested limits this to one inner read.
  e.bridge.duringTransaction = [&](int32_t, CDDTransactionDef&) {
    if (!nested) nested = Read(DD_ACCESS_ONLINE, kPressure);
  };
  std::unique_ptr<CDDVariable> v = Read(DD_ACCESS_ONLINE, kPressure);
  ASSERT_TRUE(nested);
  // The inner read sees the variable before the device value has arrived. It returns the copy at
  // once instead of starting a second transaction, which could go on nesting without end.
  EXPECT_FALSE(nested->getAvailablePlain());
  EXPECT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_FLOAT_EQ(AsFloat(*v->getValue()), 8.0f);
  // The outer read has taken its entry out again, so the next read of PRESSURE is treated as a new
  // one.
  EXPECT_FALSE(ModelPeer(*e.model).GetReadingSet()->IsInSet(kPressure));
}

TEST_F(VariableReadWriteTest, AsynchronousRead) {
  e.SetBusState(7);
  CDDDefinition d = Def(kPressure);
  // Kept for comparison: the refused offline request must leave the availability as it found it,
  // whichever that is.
  const bool offlineAvailable = e.Stored(DD_ACCESS_OFFLINE, kPressure)->getAvailablePlain();
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_OFFLINE, &d), BI_ERROR);
  EXPECT_EQ(e.bridge.PendingAsync(), 0u);
  EXPECT_EQ(e.Stored(DD_ACCESS_OFFLINE, kPressure)->getAvailablePlain(), offlineAvailable);

  e.bridge.deviceValues[kPressure] = CDDCommonVariant(6.5f);
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &d), BI_SUCCESS);
  ASSERT_EQ(e.bridge.PendingAsync(), 1u);
  // Starting the read merely leaves one pending transaction. Finishing it passes the result to the
  // model, and the stored copy is checked after that.
  e.bridge.FinishAsync(*e.model);
  std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, kPressure);
  EXPECT_TRUE(stored->getAvailablePlain());
  EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 6.5f);

  CDDDefinition orphan = Def(kOrphan);
  // No command carries ORPHAN, so the request fails at once and nothing is left pending.
  EXPECT_EQ(e.model->AsyncReadVariable(DD_ACCESS_ONLINE, &orphan), BI_ERROR);
  EXPECT_EQ(e.bridge.PendingAsync(), 0u);
}

TEST_F(VariableReadWriteTest, GetVariableTakesTheUnitTextOfItsUnitVariable) {
  // ORPHAN stands in as the unit variable of PRESSURE.
  auto setUnit = [&](const char* unitText) {
    // Stores PRESSURE again with the given unit text and as available, so that both halves of the
    // test start from the same condition. The lock ends with the lambda, before GetVariable needs
    // to store the variable itself.
    std::unique_ptr<CDDObject> o(e.offline.ReadObject(Def(kPressure)));
    CDDVariable* v = o->CastToVariable();
    v->putUnitVariable(Def(kOrphan));
    v->putVariableUnit(CStrPP(unitText));
    v->putAvailable(true);
    DefinitionLockPtr lock(e.offline.LockDefinition(Def(kPressure)));
    e.offline.StoreObject(lock.get(), v);
  };
  e.Put(DD_ACCESS_OFFLINE, kOrphan, CDDCommonVariant(5.0f), true);
  CDDDefinition d = Def(kPressure);
  CDDDefinition unit = Def(kOrphan);
  std::unique_ptr<CDDVariable> u(e.model->GetVariable(DD_ACCESS_OFFLINE, &unit));
  const std::string shown = u->getDisplayString().str();

  // An empty unit is filled with the display text of the unit variable, in the returned variable
  // and in the data set, and the value stays available.
  setUnit("");
  std::unique_ptr<CDDVariable> v(e.model->GetVariable(DD_ACCESS_OFFLINE, &d));
  EXPECT_EQ(v->getVariableUnit().str(), shown);
  EXPECT_EQ(e.Stored(DD_ACCESS_OFFLINE, kPressure)->getVariableUnit().str(), shown);
  EXPECT_TRUE(v->getAvailablePlain());

  // Another unit than the unit variable shows: both are to be read again; nothing is converted.
  setUnit("bar");
  v.reset(e.model->GetVariable(DD_ACCESS_OFFLINE, &d));
  EXPECT_FALSE(v->getAvailablePlain());
  EXPECT_EQ(v->getVariableUnit().str(), "bar");
  // Both stored variables lose their availability, not just the returned copy, because it is the
  // stored state that makes later reads fetch them again.
  EXPECT_FALSE(e.Stored(DD_ACCESS_OFFLINE, kPressure)->getAvailablePlain());
  EXPECT_FALSE(e.Stored(DD_ACCESS_OFFLINE, kOrphan)->getAvailablePlain());
}

TEST_F(VariableReadWriteTest, AUnitVariableLookedAtForItsTextKeepsItsStoredValueAsItIs) {
  // ORPHAN, without a value (Null), stands in as the unit variable of PRESSURE.
  e.Put(DD_ACCESS_OFFLINE, kOrphan, CDDCommonVariant(), true);
  std::unique_ptr<CDDObject> o(e.offline.ReadObject(Def(kPressure)));
  CDDVariable* pressure = o->CastToVariable();
  pressure->putUnitVariable(Def(kOrphan));
  pressure->putVariableUnit(CStrPP(""));
  DefinitionLockPtr lock(e.offline.LockDefinition(Def(kPressure)));
  e.offline.StoreObject(lock.get(), pressure);
  // The lock must go now and not at the end of the test. GetVariable below stores the unit text it
  // finds, and a store can be refused while the definition is locked.
  lock.reset();

  // Got first, the unit variable has its attributes evaluated: the unit step looks at it in place.
  CDDDefinition unit = Def(kOrphan);
  std::unique_ptr<CDDVariable> u(e.model->GetVariable(DD_ACCESS_OFFLINE, &unit));
  // getcValuePlain shows the value as held, Null here, while getDisplayString gives a text even
  // without a value. The two calls together tell a missing value from a default one.
  EXPECT_EQ(u->getcValuePlain()->getVariantType(), i_vtNull);
  CDDDefinition d = Def(kPressure);
  std::unique_ptr<CDDVariable> v(e.model->GetVariable(DD_ACCESS_OFFLINE, &d));
  // The text shows the type's default value; the stored unit variable still holds none.
  EXPECT_EQ(v->getVariableUnit().str(), u->getDisplayString().str());
  EXPECT_EQ(e.Stored(DD_ACCESS_OFFLINE, kOrphan)->getcValuePlain()->getVariantType(), i_vtNull);
}

// ---- writes ----

TEST_F(VariableReadWriteTest, OnlineWriteSendsTheValueInTheRequest) {
  e.SetBusState(7);
  e.Put(DD_ACCESS_ONLINE, kPressure, CDDCommonVariant(1.0f), true);

  EXPECT_EQ(Write(DD_ACCESS_ONLINE, kPressure, CDDCommonVariant(42.0f)), BI_SUCCESS);

  ASSERT_EQ(e.bridge.BusCalls(), 1);
  EXPECT_EQ(e.bridge.calls[0].command, "WRITE_PRESSURE");
  // Checked first because at() throws when the key is missing.
  ASSERT_EQ(e.bridge.calls[0].request.count(kPressure), 1u);
  EXPECT_FLOAT_EQ(AsFloat(e.bridge.calls[0].request.at(kPressure)), 42.0f);
  EXPECT_FLOAT_EQ(AsFloat(e.bridge.deviceValues.at(kPressure)), 42.0f);
  EXPECT_EQ(e.package->methodRuns, 1);  // the pre-write action
  std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, kPressure);
  EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 42.0f);
  // A successful write clears the mark; left set, it would make later online reads answer from the
  // stored copy.
  EXPECT_FALSE(stored->getToBeWritten());
  EXPECT_TRUE(e.reporter.objectErrors.empty());
  EXPECT_EQ(e.Shown().back(), "PRESSURE");
}

// 500 passes the value check and reaches the bus, unlike the 5000 of the next test, so the failure
// comes from the transaction. The old 1.0 must then be back with its former availability: a
// variable never read must not look as if it had been. An abort returns its code without an error
// report, while a refusal is reported with code 5.
TEST_F(VariableReadWriteTest, FailedOnlineWriteLeavesTheOnlineValueAsItWas) {
  struct Case {
    const char* what;
    bool availableBefore;
    int32_t result;  // of the transaction
    bool reported;   // object error 5 to the error reporter
  };
  const Case cases[] = {
      {"refused, read from the device before", true, BI_ERROR, true},
      {"refused, never read", false, BI_ERROR, true},
      {"aborted", true, BI_ABORT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWriteEngine engine;
    engine.SetBusState(7);
    engine.Put(DD_ACCESS_ONLINE, kPressure, CDDCommonVariant(1.0f), c.availableBefore);
    engine.bridge.FailNext(c.result);
    CDDDefinition d = Def(kPressure);

    EXPECT_EQ(engine.model->WriteVariableValue(DD_ACCESS_ONLINE, &d, CDDCommonVariant(500.0f)), c.result);

    EXPECT_EQ(engine.bridge.BusCalls(), 1);
    std::unique_ptr<CDDVariable> stored = engine.Stored(DD_ACCESS_ONLINE, kPressure);
    EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 1.0f);
    EXPECT_EQ(stored->getAvailablePlain(), c.availableBefore);
    EXPECT_FALSE(stored->getToBeWritten());
    // The value is restored but the result of the transaction stays on the stored variable, where
    // an error code makes the next online read go to the device.
    EXPECT_EQ(stored->getErrorCode(), c.result);
    EXPECT_FALSE(engine.bridge.deviceValues.count(kPressure));
    if (c.reported) {
      ASSERT_EQ(engine.reporter.objectErrors.size(), 1u);
      EXPECT_EQ(engine.reporter.objectErrors[0].name, "PRESSURE");
      EXPECT_EQ(engine.reporter.objectErrors[0].errorType, 5);
      EXPECT_EQ(engine.reporter.objectErrors[0].message, "Error");
    } else {
      EXPECT_TRUE(engine.reporter.objectErrors.empty());
    }
  }
}

// 5000 is rejected by the value check before any transaction, so both kinds of access behave
// alike: one error 5, the old value kept and nothing marked to be written.
TEST_F(VariableReadWriteTest, IllegalValueIsRefusedWithAnError) {
  for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
    SCOPED_TRACE(access);
    ReadWriteEngine engine;
    engine.SetBusState(7);
    engine.Put(access, kPressure, CDDCommonVariant(2.0f), true);
    CDDDefinition d = Def(kPressure);

    EXPECT_EQ(engine.model->WriteVariableValue(access, &d, CDDCommonVariant(5000.0f)), BI_ERROR);

    EXPECT_EQ(engine.bridge.BusCalls(), 0);
    ASSERT_EQ(engine.reporter.objectErrors.size(), 1u);
    EXPECT_EQ(engine.reporter.objectErrors[0].name, "PRESSURE");
    EXPECT_EQ(engine.reporter.objectErrors[0].errorType, 5);
    std::unique_ptr<CDDVariable> stored = engine.Stored(access, kPressure);
    EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 2.0f);
    EXPECT_FALSE(stored->getToBeWritten());
  }
}

// Needs transaction execution to stop a write whose pre-write actions aborted before the bus call.
TEST_F(VariableReadWriteTest, AbortedPreWriteSendsNothing) {
  e.SetBusState(7);
  e.Put(DD_ACCESS_ONLINE, kPressure, CDDCommonVariant(1.0f), true);
  // The answer the package's pre-write action will give. One method run and no bus call below show
  // that the action did run and that its abort stopped the write.
  e.package->preWriteAnswer = BI_ABORT;

  EXPECT_EQ(Write(DD_ACCESS_ONLINE, kPressure, CDDCommonVariant(42.0f)), BI_ABORT);

  EXPECT_EQ(e.package->methodRuns, 1);
  EXPECT_EQ(e.bridge.BusCalls(), 0);
  EXPECT_FALSE(e.bridge.deviceValues.count(kPressure));
  std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, kPressure);
  EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 1.0f);
  EXPECT_FALSE(stored->getToBeWritten());
}

TEST_F(VariableReadWriteTest, OnlineWriteWithoutWriteCommand) {
  e.SetBusState(7);
  e.Put(DD_ACCESS_ONLINE, kOrphan, CDDCommonVariant(3.0f), true);

  // A missing write command ends in BI_ABORT, but unlike an aborted transaction it is reported,
  // with code 4.
  EXPECT_EQ(Write(DD_ACCESS_ONLINE, kOrphan, CDDCommonVariant(9.0f)), BI_ABORT);

  EXPECT_EQ(e.bridge.BusCalls(), 0);
  EXPECT_TRUE(ObjectErrorSeen("ORPHAN", 4));
  std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_ONLINE, kOrphan);
  EXPECT_FALSE(stored->getToBeWritten());
  EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 3.0f);  // never reached the device
}

// A marking write takes the storage state from 1 to 0 and the data-set state from 0 to 1. Reserved
// variables do not mark, with the bus address as the exception. Writing the data-set state must
// not mark either, or the mark would replace the value just written.
TEST_F(VariableReadWriteTest, OfflineWriteMarksTheDataSetModified) {
  struct Case {
    const char* what;
    bool ordinary;  // PRESSURE when true, else the named system variable
    const char* systemName;
    int32_t value;
    bool marks;
  };
  const Case cases[] = {
      {"ordinary variable", true, nullptr, 7, true},
      {"bus address", false, "__BRV__BusAddress", 12, true},
      {"data-set state itself", false, "__BRV__DATASETSTATE", 3, false},
      {"other reserved variable", false, "__BRV__FDTUserLevel", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWriteEngine engine;
    // The start values are the opposite of what marking leaves behind, so both a change and the
    // lack of one show up.
    PutSystem(engine, DD_ACCESS_OFFLINE, "__BRV__STORAGESTATE", 1);
    PutSystem(engine, DD_ACCESS_OFFLINE, "__BRV__DATASETSTATE", 0);

    int32_t result = 0;
    if (c.ordinary) {
      CDDDefinition d = Def(kPressure);
      result = engine.model->WriteVariableValue(DD_ACCESS_OFFLINE, &d, CDDCommonVariant(static_cast<float>(c.value)));
    } else {
      std::unique_ptr<CDDDefinition> d(engine.System(DD_ACCESS_OFFLINE, c.systemName));
      result = engine.model->WriteVariableValue(DD_ACCESS_OFFLINE, d.get(), CDDCommonVariant(c.value));
    }
    EXPECT_EQ(result, BI_SUCCESS);
    EXPECT_EQ(SystemValue(engine, DD_ACCESS_OFFLINE, "__BRV__STORAGESTATE"), c.marks ? 0 : 1);
    // Here the written variable is the state itself, so it must hold the written 3 and not the 0
    // or 1 expected in the other cases.
    if (!c.ordinary && std::string(c.systemName) == "__BRV__DATASETSTATE")
      EXPECT_EQ(SystemValue(engine, DD_ACCESS_OFFLINE, "__BRV__DATASETSTATE"), c.value);
    else
      EXPECT_EQ(SystemValue(engine, DD_ACCESS_OFFLINE, "__BRV__DATASETSTATE"), c.marks ? 1 : 0);
    EXPECT_EQ(engine.bridge.BusCalls(), 0);
  }
}

TEST_F(VariableReadWriteTest, OfflineWriteStoresTheValueAsChecked) {
  EXPECT_EQ(Write(DD_ACCESS_OFFLINE, kPressure, CDDCommonVariant(7.5f)), BI_SUCCESS);
  std::unique_ptr<CDDVariable> stored = e.Stored(DD_ACCESS_OFFLINE, kPressure);
  EXPECT_FLOAT_EQ(AsFloat(*stored->getValue()), 7.5f);
  EXPECT_TRUE(stored->getAvailablePlain());
  EXPECT_TRUE(stored->getIsChecked());
  // The offline write must not reach over to the online data set, whose copy stays unavailable.
  EXPECT_FALSE(e.Stored(DD_ACCESS_ONLINE, kPressure)->getAvailablePlain());

  // A Local variable takes the value the same way, with no device access online either.
  e.SetBusState(7);
  EXPECT_EQ(Write(DD_ACCESS_ONLINE, kLocalNote, CDDCommonVariant(2.5f)), BI_SUCCESS);
  EXPECT_FLOAT_EQ(AsFloat(*e.Stored(DD_ACCESS_ONLINE, kLocalNote)->getValue()), 2.5f);
  EXPECT_EQ(e.bridge.BusCalls(), 0);
}

// Storing this one variable has a side effect: its value also becomes the availability time of the
// online data set, even though the variable is stored offline.
TEST_F(VariableReadWriteTest, StoreVariableSetsTheAvailabilityTime) {
  std::unique_ptr<CDDDefinition> d(e.System(DD_ACCESS_OFFLINE, "__BRV__DynAvailability"));
  std::unique_ptr<CDDObject> o(e.offline.ReadObject(*d));
  CDDVariable* variable = o->CastToVariable();
  variable->putValue(CDDCommonVariant(2500));
  EXPECT_EQ(ModelPeer(*e.model).StoreVariable(DD_ACCESS_OFFLINE, variable), 0);
  EXPECT_EQ(e.online.GetDynamicAvailability(), 2500);
  EXPECT_EQ(SystemValue(e, DD_ACCESS_OFFLINE, "__BRV__DynAvailability"), 2500);

  // Refused while the definition is locked: nothing is stored.
  variable->putValue(CDDCommonVariant(4000));
  DefinitionLockPtr lock(e.offline.LockDefinition(*d));
  // The return value is 0 for the refused store as well, so success shows in the effect alone: the
  // time stays at 2500 and does not become 4000.
  EXPECT_EQ(ModelPeer(*e.model).StoreVariable(DD_ACCESS_OFFLINE, variable), 0);
  EXPECT_EQ(e.online.GetDynamicAvailability(), 2500);
}

// ---- variable lists ----

TEST_F(VariableReadWriteTest, VariableListAndItsMembers) {
  CDDDefinition d = Def(kPressureList);
  std::unique_ptr<CDDVariableList> list(e.model->GetVariableList(DD_ACCESS_OFFLINE, &d));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->getAttributesAvailable());

  // "P" is the name of the member within the list; what comes back is the variable it refers to,
  // PRESSURE.
  std::unique_ptr<CDDObject> member(e.model->GetVariableListMember(DD_ACCESS_OFFLINE, list.get(), CStrPP("P")));
  ASSERT_TRUE(member && member->CastToVariable());
  EXPECT_EQ(member->getcDefinition()->getID(), kPressure);

  try {
    // The delete matters just when no exception comes: it frees the object before FAIL ends the
    // test.
    delete e.model->GetVariableListMember(DD_ACCESS_OFFLINE, list.get(), CStrPP("Q"));
    FAIL() << "no error";
  } catch (const ECommonException& error) {
    EXPECT_EQ(error.getErrorNumber(), DD_ENGINE_E_NO_MEMBER);
    EXPECT_EQ(error.getErrorDescription().str(), "\"PRESSURE_LIST.Q\" is not existent!");
  }

  CDDDefinition notAList = Def(kPressure);
  try {
    // The item exists but is a variable, so the lookup has to compare the kind as well as the ID.
    // The error text names the kind that was wanted.
    delete e.model->GetVariableList(DD_ACCESS_OFFLINE, &notAList);
    FAIL() << "no error";
  } catch (const ECommonException& error) {
    EXPECT_EQ(error.getErrorNumber(), DD_ENGINE_E_NOT_FOUND);
    EXPECT_NE(error.getErrorDescription().str().find("VARIABLE_LIST"), std::string::npos);
  }
}

TEST_F(VariableReadWriteTest, ReadOfAnItemOfAnotherKindIsError2002) {
  CDDDefinition d = Def(kScale);
  try {
    delete e.model->ReadVariable(DD_ACCESS_OFFLINE, &d);
    FAIL() << "no error";
  } catch (const ECommonException& error) {
    EXPECT_EQ(error.getErrorNumber(), DD_ENGINE_E_NOT_FOUND);
  }
  // The exception must not leave the item in the reading set, or a later read of it would be taken
  // for a nested one.
  EXPECT_FALSE(ModelPeer(*e.model).GetReadingSet()->IsInSet(kScale));
}

}  // namespace
