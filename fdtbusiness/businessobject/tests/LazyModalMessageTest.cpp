// The stand-in for the container's modal message provider: it answers as the provider until a
// message has to be shown, then creates the provider, hands it the kept state in the start-up's
// order and forwards; a provider that cannot be created fails the message. The business object
// installs it only for a registered provider, and a DTM's start-up in a fresh process leaves the
// container library and Qt's widgets unloaded while its messages still reach the frame.

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "fdtbusiness/businessobject/FdtDialogProvider.h"
#include "fdtbusiness/businessobject/LazyModalMessage.h"
#include "fdtbusiness/businessobject/tests/BusinessRig.h"
#include "fdtbusiness/businessobject/tests/InformationOverride.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fdt/FdtInterfaces.h"

namespace botest {
namespace {

using contexttest::RecordingGUISink;
using kv::ComPtr;

constexpr const char* kProviderProgId = "KvFdtContainer.clsModalMessage";
constexpr const char* kFakeProviderClass = "{5C1A9E37-2B64-4F0D-8E13-7A9D2C6B4F81}";

// A modal message provider of the test's: its IFdtModalMessage calls and (through a recording
// sink) its IDDGUI calls go to one journal; `refuse` names a member that answers E_FAIL.
class RecordingModalMessage final : public kv::ComObject<RecordingModalMessage, IFdtModalMessage> {
public:
  ComPtr<RecordingGUISink> gui{new RecordingGUISink()};
  std::string title;
  ComPtr<IFdtDialogProvider> provider;
  VARIANT_BOOL topmost = 0;
  std::string refuse;

  std::vector<std::string>& Journal() { return gui->calls; }
  HRESULT get_DTMTitle(std::string* t) override {
    *t = title;
    return S_OK;
  }
  HRESULT put_DTMTitle(const std::string& t) override {
    title = t;
    return Record("put_DTMTitle(" + t + ")");
  }
  HRESULT get_FdtDialogProvider(IFdtDialogProvider** p) override {
    *p = ComPtr<IFdtDialogProvider>(provider).Detach();
    return S_OK;
  }
  HRESULT putref_FdtDialogProvider(IFdtDialogProvider* p) override {
    provider = p;
    return Record(p ? "putref_FdtDialogProvider" : "putref_FdtDialogProvider(null)");
  }
  HRESULT get_TopmostWindow(VARIANT_BOOL* v) override {
    *v = topmost;
    return S_OK;
  }
  HRESULT put_TopmostWindow(VARIANT_BOOL v) override {
    topmost = v;
    return Record("put_TopmostWindow(" + std::to_string(v) + ")");
  }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDDGUI::kIid) return gui->QueryInterface(iid, ppv);
    return S_FALSE;
  }

private:
  HRESULT Record(const std::string& call) {
    Journal().push_back(call);
    return call.starts_with(refuse) && !refuse.empty() ? E_FAIL : S_OK;
  }
};

// The provider's ProgID gives `provider` (counting the creations; null: the creation fails).
struct ScopedProvider {
  ComPtr<RecordingModalMessage> provider = kv::MakeCom<RecordingModalMessage>();
  int made = 0;
  contexttest::ScopedClass scoped{kProviderProgId, kFakeProviderClass, [this] {
                                    ++made;
                                    return ComPtr<IUnknown>(provider ? provider->GetUnknown() : nullptr);
                                  }};
};

ComPtr<IUnknown> NewStandIn(IDDTracer* tracer = nullptr) {
  ComPtr<IUnknown> standIn;
  EXPECT_EQ(kv::fdtbusiness::MakeLazyModalMessage(kProviderProgId, tracer, IUnknown::kIid,
                                                  standIn.ReleaseAndGetVoidAddressOf()),
            S_OK);
  return standIn;
}

i_enumDDBuiltinResponses ShowThrough(IUnknown* control, HRESULT expected = S_OK,
                                     const std::string& prompt = "Check it") {
  i_enumDDBuiltinResponses result = i_BI_CONTINUE;
  EXPECT_EQ(kv::QueryAs<IDDGUI>(control)->ShowUserMessage(i_ddmIExclamation, "Note", prompt, nullptr, "", 3, &result),
            expected);
  return result;
}

std::string Shown(const std::string& prompt) { return "ShowUserMessage(48,Note," + prompt + ",<none>,,3)"; }

using LazyModalMessage = BusinessRig;

TEST_F(LazyModalMessage, AnswersAsTheProviderUntilAMessageThenHandsItTheStateInOrderAndForwards) {
  ScopedProvider scoped;
  ComPtr<IFdtDialogProvider> dialogs;
  ASSERT_EQ(
      kv::fdtbusiness::MakeFdtDialogProvider(nullptr, IFdtDialogProvider::kIid, dialogs.ReleaseAndGetVoidAddressOf()),
      S_OK);
  ComPtr<IUnknown> standIn = NewStandIn();
  auto modal = kv::QueryAs<IFdtModalMessage>(standIn.Get());
  auto gui = kv::QueryAs<IDDGUI>(standIn.Get());
  ASSERT_TRUE(modal && gui);
  EXPECT_EQ(modal->putref_FdtDialogProvider(dialogs.Get()), S_OK);
  EXPECT_EQ(modal->put_DTMTitle("PT 1"), S_OK);
  EXPECT_EQ(modal->put_TopmostWindow(1), S_OK);
  EXPECT_EQ(gui->put_LanguageIdentifier("fr"), S_OK);
  EXPECT_EQ(gui->Initialize(nullptr), S_OK);
  EXPECT_EQ(gui->put_LanguageIdentifier("de"), S_OK);

  // The provider's answers, without the provider.
  std::string title;
  EXPECT_EQ(modal->get_DTMTitle(&title), S_OK);
  EXPECT_EQ(title, "PT 1");
  ComPtr<IFdtDialogProvider> kept;
  EXPECT_EQ(modal->get_FdtDialogProvider(kept.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(kept.Get(), dialogs.Get());
  VARIANT_BOOL topmost = 0;
  EXPECT_EQ(modal->get_TopmostWindow(&topmost), S_OK);
  EXPECT_EQ(topmost, -1);
  EXPECT_EQ(modal->get_TopmostWindow(nullptr), E_POINTER);
  EXPECT_EQ(gui->ShowObject(i_ddmaTOffline, nullptr), E_NOTIMPL);
  bool answer = false;
  EXPECT_EQ(gui->QueryDisconnect(&answer), S_OK);
  EXPECT_TRUE(answer);
  EXPECT_EQ(gui->ShowUserMessage(i_ddmIExclamation, "Note", "x", nullptr, "", 0, nullptr), E_POINTER);
  EXPECT_EQ(scoped.made, 0);

  // The first message: the provider, its state in the start-up's order, the kept calls as last
  // received, then the message and the provider's answer.
  scoped.provider->gui->messageAnswer = i_BI_ABORT;
  EXPECT_EQ(ShowThrough(standIn.Get()), i_BI_ABORT);
  EXPECT_EQ(scoped.made, 1);
  EXPECT_EQ(scoped.provider->Journal(),
            (std::vector<std::string>{"putref_FdtDialogProvider", "put_DTMTitle(PT 1)", "put_TopmostWindow(-1)",
                                      "Initialize", "LanguageIdentifier(de)", Shown("Check it")}));
  EXPECT_EQ(scoped.provider->provider.Get(), dialogs.Get());

  // From now on every call is the provider's.
  scoped.provider->Journal().clear();
  scoped.provider->gui->queryDisconnectAnswer = false;
  EXPECT_EQ(ShowThrough(standIn.Get(), S_OK, "Again"), i_BI_ABORT);
  EXPECT_EQ(modal->put_DTMTitle("PT 2"), S_OK);
  EXPECT_EQ(gui->put_LanguageIdentifier("en"), S_OK);
  EXPECT_EQ(gui->QueryDisconnect(&answer), S_OK);
  EXPECT_FALSE(answer);
  EXPECT_EQ(gui->Disconnect(&answer), S_OK);
  EXPECT_TRUE(answer);
  EXPECT_EQ(scoped.provider->Journal(),
            (std::vector<std::string>{Shown("Again"), "put_DTMTitle(PT 2)", "LanguageIdentifier(en)", "QueryDisconnect",
                                      "Disconnect"}));
  EXPECT_EQ(modal->get_DTMTitle(&title), S_OK);
  EXPECT_EQ(title, "PT 2");
  EXPECT_EQ(scoped.made, 1);
}

// Before a message QueryDisconnect and Disconnect answer as the provider: they go to the dialog
// provider when it is an IDDGUI, and Disconnect drops it; the provider is never created.
TEST_F(LazyModalMessage, DisconnectBeforeAMessageAnswersAsTheProviderAndCreatesNothing) {
  ScopedProvider scoped;
  ComPtr<IFdtDialogProvider> dialogs;
  ASSERT_EQ(
      kv::fdtbusiness::MakeFdtDialogProvider(nullptr, IFdtDialogProvider::kIid, dialogs.ReleaseAndGetVoidAddressOf()),
      S_OK);
  const struct {
    IFdtDialogProvider* dialogs;
    bool disconnectAnswer;  // the dialog provider's (true), else the provider's own false
  } cases[] = {{nullptr, false}, {dialogs.Get(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialogs ? "with a dialog provider" : "without one");
    ComPtr<IUnknown> standIn = NewStandIn();
    auto modal = kv::QueryAs<IFdtModalMessage>(standIn.Get());
    auto gui = kv::QueryAs<IDDGUI>(standIn.Get());
    ASSERT_EQ(modal->putref_FdtDialogProvider(c.dialogs), S_OK);
    bool answer = false;
    EXPECT_EQ(gui->QueryDisconnect(&answer), S_OK);
    EXPECT_TRUE(answer);
    answer = !c.disconnectAnswer;
    EXPECT_EQ(gui->Disconnect(&answer), S_OK);
    EXPECT_EQ(answer, c.disconnectAnswer);
    EXPECT_EQ(gui->Disconnect(nullptr), E_POINTER);
    ComPtr<IFdtDialogProvider> kept;
    EXPECT_EQ(modal->get_FdtDialogProvider(kept.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_FALSE(kept);
  }
  EXPECT_EQ(scoped.made, 0);
}

// A provider that cannot be had when the first message comes (its library gone after the
// registration, no such object, one that refuses its state) fails the message with i_BI_ERROR,
// traced; the next message tries again.
TEST_F(LazyModalMessage, AProviderThatCannotBeHadFailsTheMessageAndIsTriedAgain) {
  const char* const missingClass = "{9E2B4C71-6A3D-4F58-B0C2-1D7E8F9A3B64}";
  enum class Fault { LibraryGone, NoObject, RefusesTitle };
  for (const Fault fault : {Fault::LibraryGone, Fault::NoObject, Fault::RefusesTitle}) {
    SCOPED_TRACE(static_cast<int>(fault));
    auto tracer = kv::MakeCom<RecordingTracer>();
    ComPtr<IUnknown> standIn = NewStandIn(tracer.Get());
    ASSERT_EQ(kv::QueryAs<IFdtModalMessage>(standIn.Get())->put_DTMTitle("PT 1"), S_OK);
    {
      std::unique_ptr<ScopedProvider> scoped;
      if (fault == Fault::LibraryGone) {
        registry.SetValue(HKEY_CLASSES_ROOT, std::string(kProviderProgId) + "\\CLSID", "",
                          kv::RegValue::Sz(missingClass));
        registry.SetValue(HKEY_CLASSES_ROOT, std::string("CLSID\\") + missingClass + "\\InprocServer32", "",
                          kv::RegValue::Sz("/nonexistent/libKvFdtContainer.so"));
      } else {
        scoped = std::make_unique<ScopedProvider>();
        if (fault == Fault::NoObject) scoped->provider = nullptr;
        if (fault == Fault::RefusesTitle) scoped->provider->refuse = "put_DTMTitle";
      }
      kv::ClearErrorInfo();
      const HRESULT expected = fault == Fault::LibraryGone ? CO_E_DLLNOTFOUND
                               : fault == Fault::NoObject  ? E_NOINTERFACE
                                                           : E_FAIL;
      EXPECT_EQ(ShowThrough(standIn.Get(), expected), i_BI_ERROR);
      const auto error = kv::PeekErrorInfo();
      ASSERT_TRUE(error);
      EXPECT_NE(error->description.find(kProviderProgId), std::string::npos) << error->description;
      ASSERT_FALSE(tracer->lines.empty());
      EXPECT_NE(tracer->lines.back().find("the message is not shown"), std::string::npos) << tracer->lines.back();
      if (fault == Fault::LibraryGone) {  // with the cause
        EXPECT_NE(tracer->lines.back().find("/nonexistent/libKvFdtContainer.so"), std::string::npos);
      }
      if (scoped && scoped->provider) {
        // Refused on the way: nothing more was handed to it, nor the message.
        EXPECT_EQ(scoped->provider->Journal(),
                  (std::vector<std::string>{"putref_FdtDialogProvider(null)", "put_DTMTitle(PT 1)"}));
      }
    }
    ScopedProvider fixed;
    EXPECT_EQ(ShowThrough(standIn.Get()), i_BI_SUCCESS);
    EXPECT_EQ(fixed.made, 1);
    EXPECT_EQ(fixed.provider->Journal().back(), Shown("Check it"));
  }
}

// The start-up installs the stand-in as the engine's message control only for a registered
// provider, and creates nothing: the first message creates the provider with the DTM's dialog
// provider, its title and the topmost window, and the control alone answers it. Without the
// provider the engine keeps its own message display (its user interfaces get the message).
TEST_F(LazyModalMessage, TheStartUpInstallsTheStandInOnlyForARegisteredProvider) {
  for (const bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    ScopedProvider scoped;
    if (!registered) {
      ASSERT_EQ(registry.DeleteKey(HKEY_CLASSES_ROOT, kProviderProgId), ERROR_SUCCESS);
    }
    auto bo = NewBusinessObject();
    ComPtr<IDDContext> context = bo->ComponentModel();
    ASSERT_TRUE(context);
    EXPECT_EQ(scoped.made, 0);
    ComPtr<IDDGUI> broadcaster;
    ASSERT_EQ(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()), S_OK);
    auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
    auto sink = kv::MakeCom<RecordingGUISink>();
    int32_t advised = 0;
    ASSERT_EQ(manage->AdviseDirect(sink.Get(), &advised), S_OK);
    scoped.provider->gui->messageAnswer = i_BI_CONTINUE;
    EXPECT_EQ(ShowThrough(broadcaster.Get()), registered ? i_BI_CONTINUE : i_BI_SUCCESS);
    EXPECT_EQ(sink->calls, registered ? std::vector<std::string>{} : std::vector<std::string>{Shown("Check it")});
    EXPECT_EQ(scoped.made, registered ? 1 : 0);
    if (registered) {
      EXPECT_EQ(scoped.provider->Journal(),
                (std::vector<std::string>{"putref_FdtDialogProvider", std::string("put_DTMTitle(") + kDevice + ")",
                                          "put_TopmostWindow(-1)", Shown("Check it")}));
      // The DTM's own dialog provider, serving the business object.
      ComPtr<IFdtModelProvider> model;
      ASSERT_TRUE(scoped.provider->provider);
      EXPECT_EQ(scoped.provider->provider->get_ModelProvider(model.ReleaseAndGetAddressOf()), S_OK);
      EXPECT_TRUE(model);
      EXPECT_TRUE(kv::QueryAs<IDDGUI>(scoped.provider->provider.Get()));
    }
    EXPECT_EQ(manage->UnAdviseDirect(advised), S_OK);
  }
}

// True when a library whose path holds `name` is mapped into this process.
bool LibraryMapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

struct FreshProcessDtm : kv::realdtm::testing::RealDtmTest {
  // Runs in a process of its own and ends it: exit code 0 with "fresh process: passed" on stderr,
  // else 1 with the faults found.
  [[noreturn]] void StartAndShowMessages() {
    std::vector<std::string> faults;
    auto expect = [&](bool ok, const std::string& fault) {
      if (!ok) faults.push_back(fault);
    };
    const char* const guiLibraries[] = {"libKvFdtContainer", "libQt6Widgets", "libQt6Gui"};
    for (const char* library : guiLibraries)
      expect(!LibraryMapped(library), std::string(library) + " mapped at the start");
    auto settings = Settings();
    settings.language = 1031;
    kv::frame::FrameProject project(loop, transmitter, settings);
    const auto started = project.CreateNew();
    expect(bool(started), "start-up failed: " + started.message);
    for (const char* library : guiLibraries)
      expect(!LibraryMapped(library), std::string(library) + " loaded by the DTM's start-up");

    ComPtr<IDDContext> context = ContextOf(project);
    ComPtr<IDDGUI> broadcaster;
    if (context) (void)context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf());
    expect(bool(broadcaster), "no user-interface broadcaster");
    if (broadcaster) {
      // A critical message goes to the frame's OnErrorMessage.
      std::size_t before = project.Log().Size();
      i_enumDDBuiltinResponses result = i_BI_SUCCESS;
      expect(broadcaster->ShowUserMessage(i_ddmICritical, "Evaluation Error", "Device says no", nullptr, "", -1,
                                          &result) == S_OK,
             "critical message failed");
      expect(result == i_BI_ABORT, "critical message answered " + std::to_string(result));
      const auto error = project.Log().Find("OnErrorMessage", before);
      expect(error && project.Log().Entries()[*error].arguments.at(1) == "Device says no",
             "no OnErrorMessage: " + project.Log().Text(before));
      expect(LibraryMapped("libKvFdtContainer"), "the message did not load the container library");

      // Private dialogs off: the frame's user dialog, in the DTM's language.
      VARIANT_BOOL accepted = VARIANT_FALSE;
      expect(project.Dtm()->PrivateDialogEnabled(VARIANT_FALSE, &accepted) == S_OK && accepted,
             "private dialogs not switched off");
      before = project.Log().Size();
      result = i_BI_ERROR;
      expect(broadcaster->ShowUserMessage(i_ddmIInformation, "Note", "Pressure high|de|Druck hoch", nullptr, "", -1,
                                          &result) == S_OK,
             "message failed");
      expect(result != i_BI_ERROR, "message answered i_BI_ERROR");
      const auto dialog = project.Log().Find("UserDialog", before);
      const std::string shown = dialog ? project.Log().Entries()[*dialog].arguments.at(1) : std::string();
      expect(shown.find("Druck hoch") != std::string::npos && shown.find("Pressure high") == std::string::npos,
             "no user dialog in German: " + project.Log().Text(before));
    }
    Finish(faults);
  }

  // The device package the frame's information request loaded stays loaded until the DTM's model
  // has loaded it, so it is loaded once; nothing holds it after the DTM is gone.
  [[noreturn]] void LoadPackageOnce() {
    std::vector<std::string> faults;
    auto expect = [&](bool ok, const std::string& fault) {
      if (!ok) faults.push_back(fault);
    };
    constexpr const char* kPackage = "libKvDevicePackage";
    expect(!LibraryMapped(kPackage), "the package is mapped at the start");
    {
      kv::frame::FrameProject project(loop, transmitter, Settings());
      kv::frame::StepResult step = project.Create(project.Settings().dtm);
      if (step) step = project.Environment();
      if (step) step = project.GetInformation();
      expect(bool(step), "information request failed: " + step.message);
      expect(LibraryMapped(kPackage), "the information request left the package unloaded");
      if (step) step = project.InitNew();
      expect(bool(step), "start-up failed: " + step.message);
      expect(LibraryMapped(kPackage), "the package is not mapped after the start-up");
      (void)project.Teardown();
    }
    CoFreeUnusedLibraries();
    expect(!LibraryMapped(kPackage), "the package is still mapped after the DTM is gone");
    Finish(faults);
  }

  [[noreturn]] static void Finish(const std::vector<std::string>& faults) {
    for (const std::string& fault : faults) std::cerr << "fault: " << fault << "\n";
    if (faults.empty()) std::cerr << "fresh process: passed\n";
    std::cerr.flush();
    std::_Exit(faults.empty() ? 0 : 1);
  }
};

// In a fresh process (the test program run again for this test alone, so that nothing an earlier
// test loaded is mapped): the DTM's start-up leaves the container library and Qt's widgets
// unloaded, and its messages still reach the frame as before.
TEST_F(FreshProcessDtm, StartsWithoutTheContainerLibraryAndStillShowsMessages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartAndShowMessages(), ::testing::ExitedWithCode(0), "fresh process: passed");
}

TEST_F(FreshProcessDtm, LoadsTheDevicePackageOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadPackageOnce(), ::testing::ExitedWithCode(0), "fresh process: passed");
}

}  // namespace
}  // namespace botest
