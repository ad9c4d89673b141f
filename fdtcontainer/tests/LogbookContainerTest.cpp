// The logbook through the container, as the frame opens it: a real context on the logbook test
// package, its message texts answered by a fake main communication object; function 11 names
// the logbook page in its standard menu entry, the container shows it, the page lists the
// entries, and the container's documentation of function 10008 is the page's fragment.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include <string>
#include <vector>

#include "ddmodel/context/tests/ContextRig.h"
#include "fdtcontainer/ContainerServer.h"
#include "fdtcontainer/GUIContainer.h"
#include "fdtcontainer/testsupport/ContainerFakes.h"
#include "logbook/Logbook.h"
#include "logbook/tests/logbookpackage/LogbookReplies.h"
#include "paramcontrols/Module.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/Module.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::fdtcontainer::test {
namespace {

using kv::stdpages::test::ClassesInProcess;

class LogbookContainer : public ::testing::Test {
protected:
  LogbookContainer() {
    Script().Reset();
    main->frames = logbookpackage::MessageFrames();
    context.Install(main.Get(), i_brvMCommunicate);
    context.SetOnline();
    dtm = kv::MakeCom<RecordingDtm>();
    dtm->context = kv::MakeCom<SdkContext>(context.context);
  }
  ~LogbookContainer() override {
    container = nullptr;
    control = nullptr;
    dtm = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  bool Open(int32_t functionId) {
    EXPECT_EQ(kv::CreateInstance(kProgIdGUIContainer, &control), S_OK);
    auto self = kv::QueryAs<IGUIContainerSelf>(control.Get());
    container = self ? self->Self() : nullptr;
    if (!container) return false;
    container->Root()->setGeometry(0, 0, 800, 560);
    container->Root()->show();
    VARIANT_BOOL ready = 0;
    EXPECT_EQ(kv::QueryAs<IDtmActiveXControl>(control.Get())
                  ->Init("LOGBOOK", FunctionCallDocument(functionId), dtm->Unknown(), &ready),
              S_OK);
    return ready != 0;
  }
  std::vector<std::vector<std::string>> Listed() const {
    std::vector<std::vector<std::string>> rows;
    auto* list = container->Root()->findChild<QTableWidget*>("lstEvents");
    if (!list) return rows;
    for (int r = 0; r < list->rowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < list->columnCount(); ++c)
        rows.back().push_back(list->item(r, c) ? list->item(r, c)->text().toStdString() : "<none>");
    }
    return rows;
  }

  kv::VirtualLoop loop;  // outlives the context, which may hold the container until it goes
  kv::ScopedCurrentLoop current{loop};
  contexttest::ContextRig context{KV_LOGBOOK_PACKAGE_PATH};
  kv::ComPtr<contexttest::FakeCommunication> main{new contexttest::FakeCommunication()};
  ClassesInProcess paramClasses{kv::brv::ParamControlClasses()};
  ClassesInProcess stdClasses{kv::stdpages::StdControlClasses()};
  ClassesInProcess containerClasses{ContainerClasses()};
  ClassesInProcess logbookClasses{kv::logbook::LogbookClasses()};
  kv::ComPtr<RecordingDtm> dtm;
  kv::ComPtr<IUnknown> control;
  GUIContainer* container = nullptr;
};

TEST_F(LogbookContainer, FunctionElevenShowsTheLogbookWithItsEntriesAndDocumentsThem) {
  ASSERT_TRUE(Open(11));
  ASSERT_EQ(container->StandardPages().size(), 1u);
  const auto& page = container->StandardPages().front();
  ASSERT_TRUE(page.host);
  EXPECT_TRUE(page.host->As<ILogbookPage>());
  EXPECT_EQ(page.key.find("Page_logbook"), 0u) << page.key;

  loop.AdvanceTime(100);  // the page's first reading
  EXPECT_EQ(Listed(), logbookpackage::kListedRows);
  auto* caption = container->Root()->findChild<QLabel*>("lblLogbook");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text().toStdString(), std::string("Logbook:   ") + logbookpackage::kDeviceName);
  kv::gui::test::GrabPng(container->Root(), "fdtcontainer_logbook");

  std::string data;
  bool done = false;
  ASSERT_EQ(kv::QueryAs<IDDPrint>(control.Get())->GetDocumentation(kLogbookFunctionId, "", &data, &done), S_OK);
  EXPECT_TRUE(done);
  EXPECT_EQ(data, logbookpackage::kDocumentation);

  // Another function's documentation is not the logbook's.
  data.clear();
  ASSERT_EQ(kv::QueryAs<IDDPrint>(control.Get())->GetDocumentation(10007, "", &data, &done), S_OK);
  EXPECT_FALSE(done);
  EXPECT_TRUE(data.empty());
}

}  // namespace
}  // namespace kv::fdtcontainer::test
