// The header over the description under data/ with real static display controls: offline on the
// device package's data set behind the real SDK manager, and online as the frame meets it, with
// the real DTM under the frame stand-in connected to the simulated transmitter.

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "displaycontrols/testsupport/DeviceDisplayRig.h"
#include "fdtbusiness/testsupport/RealDtmRig.h"
#include "framecontrols/header/GuiHeaderBase.h"
#include "framecontrols/header/HeaderControl.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/TransparentImage.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkObserver.h"

namespace kv::fparts::test {
namespace {

using kv::devicesim::BlockType;
using kv::realdtm::testing::PokeFloat;

// The texts a field's widget shows, joined by "|".
std::string FieldTexts(const CGuiHeaderBase& base, int32_t row, int32_t column) {
  std::string texts;
  const kv::gui::ControlHost* host = base.Host(row, column);
  if (!host || !host->Widget()) return texts;
  for (const QLabel* label : host->Widget()->findChildren<QLabel*>())
    if (label->isVisibleTo(host->Widget()) && !label->text().isEmpty()) texts += label->text().toStdString() + "|";
  return texts;
}

constexpr int32_t kSpecialist = 20000;

TEST(HeaderEndToEnd, OfflineFieldsOfTheDescriptionShowTheDataSet) {
  kv::display::test::DeviceDisplayRig rig(kSpecialist);
  ASSERT_TRUE(rig.Ready());
  auto header = kv::MakeCom<CHeaderControl>();
  QWidget host;
  ASSERT_EQ(header->Initialize(rig.Model(), rig.ManagerUnknown(), rig.Processing(), 0, &host, false, false, 0x1000000,
                               "", kSpecialist),
            S_OK);
  rig.Run(1000);
  CGuiHeaderBase& base = *header->Base();
  for (auto [r, c] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}})
    EXPECT_TRUE(base.Created(r, c)) << r << c;
  EXPECT_FALSE(base.Created(2, 0));
  EXPECT_TRUE(base.HasDeviceLogo());  // the description's "LEFT" picture
  QWidget* widget = header->Widget();
  widget->resize(1000, 90);
  widget->show();
  rig.Run(500);
  int32_t height = 0;
  EXPECT_EQ(header->GetNeededHeight(&height), S_OK);
  EXPECT_GT(height, 0);
  EXPECT_NE(FieldTexts(base, 0, 0), "");
  kv::gui::test::GrabPng(widget, "header_offline");
  // At the size the band asks for, every field shows whole labels ("Device Name: " is a fixed
  // text's label), and the vendor logo keeps clear of the fields.
  widget->resize(widget->sizeHint());
  rig.Run(100);
  for (auto [r, c] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}) {
    const QWidget* field = base.Host(r, c)->Widget();
    ASSERT_TRUE(field->isVisibleTo(widget)) << r << c;
    EXPECT_LT(field->geometry().right(), base.VendorLogo()->x()) << r << c;
    for (const QLabel* label : field->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(field)) continue;
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
          << label->text().toStdString();
    }
  }
  EXPECT_TRUE(base.VendorLogo()->isVisibleTo(widget));
  EXPECT_EQ(widget->sizeHint().height(), height);
  kv::gui::test::GrabPng(widget, "header_offline_needed");
  widget->resize(260, 90);
  rig.Run(100);
  EXPECT_TRUE(base.VendorLogo()->isHidden());          // the logos not on top go first
  EXPECT_TRUE(base.Host(0, 2)->Widget()->isHidden());  // then the columns from the right
  EXPECT_FALSE(base.Host(0, 0)->Widget()->isHidden());
  kv::gui::test::GrabPng(widget, "header_narrow");
  EXPECT_EQ(header->Disconnect(false), S_OK);
  header = nullptr;
  rig.Run(0);
  kv::gui::FlushDeferredDeletes();
}

struct HeaderOnline : kv::realdtm::testing::RealDtmTest {
  void TearDown() override {
    if (header) {
      EXPECT_EQ(header->Disconnect(false), S_OK);
    }
    hostControl.reset();
    header = nullptr;
    model = nullptr;
    processing = nullptr;
    manager = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
    EndOnlineProject(project);
  }

  std::unique_ptr<kv::frame::FrameProject> project;
  kv::ComPtr<ISDKManager> manager;
  kv::ComPtr<ISDKDDProcessing> processing;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model;
  QWidget window;
  std::unique_ptr<kv::gui::ControlHost> hostControl;
  kv::ComPtr<kv::dtm::IHeaderControl> header;
};

TEST_F(HeaderOnline, TheFramesHeaderShowsTheTransmittersMeasuredValueAndStatus) {
  project = std::make_unique<kv::frame::FrameProject>(loop, transmitter, Settings());
  ASSERT_TRUE(project->CreateNew()) << project->Log().Text();
  ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // online
  kv::ComPtr<IDDContext> context = ContextOf(*project);
  ASSERT_TRUE(context);
  kv::ComPtr<ISDK2StdCode> sdk;
  ASSERT_EQ(context->get_SDKManager(sdk.ReleaseAndGetAddressOf()), S_OK);
  manager = kv::QueryAs<ISDKManager>(sdk.Get());
  ASSERT_TRUE(manager);
  // The manager makes its processing object when it is first used, as the frame's navigation
  // tree does by observing its items.
  kv::ComPtr<ISDKDDObjectID> id;
  ASSERT_EQ(manager->GetObjectID(0, "trans1_primary_value", id.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ISDKObjectObserver> observer;
  ASSERT_EQ(manager->GetObjectObserver(id.Get(), observer.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(manager->get_DDProcessing(processing.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(processing);
  kv::ComPtr<IUnknown> made;
  ASSERT_EQ(kv::CreateInstance(kv::guixml::kGuiXmlModelProgId, &made), S_OK);
  model = kv::QueryAs<kv::guixml::IGuiXmlModel>(made.Get());
  ASSERT_TRUE(model);
  ASSERT_EQ(model->Initialize(KV_GUIXML_DATA_DIR, "duvove.xml", "dianavloc.xml", "en", kSpecialist, nullptr), S_OK);
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, 12.5f));

  // As the frame's header host makes it: by ProgID, in the header pane.
  window.resize(1000, 100);
  window.show();
  hostControl = kv::gui::ControlHost::Create(kv::dtm::kHeaderControlProgId, &window);
  ASSERT_TRUE(hostControl);
  header = hostControl->As<kv::dtm::IHeaderControl>();
  ASSERT_TRUE(header);
  hostControl->Move(0, 0, 1000, 90);
  hostControl->SetVisible(true);
  ASSERT_EQ(header->Initialize(model.Get(), manager.Get(), processing.Get(), 1, &window, false, true, 0x1000000, "",
                               kSpecialist),
            S_OK);
  ASSERT_EQ(header->SetOnline(), S_OK);

  auto self = hostControl->As<IBaseDisplayDlg>();
  ASSERT_TRUE(self);
  const CHeaderControl* control = static_cast<CHeaderControl*>(self.Get());
  const CGuiHeaderBase& base = *control->Base();
  EXPECT_TRUE(base.Created(0, 2));  // measured value 1
  EXPECT_TRUE(base.Created(1, 2));  // measured value 2
  EXPECT_TRUE(base.Created(2, 0));  // the status lamp
  EXPECT_TRUE(base.Spans(2, 0));
  EXPECT_TRUE(RunUntil([&] { return FieldTexts(base, 0, 2).find("12.5") != std::string::npos; }, 20000))
      << FieldTexts(base, 0, 2);
  int32_t height = 0;
  EXPECT_EQ(header->GetNeededHeight(&height), S_OK);
  EXPECT_GT(height, 0);
  kv::gui::test::GrabPng(&window, "header_online");
}

}  // namespace
}  // namespace kv::fparts::test
