// The handler as a user-interface sink (transaction check, channel set-up watch) and the data-set
// copy, on the real engine.

#include <gtest/gtest.h>

#include "ddmodel/automation/tests/AutomationTestSupport.h"
#include "ddmodel/automation/tests/ModelHeaders.h"
#include "fdtbusiness/jobs/DataSetCopy.h"
#include "fdtbusiness/jobs/tests/JobRig.h"
#include "fdtbusiness/shared/StdResources.h"
#include "platform/com/ApartmentLanguage.h"

namespace {

using jobstest::JobRig;
using kv::ComPtr;
using namespace kv::fdtbusiness;

// A read transaction of the engine for a variable, and the reply item that refers to it.
struct ReadTransaction {
  ComPtr<ICDDTransactionDef> transaction;
  ComPtr<ICDDDataItem> item;

  ReadTransaction(JobRig& rig, const char* name) {
    ComPtr<ICDDDefinition> definition = rig.model.Definition(name, i_ddmaTOnline);
    EXPECT_EQ(rig.model.model->FindReadCommand(i_ddmaTOnline, definition.Get(), nullptr,
                                               transaction.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<ICDDCommand> command;
    EXPECT_EQ(transaction->get_Command(command.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDTransactionSet> set;
    EXPECT_EQ(command->get_TransactionSet(set.ReleaseAndGetAddressOf()), S_OK);
    int32_t number = 0;
    EXPECT_EQ(transaction->get_TransNumber(&number), S_OK);
    ComPtr<ICDDTransaction> entry;
    EXPECT_EQ(set->get_Item(number, entry.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<ICDDDataItemList> reply;
    EXPECT_EQ(entry->get_Reply(reply.ReleaseAndGetAddressOf()), S_OK);
    int32_t count = 0;
    EXPECT_EQ(reply->get_Count(&count), S_OK);
    for (int32_t i = 0; i < count && !item; ++i) {
      ComPtr<ICDDDataItem> candidate;
      EXPECT_EQ(reply->get_Item(i, candidate.ReleaseAndGetAddressOf()), S_OK);
      ComPtr<ICDDReference> reference;
      ComPtr<ICDDDefinition> d;
      std::string n;
      if (candidate && SUCCEEDED(candidate->get_Reference(reference.ReleaseAndGetAddressOf())) && reference &&
          SUCCEEDED(reference->get_Definition(d.ReleaseAndGetAddressOf())) && d && SUCCEEDED(d->get_Name(&n)) &&
          n == name)
        item = candidate;
    }
    EXPECT_TRUE(item) << name;
  }
};

// The handler bound without frame events (so that the pump leaves the job alone), an upload job
// in its running state waiting for `read`.
kv::fdtbusiness::CAsnycDataHandler::JobPtr WaitingUpload(JobRig& rig, const ReadTransaction& read) {
  rig.handler->Connect(rig.business->systemTag, rig.business.Get(), rig.model.context.Get(), nullptr);
  rig.handler->StartJob("U1", 0);
  auto job = rig.handler->GetJob("U1");
  job->JobStatus = 2;
  job->TransactionDone = false;
  job->CurrentTransaction = read.transaction;
  return job;
}

// Runs the transaction through the engine and the wrapper; the transmitter answers the read of
// phys_diagnosis with an error when `failing`.
void RunRead(JobRig& rig, const ReadTransaction& read, bool failing) {
  if (failing)
    rig.transmitter->Faults().Add(
        {kv::devicesim::RequestKind::Read, 0, 29, 1, kv::devicesim::FaultAction::ErrorCode, "B0", 0});
  i_enumDDBuiltinResponses started{};
  ASSERT_EQ(rig.model.model->AsyncExecuteTransactionStart(i_ddmaTOnline, read.transaction.Get(), &started), S_OK);
  ASSERT_EQ(started, 0);
  rig.loop.AdvanceTime(200);
}

// Only the end of the job's own transaction counts; a Stopped one (refused, timed out) has failed.
TEST(TransactionCheck, OnlyTheJobsOwnEndedTransactionCounts) {
  struct Case {
    const char* what;
    i_enumCommunicationSignal signal;
    bool other;
    bool done;
    int32_t status;
  } cases[] = {
      {"pending", i_csPending, false, false, 2},
      {"stopped marks done and failed", i_csStopped, false, true, -1},
      {"finished, another transaction", i_csFinished, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobRig rig;
    ReadTransaction read(rig, "phys_diagnosis");
    ReadTransaction other(rig, "phys_manufacturer_id");
    auto job = WaitingUpload(rig, read);
    ASSERT_EQ(rig.handler->CommunicationSignal(c.signal, (c.other ? other : read).transaction.Get()), S_OK);
    EXPECT_EQ(job->TransactionDone, c.done);
    EXPECT_EQ(job->JobStatus, c.status);
  }
}

// A failed value item fails the job with its report; a read the device failed fails the job also
// when its only item is an INDEX item, which reports nothing.
TEST(TransactionCheck, AFailedValueItemOrAFailedReadFailsTheJob) {
  struct Case {
    const char* what;
    bool failing;    // the device answers the read with an error
    bool indexItem;  // the variable's item is an INDEX item
    int32_t status;
  } cases[] = {
      {"clean", false, false, 2},
      {"failing value", true, false, -1},
      {"failed read whose item is an INDEX item", true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobRig rig;
    ReadTransaction read(rig, "phys_diagnosis");
    if (c.indexItem) {
      ASSERT_EQ(read.item->put_Index(true), S_OK);
    }
    auto job = WaitingUpload(rig, read);
    RunRead(rig, read, c.failing);
    EXPECT_TRUE(job->TransactionDone);
    EXPECT_EQ(job->JobStatus, c.status);
    EXPECT_EQ(job->JobErrors, c.status == -1);
    if (c.status == -1 && !c.indexItem) {
      EXPECT_EQ(job->ErrorText.rfind("VARIABLE: ", 0), 0u) << job->ErrorText;
      EXPECT_NE(job->ErrorText.find(" (phys_diagnosis)\r\nERROR  :"), std::string::npos) << job->ErrorText;
    }
    if (c.indexItem) {
      EXPECT_EQ(job->ErrorText, "");
    }
  }
}

TEST(TransactionCheck, ReportsInGermanAndOnlyCountsWhenContinuing) {
  kv::SetApartmentLanguage("de");
  {
    JobRig rig;
    ReadTransaction read(rig, "phys_diagnosis");
    auto job = WaitingUpload(rig, read);
    RunRead(rig, read, true);
    EXPECT_NE(job->ErrorText.find(" (phys_diagnosis)\r\nFEHLER :"), std::string::npos) << job->ErrorText;
  }
  kv::SetApartmentLanguage("en");
  JobRig rig({{"ContinueUploadAfterError", 1}});
  ReadTransaction read(rig, "phys_diagnosis");
  auto job = WaitingUpload(rig, read);
  RunRead(rig, read, true);
  EXPECT_TRUE(job->JobErrors);
  EXPECT_TRUE(job->ErrorText.empty());
}

class ChannelSetupWatch : public automationtest::AutomationTest {
protected:
  ComPtr<ICDDObject> Variable(const char* name, int32_t value, int32_t id = 7) {
    auto* variable = new CDDVariable(CDDDefinition(id, CStrPP(name), i_ddoKVariableDef));
    variable->putTypeInfo(CDDType(ddvTInt));
    ComPtr<ICDDVariable> wrapped = Own<ICDDVariable>(variable);
    EXPECT_EQ(wrapped->put_ValueAsVariant(Variant(value)), S_OK);
    return ComPtr<ICDDObject>(wrapped.Get());
  }
};

TEST_F(ChannelSetupWatch, RebuildsTheBusMasterDataOnlyForAChangedOfflineValue) {
  JobRig rig;
  rig.Bind();
  const auto rebuilds = [&] {
    return std::count(rig.business->calls.begin(), rig.business->calls.end(), "BuildBusMasterConfigurationPart");
  };
  struct Step {
    const char* name;
    i_enumDDAccessType access;
    int32_t value;
    long rebuilds;
  } steps[] = {
      {"_BRVGSD_ChannelSetup01", i_ddmaTOffline, 1, 0},  // first display: recorded only
      {"_BRVGSD_ChannelSetup01", i_ddmaTOffline, 1, 0},  // same value
      {"_BRVGSD_ChannelSetup01", i_ddmaTOffline, 2, 1},  // changed
      {"_BRVGSD_ChannelSetup01", i_ddmaTOnline, 3, 1},   // online access: not watched
      {"_BRVGSD_ChannelSetup1", i_ddmaTOffline, 5, 1},   // one character: not watched
      {"_BRVGSD_ChannelSetup1", i_ddmaTOffline, 6, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.value));
    ASSERT_EQ(rig.handler->ShowObject(s.access, Variable(s.name, s.value).Get()), S_OK);
    EXPECT_EQ(rebuilds(), s.rebuilds);
  }
  bool disconnected = false;
  ASSERT_EQ(rig.handler->Disconnect(&disconnected), S_OK);
  ASSERT_EQ(rig.handler->ShowObject(i_ddmaTOffline, Variable("_BRVGSD_ChannelSetup01", 9).Get()), S_OK);
  EXPECT_EQ(rebuilds(), 1);  // the copies went with the disconnect: recorded again
}

// Only a change of the bound context's own online state, shown online, wakes the idle handler (a
// connection that came back: what earlier actions owe the device is put back).
TEST_F(ChannelSetupWatch, OnlyTheShownOnlineStateWakesTheHandler) {
  JobRig rig;
  rig.Bind();
  rig.loop.RunPending();
  const auto idOf = [&](const char* name) {
    int32_t id = 0;
    EXPECT_EQ(rig.model.Definition(name, i_ddmaTOnline)->get_ID(&id), S_OK);
    return id;
  };
  const int32_t state = idOf("__BRV__DTMOnlineState");
  const int32_t progress = idOf("__BRV__ProgressValue");
  struct Step {
    const char* what;
    int32_t id;
    const char* name;
    i_enumDDAccessType access;
    int32_t value;
    bool wakes;
  } steps[] = {
      {"not connected", state, "__BRV__DTMOnlineState", i_ddmaTOnline, DTMOnlineStateNotConnected, false},
      {"another online item", progress, "__BRV__ProgressValue", i_ddmaTOnline, DTMOnlineStateConnected, false},
      {"the offline state", state, "__BRV__DTMOnlineState", i_ddmaTOffline, DTMOnlineStateConnected, false},
      {"connected", state, "__BRV__DTMOnlineState", i_ddmaTOnline, DTMOnlineStateConnected, true},
      {"connected again", state, "__BRV__DTMOnlineState", i_ddmaTOnline, DTMOnlineStateConnected, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_EQ(rig.handler->ShowObject(s.access, Variable(s.name, s.value, s.id).Get()), S_OK);
    EXPECT_EQ(rig.loop.ProcessPending(), s.wakes);
    rig.loop.RunPending();
  }
}

TEST(DataSetCopy, OfflineToOnlineMarksAvailabilityAsAsked) {
  for (bool available : {false, true}) {
    SCOPED_TRACE(available);
    JobRig rig;
    rig.SetValue("func1_hi_lim", i_ddmaTOffline, Variant(77.0f));
    CopyDataSet(rig.model.context.Get(), rig.business.Get(), i_ddmaTOffline, i_ddmaTOnline, available);
    EXPECT_EQ(rig.ValueOf("func1_hi_lim", i_ddmaTOnline), Variant(77.0f));
    EXPECT_EQ(rig.Available("func1_hi_lim"), available);
    bool attributes = true;
    ASSERT_EQ(rig.model.Status(i_ddmaTOnline)
                  ->GetAttributesAvailable(rig.model.Definition("func1_hi_lim").Get(), &attributes),
              S_OK);
    EXPECT_FALSE(attributes);
  }
}

TEST(DataSetCopy, AChangedValueMakesThePersistentStorageStateTransient) {
  JobRig rig;
  CopyDataSet(rig.model.context.Get(), rig.business.Get(), i_ddmaTOffline, i_ddmaTOnline, true);
  rig.business->storageState = 1;
  CopyDataSet(rig.model.context.Get(), rig.business.Get(), i_ddmaTOnline, i_ddmaTOffline, false);
  EXPECT_EQ(rig.business->storageState, 1);
  rig.SetOnlineValue("func1_hi_lim", Variant(55.0f));
  CopyDataSet(rig.model.context.Get(), rig.business.Get(), i_ddmaTOnline, i_ddmaTOffline, false);
  EXPECT_EQ(rig.business->storageState, 0);
  EXPECT_EQ(rig.ValueOf("func1_hi_lim", i_ddmaTOffline), Variant(55.0f));
}

}  // namespace
