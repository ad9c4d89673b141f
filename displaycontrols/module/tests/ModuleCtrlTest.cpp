// The module control with recording hosted modules: binding order, layout widths and dimensions,
// language, connection state and locking passed on, the call-backs, disconnection; a PNG.

#include <gtest/gtest.h>

#include <QWidget>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/module/CModuleCtrl.h"
#include "displaycontrols/testsupport/HostedModuleFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"

namespace {

using namespace kv::display;
using kv::display::test::FakeGuiModel;
using kv::display::test::HostedModules;
using kv::display::test::RecordingDisplayDlg;
using Calls = std::vector<std::string>;

// An owner that also takes navigation requests.
class NavigatingOwner final : public kv::ComObject<NavigatingOwner, IBaseDisplayDlg, ISTDGUIModuleNavigateCB> {
public:
  // Layout requests and navigation targets are recorded apart, so a test can check either alone.
  std::vector<std::string> calls;
  std::vector<std::string> paths;
  HRESULT SetValidity(const std::string&, const Variant&) override { return S_OK; }
  HRESULT UpdateMenuItems(const Variant&) override { return S_OK; }
  HRESULT SetHandling(const std::string&, const Variant&) override { return S_OK; }
  HRESULT LayoutDisplay() override {
    calls.push_back("LayoutDisplay");
    return S_OK;
  }
  HRESULT RestoreFocus(QWidget*) override { return S_OK; }
  HRESULT SetMenuItemsExt(const Variant&) override { return S_OK; }
  HRESULT SetType(int32_t, int32_t) override { return S_OK; }
  HRESULT ReleaseNavigate() override { return S_OK; }
  HRESULT NavigateToPath(const std::string& path) override {
    paths.push_back(path);
    return S_OK;
  }
};

// Binds controls to fake hosted modules that write their calls to one shared log. That state is
// reached through HostedModules() and outlives a single test, so it is reset both before and after
// each one. The model answers "de", which differs from the control's fallback "en", so a language
// taken from the model can be told from the fallback.
class ModuleCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    HostedModules().Reset();
    model = kv::MakeCom<FakeGuiModel>();
    model->languageResult = S_OK;
    model->language = "de";
    owner = kv::MakeCom<RecordingDisplayDlg>();
  }
  void TearDown() override {
    HostedModules().Reset();
    // Widgets whose deletion was put off go now, so that none is left for the next test.
    kv::gui::FlushDeferredDeletes();
  }
  Calls Log() const { return HostedModules().log->Calls(); }
  // As the display dialog configures and binds a module field.
  kv::ComPtr<CModuleCtrl> Bind(const std::string& progId, HRESULT expected = S_OK, IUnknown* presentation = nullptr) {
    auto ctrl = kv::MakeCom<CModuleCtrl>();
    EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
    EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, 0, CONTROL_MODULE), S_OK);
    // Connection state and function ID must come before SetVariableInfo, which hands the stored
    // values to the module; a later function ID would leave 0 in the Initialize call.
    EXPECT_EQ(ctrl->OnConnectionStatusChange("PROFIBUS", 0), S_OK);
    EXPECT_EQ(ctrl->SetFunctionID(20000), S_OK);
    EXPECT_EQ(ctrl->SetVariableInfo("MOD1", progId, "|init|", 0, "", "", presentation ? presentation : model.Get(),
                                    nullptr, nullptr, 1),
              expected);
    return ctrl;
  }
  // The array goes in as well as out, because a control without a layout face raises the given
  // width and height instead of overwriting them.
  static std::array<int32_t, 4> Dimension(CModuleCtrl& ctrl, std::array<int32_t, 4> in = {0, 0, 0, 0}) {
    EXPECT_TRUE(SUCCEEDED(ctrl.GetDimension(&in[0], &in[1], &in[2], &in[3])));
    return in;
  }

  // Declared first and so destroyed last, after the model and the owner have been released.
  kv::gui::test::InProcessClasses classes{kv::display::test::HostedModuleClasses()};
  kv::ComPtr<FakeGuiModel> model;
  kv::ComPtr<RecordingDisplayDlg> owner;
};

// The log fixes the order: call-backs first, then connection state and language, and Initialize
// last. Its closing null is the SDK manager, which Bind leaves out; the geometry is the default
// size of 100 x 20.
TEST_F(ModuleCtrlTest, BindingHostsTheModuleAndInitialisesIt) {
  auto ctrl = Bind(kv::display::test::kLayoutModuleProgId);
  EXPECT_EQ(Log(), (Calls{"Module.SetLayoutCallback", "Module.SetNavigateCallback",
                          "Module.OnConnectionStatusChange(PROFIBUS,0)", "Module.OnLanguageIDChange(de)",
                          "Module.Initialize(MOD1,20000,|init|,null)"}));
  ASSERT_NE(ctrl->HostWindow(), nullptr);
  EXPECT_EQ(ctrl->HostWindow()->parentWidget(), ctrl->Widget());
  EXPECT_EQ(ctrl->HostWindow()->geometry(), QRect(0, 0, 100, 20));
  EXPECT_TRUE(ctrl->HostWindow()->isVisibleTo(ctrl->Widget()));
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

// Each case answers S_FALSE, but they differ in what remains: an unknown or empty ProgID leaves no
// host window, while a control without the module interface stays hosted with Module() null.
TEST_F(ModuleCtrlTest, WhatEndsTheBinding) {
  struct Case {
    const char* name;
    const char* progId;
    bool hosted;
  };
  const Case cases[] = {
      {"an unregistered ProgID creates nothing", "KvDisplayTest.Unknown", false},
      {"an empty reference", "", false},
      {"a control that is no SDK module", kv::display::test::kNoModuleProgId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before binding, so the check for an empty log covers the binding itself as well as
    // the later calls.
    HostedModules().log->Clear();
    auto ctrl = Bind(c.progId, S_FALSE);
    EXPECT_EQ(ctrl->HostWindow() != nullptr, c.hosted);
    EXPECT_EQ(ctrl->Module(), nullptr);
    // Nothing is passed on, and the size stays the stored one.
    EXPECT_EQ(ctrl->LockGUI(), S_OK);
    EXPECT_EQ(ctrl->UnlockGUI(), S_OK);
    EXPECT_EQ(ctrl->Disconnect(), S_OK);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{0, 100, 0, 20}));
  }
  // A failing language query ends the binding before the host window is made.
  model->languageResult = E_FAIL;
  auto ctrl = Bind(kv::display::test::kLayoutModuleProgId, S_FALSE);
  EXPECT_EQ(ctrl->HostWindow(), nullptr);
  // English was stored before the model was asked, so it remains after the failed query.
  EXPECT_EQ(ctrl->Language(), "en");
}

TEST_F(ModuleCtrlTest, LayoutWidthsAndDimensions) {
  // SetLayout widths: 26 more without a unit column, 31 more with one.
  struct Widths {
    int32_t label, value, unit, hostWidth;
  };
  // The last case shows that a negative unit is left out and not subtracted: 0 + 0 + 26 = 26.
  const Widths widths[] = {{100, 50, 0, 176}, {100, 50, 20, 201}, {0, 0, -5, 26}};
  for (const Widths& w : widths) EXPECT_EQ(ModuleHostWidth(w.label, w.value, w.unit), w.hostWidth);

  // Without a layout face: at least the stored size, zero label and unit.
  auto plain = Bind(kv::display::test::kPlainModuleProgId);
  EXPECT_EQ(Dimension(*plain), (std::array<int32_t, 4>{0, 100, 0, 20}));
  // 150 and 30 exceed the stored 100 and 20 and are kept, while label 7 and unit 9 are overwritten
  // with 0.
  EXPECT_EQ(Dimension(*plain, {7, 150, 9, 30}), (std::array<int32_t, 4>{0, 150, 0, 30}));
  EXPECT_EQ(plain->SetLayout(100, 50, 20), S_OK);
  // The height remains the stored 20, since this module has no layout face to supply another.
  EXPECT_EQ(plain->HostWindow()->geometry(), QRect(0, 0, 201, 20));
  EXPECT_EQ(plain->SetSize(200, 40), S_FALSE);
  EXPECT_EQ(Dimension(*plain), (std::array<int32_t, 4>{0, 200, 0, 40}));
  // The header's size: width in the weight, height in the height argument.
  EXPECT_EQ(
      plain->SetFontInfo(Variant(), Variant(), Variant(), Variant(int16_t{33}), Variant("250"), Variant(), Variant()),
      S_OK);
  int32_t dx = 0, dy = 0;
  EXPECT_EQ(plain->GetSize(&dx, &dy), S_OK);
  // A 16-bit number and a text are both converted; dx and dy start at 0 and are raised to the new
  // size.
  EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(250, 33));
  EXPECT_EQ(plain->GetSize(nullptr, &dy), S_OK);  // a null pointer is skipped
  EXPECT_EQ(plain->Disconnect(), S_OK);

  // With it: the module's answer, whose height sizes the host window at the next layout.
  auto ctrl = Bind(kv::display::test::kLayoutModuleProgId);
  HostedModules().log->Clear();
  EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{40, 120, 30, 60}));
  EXPECT_EQ(ctrl->SetLayout(100, 50, 0), S_OK);
  // The width is 100 + 50 + 26 = 176; the height of 60 was stored by the GetDimension call just
  // before.
  EXPECT_EQ(ctrl->HostWindow()->geometry(), QRect(0, 0, 176, 60));
  HostedModules().layoutResult = E_FAIL;
  // The host window is still moved before the module fails, here to a width of 40 + 120 + 30 + 31
  // = 221.
  EXPECT_EQ(ctrl->SetLayout(40, 120, 30), E_FAIL) << "the module's result";
  EXPECT_EQ(Log(), (Calls{"Module.GetModuleDimension", "Module.SetModuleLayout(100,50,0)",
                          "Module.SetModuleLayout(40,120,30)"}));
  // Large enough to show the whole host window, now 221 x 60, in the picture.
  ctrl->Widget()->resize(260, 70);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "module-hosted").empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(ModuleCtrlTest, LanguageConnectionAndLockingReachTheModule) {
  auto ctrl = Bind(kv::display::test::kLayoutModuleProgId);
  HostedModules().log->Clear();
  // Takes the language from the German of the binding back to English.
  EXPECT_EQ(ctrl->OnLanguageIDChange(nullptr), S_OK);
  EXPECT_EQ(ctrl->Language(), "en") << "without a model: English, and the module hears nothing";
  model->language = "fr";
  EXPECT_EQ(ctrl->OnLanguageIDChange(model.Get()), S_OK);
  EXPECT_EQ(ctrl->Language(), "fr");
  model->languageResult = S_FALSE;  // a success other than S_OK keeps English
  EXPECT_EQ(ctrl->OnLanguageIDChange(model.Get()), S_OK);
  EXPECT_EQ(ctrl->Language(), "en");
  model->languageResult = E_ACCESSDENIED;
  EXPECT_EQ(ctrl->OnLanguageIDChange(model.Get()), E_ACCESSDENIED);
  // The error is returned, yet the language is still the English stored before the query.
  EXPECT_EQ(ctrl->Language(), "en");
  EXPECT_EQ(ctrl->OnConnectionStatusChange("PROFIBUS", 2), S_OK);
  EXPECT_EQ(ctrl->LockGUI(), S_OK);
  EXPECT_EQ(ctrl->UnlockGUI(), S_OK);
  // Of the four language changes just the one answered with S_OK reaches the module.
  EXPECT_EQ(Log(), (Calls{"Module.OnLanguageIDChange(fr)", "Module.OnConnectionStatusChange(PROFIBUS,2)",
                          "Module.LockGUI", "Module.UnlockGUI"}));
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(ModuleCtrlTest, CallbacksReachTheOwner) {
  auto navigating = kv::MakeCom<NavigatingOwner>();
  auto ctrl = Bind(kv::display::test::kLayoutModuleProgId);
  // The owner is exchanged after binding: the call-backs look it up at each request, so the module
  // need not be bound again.
  ASSERT_EQ(ctrl->SetBaseDisplayDlg(navigating->GetUnknown()), S_OK);
  auto module = HostedModules().last;
  ASSERT_TRUE(module && module->layoutCallback && module->navigateCallback);
  module->ReportSizeChanged();
  EXPECT_EQ(navigating->calls, Calls{"LayoutDisplay"});
  module->RequestNavigation("Root/Device/Process value");
  EXPECT_EQ(navigating->paths, Calls{"Root/Device/Process value"}) << "passed on unchanged";

  // An owner without the navigation face: dropped without error.
  ASSERT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
  module->RequestNavigation("Elsewhere");
  // The count is still 1, so the request did not go to the former owner either.
  EXPECT_EQ(navigating->paths.size(), 1u);

  // Without an owner, neither reaches anyone.
  ASSERT_EQ(ctrl->SetBaseDisplayDlg(nullptr), S_OK);
  module->ReportSizeChanged();
  EXPECT_EQ(navigating->calls.size(), 1u);

  // The module gives its faces up (and its call-backs): the control stops using them.
  EXPECT_EQ(std::exchange(module->layoutCallback, nullptr)->ReleaseLayout(), S_OK);
  EXPECT_EQ(std::exchange(module->navigateCallback, nullptr)->ReleaseNavigate(), S_OK);
  HostedModules().log->Clear();
  // The stored size answers again. The empty log below proves that the module was not asked.
  EXPECT_EQ(Dimension(*ctrl), (std::array<int32_t, 4>{0, 100, 0, 20}));
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(ModuleCtrlTest, DisconnectEndsTheModuleOnce) {
  auto ctrl = Bind(kv::display::test::kLayoutModuleProgId);
  // This second reference lets the module live on after the control is gone.
  auto module = HostedModules().last;
  HostedModules().log->Clear();
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  // Both faces are detached before the module is asked and told to disconnect.
  EXPECT_EQ(Log(),
            (Calls{"Module.DetachLayout", "Module.DetachNavigate", "Module.QueryDisconnect", "Module.Disconnect"}));
  EXPECT_EQ(module->layoutCallback, nullptr);
  EXPECT_EQ(ctrl->Owner(), nullptr);
  EXPECT_NE(ctrl->HostWindow(), nullptr) << "the host window stays with the control's window";
  HostedModules().log->Clear();
  // The control holds no module any more, so neither the second Disconnect nor the lock is passed
  // on.
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  EXPECT_EQ(ctrl->LockGUI(), S_OK);
  EXPECT_TRUE(Log().empty());
  // The module outlives the control: its widget is no longer the control's child.
  ctrl = nullptr;
  // Runs the deletion of the control's widget now; a module widget still parented below it would
  // be destroyed too and fail the next check.
  kv::gui::FlushDeferredDeletes();
  EXPECT_NE(module->Widget(), nullptr);
}

}  // namespace
