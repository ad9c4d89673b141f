/*
 * Drives the modal message object through the ways it can answer ShowUserMessage. Without a
 * provider it returns -1; a critical message goes to the frame and returns -2; with private
 * dialogs off the provider is asked and its answer passed on; otherwise the object opens its own
 * window. There, OK or an elapsed delay gives 0 and closing gives -2. A scripted modal run stands
 * in for the user, and a virtual loop moves the time, so the delays cost no real waiting.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include "fdtcontainer/ModalForm.h"
#include "fdtcontainer/tests/ContainerRig.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::gui::test::Fakes;

// Plays both the provider of dialogs and the DD user interface behind it. Only ShowUserMessage and
// Disconnect write to calls, so a test that compares the whole list also proves that neither was
// called more often than expected.
class FakeDialogProvider final : public kv::ComObject<FakeDialogProvider, IFdtDialogProvider, IDDGUI> {
public:
  kv::ComPtr<RecordingDtm> dtm;
  bool privateDialogs = true;
  i_enumDDBuiltinResponses answer = i_BI_SUCCESS;
  std::vector<std::string> calls;

  HRESULT Initialize(IFdtModelProvider*) override { return S_OK; }
  // Detach hands the caller its own reference, as a COM out parameter requires; the caller
  // releases it.
  HRESULT get_ModelProvider(IFdtModelProvider** m) override {
    *m = kv::ComPtr<IFdtModelProvider>(dtm).Detach();
    return S_OK;
  }
  // A VARIANT_BOOL is true as -1, not 1.
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* e) override {
    *e = privateDialogs ? -1 : 0;
    return S_OK;
  }
  HRESULT Initialize(IDDContext*) override { return S_OK; }
  // Answers false where Disconnect answers true, so a test can tell which of the two a result came
  // from.
  HRESULT QueryDisconnect(bool* r) override {
    *r = false;
    return S_OK;
  }
  HRESULT Disconnect(bool* r) override {
    calls.push_back("Disconnect");
    *r = true;
    return S_OK;
  }
  HRESULT ShowObject(i_enumDDAccessType, ICDDObject*) override { return S_OK; }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt, ICDDVariable*,
                          const std::string&, int32_t delay, i_enumDDBuiltinResponses* r) override {
    calls.push_back("ShowUserMessage(" + std::to_string(icon) + "," + title + "," + prompt + "," +
                    std::to_string(delay) + ")");
    *r = answer;
    return S_OK;
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal, ICDDTransactionDef*) override { return S_OK; }
  HRESULT NotifyConnectionStatusChange(bool) override { return S_OK; }
  HRESULT put_LanguageIdentifier(const std::string&) override { return S_OK; }
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override { return S_OK; }
  HRESULT put_LockUpdate(bool) override { return S_OK; }
  HRESULT get_LockUpdate(bool* v) override {
    *v = false;
    return S_OK;
  }
  HRESULT RefreshView(bool* r) override {
    *r = false;
    return S_OK;
  }
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return S_OK; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return S_OK; }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT OnLockDataSet(const std::string&) override { return S_OK; }
  HRESULT OnUnlockDataSet(const std::string&) override { return S_OK; }
};

// Adds the message object, wired to the fake provider, to the container rig. The provider shares
// the rig's dtm, which is how a test can find the frame's calls through rig.dtm.
struct ModalRig : ContainerRig {
  ModalRig() {
    EXPECT_EQ(kv::CreateInstance(kProgIdModalMessage, &message), S_OK);
    provider = kv::MakeCom<FakeDialogProvider>();
    provider->dtm = dtm;
    auto modal = kv::QueryAs<IFdtModalMessage>(message.Get());
    EXPECT_EQ(modal->put_DTMTitle("Transmitter"), S_OK);
    EXPECT_EQ(modal->putref_FdtDialogProvider(provider.Get()), S_OK);
  }
  // Members go in reverse order of declaration, so without this line the rig would let go of the
  // provider before the message object that uses it.
  ~ModalRig() { message = nullptr; }
  int32_t Show(i_enumDDMessageIcons icon, int32_t delay, const std::string& prompt = "Check the valve") {
    // Starts from a value the tests do not set as an answer, so the result is defined even if the
    // call writes nothing.
    i_enumDDBuiltinResponses result = i_BI_CONTINUE;
    EXPECT_EQ(kv::QueryAs<IDDGUI>(message.Get())->ShowUserMessage(icon, "Note", prompt, nullptr, "", delay, &result),
              S_OK);
    return result;
  }
  kv::ComPtr<IUnknown> message;
  kv::ComPtr<FakeDialogProvider> provider;
};

TEST(ModalMessage, WithoutProviderNothingIsShown) {
  ModalRig rig;
  ASSERT_EQ(kv::QueryAs<IFdtModalMessage>(rig.message.Get())->putref_FdtDialogProvider(nullptr), S_OK);
  EXPECT_EQ(rig.Show(i_ddmIInformation, 0), -1);
  EXPECT_EQ(Fakes().ui.modalRuns, 0);
}

// The private dialog setting must make no difference here: a critical message skips both the
// window and the provider. The frame gets the DTM's name and the prompt, not the title.
TEST(ModalMessage, CriticalGoesToTheFrame) {
  for (bool privateDialogs : {true, false}) {
    ModalRig rig;
    rig.provider->privateDialogs = privateDialogs;
    EXPECT_EQ(rig.Show(i_ddmICritical, -1, "Broken"), -2);
    EXPECT_EQ(rig.dtm->frame->calls, (std::vector<std::string>{"OnErrorMessage(DTM1,Broken)"}));
    EXPECT_EQ(Fakes().ui.modalRuns, 0);
  }
}

TEST(ModalMessage, PrivateDialogsOffAsksTheProvider) {
  ModalRig rig;
  rig.provider->privateDialogs = false;
  rig.provider->answer = i_BI_SUCCESS;
  EXPECT_EQ(rig.Show(i_ddmIExclamation, 5), 0);
  EXPECT_EQ(rig.provider->calls, (std::vector<std::string>{"ShowUserMessage(48,Note,Check the valve,5)"}));
  rig.provider->answer = i_BI_ABORT;
  EXPECT_EQ(rig.Show(i_ddmIExclamation, 5), -2);
}

// Each action returns 0 from the modal run, yet the expected results differ, so the answer comes
// from how the window was ended and not from the run's return value.
TEST(ModalMessage, WindowAnswers) {
  struct Case {
    const char* name;
    int32_t delay;
    std::function<int32_t(QDialog&, ModalRig&)> act;
    int32_t result;
  } cases[] = {
      {"OK button", -1,
       [](QDialog& d, ModalRig& rig) {
         QPushButton* ok = nullptr;
         for (QPushButton* b : d.findChildren<QPushButton*>())
           if (b->text() == "OK") ok = b;
         EXPECT_NE(ok, nullptr);
         if (ok) ok->click();
         rig.loop.RunPending();
         return 0;
       },
       0},
      {"own close button", -1, [](QDialog&, ModalRig&) { return 0; }, -2},
      {"delay 0 closes after over 2 s", 0,
       [](QDialog&, ModalRig& rig) {
         rig.loop.AdvanceTime(2000);
         // Made while the window is still open: a critical message has to reach the frame from
         // inside another message's modal run.
         EXPECT_EQ(rig.Show(i_ddmICritical, 0), -2);  // nested calls still arrive
         rig.loop.AdvanceTime(1100);
         return 0;
       },
       0},
      {"delay -1 waits", -1,
       [](QDialog& d, ModalRig& rig) {
         // A minute passes without ending the message. Had a timer closed it as OK, the result
         // would be 0 instead of -2.
         rig.loop.AdvanceTime(60000);
         EXPECT_TRUE(d.findChild<QWidget*>() != nullptr);
         return 0;
       },
       -2},
  };
  for (const Case& c : cases) {
    ModalRig rig;
    std::string caption;
    Fakes().ui.AnswerModal([&](QDialog& d) {
      caption = d.windowTitle().toStdString();
      return c.act(d, rig);
    });
    EXPECT_EQ(rig.Show(i_ddmIInformation, c.delay), c.result) << c.name;
    EXPECT_EQ(caption, "Transmitter - Note") << c.name;
    // Fails if no window was opened, in which case the action's own checks would never have run.
    EXPECT_TRUE(Fakes().ui.ScriptUsed()) << c.name;
  }
}

// Uses the form directly to read its button caption. With a delay of 4 s each second adds a
// quarter: 25.0% after the first tick, 100.0% after the fourth. The fifth tick runs past the end,
// so only four captions are required. No timer may remain in the loop afterwards.
TEST(ModalMessage, CountdownOnTheOkButton) {
  ModalRig rig;
  ModalForm form("Transmitter - Note", false);
  std::vector<std::string> captions;
  Fakes().ui.AnswerModal([&](QDialog&) {
    for (int i = 0; i < 5; ++i) {
      rig.loop.AdvanceTime(1000);
      captions.push_back(form.OkCaption());
    }
    return 0;
  });
  form.CreateMsgBox(i_ddmIInformation, "Note", "Wait", "", 4, nullptr);
  EXPECT_EQ(form.MsgBoxResult(), 0);
  EXPECT_TRUE(form.Unloaded());
  ASSERT_GE(captions.size(), 4u);
  EXPECT_EQ(captions[0], "25.0%");
  EXPECT_EQ(captions[3], "100.0%");
  EXPECT_EQ(rig.loop.TimerCount(), 0u);
}

// Disconnect arrives while the window is open. It must end that window with -2, pass the call on
// to the provider and then drop the provider, so the next message returns -1.
TEST(ModalMessage, DisconnectClosesOpenWindows) {
  ModalRig rig;
  bool disconnected = false;
  Fakes().ui.AnswerModal([&](QDialog&) {
    EXPECT_EQ(kv::QueryAs<IDDGUI>(rig.message.Get())->Disconnect(&disconnected), S_OK);
    return 0;
  });
  EXPECT_EQ(rig.Show(i_ddmIInformation, -1), -2);
  EXPECT_TRUE(disconnected);
  EXPECT_EQ(rig.provider->calls, (std::vector<std::string>{"Disconnect"}));
  // The provider is gone: nothing more is shown.
  EXPECT_EQ(rig.Show(i_ddmIInformation, -1), -1);
}

TEST(ModalMessage, OtherMembers) {
  ModalRig rig;
  auto gui = kv::QueryAs<IDDGUI>(rig.message.Get());
  // The fake provider would answer S_OK, so E_NOTIMPL shows that the object refuses this call
  // itself and does not pass it on.
  EXPECT_EQ(gui->ShowObject(i_ddmaTOnline, nullptr), E_NOTIMPL);
  // Set to the opposite of the expected answer, so the check fails if the call leaves the flag
  // unwritten.
  bool refreshed = true;
  EXPECT_EQ(gui->RefreshView(&refreshed), S_OK);
  EXPECT_FALSE(refreshed);
  bool query = true;
  EXPECT_EQ(gui->QueryDisconnect(&query), S_OK);
  EXPECT_FALSE(query);  // the provider's answer
  auto ctrl = kv::QueryAs<IGUICtrl>(rig.message.Get());
  std::string title;
  EXPECT_EQ(ctrl->get_Title(&title), S_OK);
  EXPECT_EQ(title, "Transmitter");
  EXPECT_EQ(ctrl->SetStartMenu(i_ddmaTOnline, "m"), E_NOTIMPL);
  auto modal = kv::QueryAs<IFdtModalMessage>(rig.message.Get());
  VARIANT_BOOL topmost = 0;
  EXPECT_EQ(modal->put_TopmostWindow(-1), S_OK);
  EXPECT_EQ(modal->get_TopmostWindow(&topmost), S_OK);
  EXPECT_EQ(topmost, -1);
}

}  // namespace
}  // namespace kv::fdtcontainer::test
