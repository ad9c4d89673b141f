#pragma once
// Fixture of the end-to-end page tests: the real DTM under the frame stand-in, online with the
// simulated transmitter behind a link of the given latency, its context given to a PageHost in
// a shown window; the window's pages are released and the DTM torn down after each test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <tuple>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/WidgetDisposal.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/StdControls.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/tests/PageWalk.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::stdpages::test {

struct RealDtmPageRig : kv::realdtm::testing::RealDtmTest {
  // Milliseconds from the link being free to the device's answer.
  uint32_t latency = 20;

  void SetUp() override {
    RealDtmTest::SetUp();
    window.setGeometry(0, 0, 640, 480);
    window.show();
    QApplication::setActiveWindow(&window);
    kv::frame::ProjectSettings settings = Settings();
    settings.channel.latency = latency;
    project = std::make_unique<kv::frame::FrameProject>(loop, transmitter, settings);
    ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
    ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // online
    context = ContextOf(*project);
    ASSERT_TRUE(context);
    host = kv::MakeCom<PageHost>();
    host->Attach(&window, context.Get());
  }
  void TearDown() override {
    if (host) host->Detach();
    host = nullptr;
    context = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    EndOnlineProject(project);
  }

  std::string StartMenu(i_enumStandardMenu menu) {
    kv::ComPtr<IDDInformation> information;
    std::string name;
    EXPECT_EQ(context->get_Information(information.ReleaseAndGetAddressOf()), S_OK);
    if (information) {
      EXPECT_EQ(information->get_StandardMenuEntry(menu, &name), S_OK);
    }
    return name;
  }
  // Adds the page of a function's start menu; its stack.
  kv::ComPtr<IBRVDisplayStack> AddStartPage(const char* name, i_enumStandardMenu menu, i_enumDDAccessType access) {
    const std::string start = StartMenu(menu);
    EXPECT_FALSE(start.empty()) << name;
    const HRESULT hr = host->AddPage(kProgIdStdParam, name, access, start);
    auto record = kv::GetErrorInfo();
    EXPECT_EQ(hr, S_OK) << name << ": " << (record ? record->description : "");
    Settle();
    kv::ComPtr<IBRVDisplayStack> stack;
    if (PageHost::Page* page = host->Find(name))
      if (auto own = page->host->As<IStdParamPage>()) (void)own->get_StackObj(stack.ReleaseAndGetAddressOf());
    return stack;
  }
  // Lets the device's answers arrive.
  void Settle() { loop.AdvanceTime(500); }
  PageWalk WalkOf(IBRVDisplayStack* stack, const std::string& grabPrefix = {}) {
    PageWalk walk;
    walk.stack = stack;
    walk.settle = [this] { Settle(); };
    walk.grabRoot = grabPrefix.empty() ? nullptr : &window;
    walk.grabPrefix = grabPrefix;
    return walk;
  }
  kv::ComPtr<IUnknown> TopRow(IBRVDisplayStack* stack, int32_t row) {
    return RowAt(StackPage(stack, PageCount(stack)).Get(), Variant(row));
  }
  std::string ValueText(IUnknown* row) {
    std::string text;
    if (auto edit = RowEdit(row)) (void)edit->get_ValueText(&text);
    return text;
  }

  QWidget window;
  std::unique_ptr<kv::frame::FrameProject> project;
  kv::ComPtr<IDDContext> context;
  kv::ComPtr<PageHost> host;
};

}  // namespace kv::stdpages::test
