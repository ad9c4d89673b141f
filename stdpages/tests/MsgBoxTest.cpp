// The in-page message box over a host's controls: layout, icons, keys and buttons, the input row
// bound to a device variable, the host's controls disabled and restored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <climits>
#include <cstdlib>

#include "devicepackage/tests/PackagePath.h"
#include "paramcontrols/BRVControls.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/ToolsModule.h"
#include "stdpages/testsupport/PageHost.h"

namespace kv::stdpages {
namespace {

class RecordingBoxEvents final : public kv::ComObject<RecordingBoxEvents, IMsgBoxEvents> {
public:
  HRESULT ButtonClick(int32_t code) override {
    codes.push_back(code);
    return S_OK;
  }
  std::vector<int32_t> codes;
};

class ClientArea final : public kv::ComObject<ClientArea, IClientAreaInfo> {
public:
  HRESULT GetClientAreaInfo(float* width, float* height, float* lineHeight) override {
    *width = 400;
    *height = 100;
    *lineHeight = 10;
    return S_OK;
  }
};

class MsgBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setActiveWindow(&rig.window);
    ASSERT_EQ(kv::CreateInstance(kProgIdMsgBox, &box), S_OK);
    events = kv::MakeCom<RecordingBoxEvents>();
    ASSERT_EQ(box->SetEventSink(events.Get()), S_OK);
    for (const char* name : {"A", "B", "C"}) {
      kv::gui::ControlHost* h = controls.Add(kProgIdBRVMenuItem, name);
      ASSERT_TRUE(h);
      h->Move(0, 0, 100, 20);
      h->SetVisible(true);
      h->Widget()->setFocusPolicy(Qt::StrongFocus);
    }
    controls.Item("C")->Widget()->setEnabled(false);
  }
  void TearDown() override {
    (void)box->RemoveMsgBox(&controls);
    rig.loop.RunPending();
  }
  kv::gui::ControlHost* Box() { return controls.Item("YYYUserMessageYYY"); }
  ComPtr<IBRVDisplay> Display() { return Box()->As<IBRVDisplay>(); }
  QPushButton* Button(int32_t index) {
    ComPtr<IBRVButtons> buttons = Get<IBRVButtons>(Display(), &IBRVDisplay::get_Buttons);
    ComPtr<IBRVButton> button;
    EXPECT_EQ(buttons->Item(Variant(index), button.ReleaseAndGetAddressOf()), S_OK);
    QPushButton* control = nullptr;
    (void)button->get_Control(&control);
    return control;
  }
  void Click(int32_t index) {
    Button(index)->click();
    rig.loop.RunPending();
  }
  static void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  }
  ComPtr<ICDDVariable> OfflineVariable(const char* name) {
    ComPtr<ICDDObject> object =
        Get<ICDDObject>(rig.context.Status(kOffline), &IDDStatus::ReadObject, rig.context.Definition(name).Get());
    return Get<ICDDVariable>(object, &ICDDObject::get_CastToVariable);
  }
  int32_t Line() { return QFontMetrics(rig.window.font()).height(); }

  test::StdPagesRig rig{packagetest::PackageLibraryPath()};
  kv::gui::ControlCollection controls{&rig.window};
  ComPtr<IMsgBox> box;
  ComPtr<RecordingBoxEvents> events;
};

TEST_F(MsgBoxTest, InPlaceBoxCoversTheClientAreaAndAnswersEnterAndEscape) {
  std::string help;
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIInformation, "Title", "Prompt", &help, -1, nullptr, true), S_OK);
  bool active = false;
  ASSERT_EQ(box->IsActive(&active), S_OK);
  EXPECT_TRUE(active);
  EXPECT_EQ(Box()->Width(), rig.window.width());
  EXPECT_EQ(Box()->Height(), rig.window.height());
  int32_t style = -1;
  ASSERT_EQ(Display()->get_TitleStyle(&style), S_OK);
  EXPECT_EQ(style, brvTitleNone);
  EXPECT_EQ(RowCount(Display().Get()), 1);
  EXPECT_EQ(Button(1)->text().toStdString(), "OK");
  EXPECT_EQ(Button(2)->text().toStdString(), "Cancel Method");
  EXPECT_TRUE(Button(1)->isEnabled());
  kv::gui::test::GrabPng(&rig.window, "stdpages_msgbox_inplace");
  Key(Qt::Key_Return);
  rig.loop.RunPending();
  Key(Qt::Key_Escape);
  rig.loop.RunPending();
  EXPECT_EQ(events->codes, (std::vector<int32_t>{1, 2}));
}

TEST_F(MsgBoxTest, ADialogBoxIsCentredAtThreeQuartersOfTheWidth) {
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIQuestion, "T", "P", nullptr, 5, nullptr, false), S_OK);
  const int32_t l = Line();
  EXPECT_EQ(Box()->Width(), static_cast<int32_t>(0.75f * rig.window.width()));
  EXPECT_EQ(Box()->Height(), 14 * l);
  EXPECT_EQ(Box()->Left(), (rig.window.width() - Box()->Width()) / 2);
  int32_t style = -1;
  ASSERT_EQ(Display()->get_TitleStyle(&style), S_OK);
  EXPECT_EQ(style, brvTitleDialog);
  EXPECT_FALSE(Button(1)->isEnabled());  // a delay: the caller enables OK later
  ComPtr<IBRVButton> ok;
  ASSERT_EQ(box->get_OkButton(ok.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(ok);
  kv::gui::test::GrabPng(&rig.window, "stdpages_msgbox_dialog");
}

TEST_F(MsgBoxTest, AHostsOwnClientAreaSizesTheBox) {
  auto area = kv::MakeCom<ClientArea>();
  ASSERT_EQ(box->SetHost(area.Get()), S_OK);
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIInformation, "T", "P", nullptr, -1, nullptr, true), S_OK);
  // Whole width; 14 lines (140) are more than the area's height: cut to it.
  EXPECT_EQ(Box()->Width(), 400);
  EXPECT_EQ(Box()->Height(), 100);
  ASSERT_EQ(box->SetPosition(), S_OK);
  EXPECT_EQ(Box()->Width(), 300);
  EXPECT_EQ(Box()->Left(), 50);
  ASSERT_EQ(box->SetHost(nullptr), S_OK);
}

TEST_F(MsgBoxTest, IconsFollowTheMessageKind) {
  const std::pair<int32_t, int32_t> cases[] = {{16, brvImageCritical},    {32, brvImageQuestion},
                                               {48, brvImageExclamation}, {80, brvImageQuestion},
                                               {64, brvImageInformation}, {128, brvImageInformation}};
  for (const auto& [icon, image] : cases) {
    ASSERT_EQ(
        box->CreateMsgBox(&controls, static_cast<i_enumDDMessageIcons>(icon), "T", "P", nullptr, -1, nullptr, true),
        S_OK);
    ComPtr<IBRVImageList> images = Get<IBRVImageList>(Display(), &IBRVDisplay::get_ImageList);
    kv::gui::Picture expected, shown;
    ASSERT_EQ(images->get_Image(image, &expected), S_OK);
    ComPtr<IBRVMenuItem> prompt = RowHost(RowAt(Display().Get(), Variant("brvMsg")).Get())->As<IBRVMenuItem>();
    ASSERT_EQ(prompt->get_Icon(&shown), S_OK);
    EXPECT_TRUE(shown == expected) << icon;
  }
}

TEST_F(MsgBoxTest, TheInputRowStoresTheTypedValueOnOkOnly) {
  ComPtr<ICDDVariable> input = OfflineVariable("func1_pv_lower_range_value");
  ASSERT_TRUE(input);
  std::string help;
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIInput, "T", "Enter a value", &help, -1, input.Get(), true), S_OK);
  ASSERT_EQ(RowCount(Display().Get()), 2);
  ComPtr<IUnknown> row = RowAt(Display().Get(), Variant(int32_t(2)));
  EXPECT_EQ(RowState(row.Get()) & brvStateReadOnly, 0);
  ComPtr<IBRVEdit> edit = RowEdit(row.Get());
  kv::gui::test::GrabPng(&rig.window, "stdpages_msgbox_input");
  auto value = [&] {
    return Val<double>(Get<ICDDCommonVariant>(input, &ICDDVariable::get_Value), &ICDDCommonVariant::get_Double);
  };
  const double before = value();
  ASSERT_EQ(edit->put_Value(Variant(42.0)), S_OK);
  Click(2);
  EXPECT_EQ(value(), before);  // Cancel writes nothing
  Click(1);
  EXPECT_EQ(value(), 42.0);
  EXPECT_EQ(events->codes, (std::vector<int32_t>{2, 1}));
}

TEST_F(MsgBoxTest, AHelpTextIsShownInATipFromThePromptRow) {
  std::string help = "Some help|de|Etwas Hilfe";
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIInformation, "T", "P", &help, -1, nullptr, true), S_OK);
  ComPtr<IUnknown> prompt = RowAt(Display().Get(), Variant("brvMsg"));
  (void)kv::QueryAs<IBRVMenuItemEvents>(prompt.Get())->Click();
  rig.loop.RunPending();
  bool shown = false;
  for (QTextEdit* text : rig.window.findChildren<QTextEdit*>()) shown |= text->toPlainText().contains("Some help");
  EXPECT_TRUE(shown);

  std::string none;
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIInformation, "T", "P", &none, -1, nullptr, true), S_OK);
  ComPtr<IBRVMenuItem> control = RowHost(RowAt(Display().Get(), Variant("brvMsg")).Get())->As<IBRVMenuItem>();
  int32_t mode = -1;
  ASSERT_EQ(control->get_ButtonMode(&mode), S_OK);
  EXPECT_EQ(mode, brvbuttonNone);
  EXPECT_TRUE(events->codes.empty());
}

TEST_F(MsgBoxTest, TheHostsControlsAreDisabledAndRestored) {
  ASSERT_EQ(box->DisableControls(&controls), S_OK);
  EXPECT_FALSE(controls.Item("A")->Widget()->isEnabled());
  EXPECT_FALSE(controls.Item("B")->Widget()->isEnabled());
  ASSERT_EQ(box->CreateMsgBox(&controls, i_ddmIInformation, "T", "P", nullptr, -1, nullptr, true), S_OK);
  ASSERT_EQ(box->RemoveMsgBox(&controls), S_OK);
  rig.loop.RunPending();
  EXPECT_TRUE(controls.Item("A")->Widget()->isEnabled());
  EXPECT_TRUE(controls.Item("B")->Widget()->isEnabled());
  EXPECT_FALSE(controls.Item("C")->Widget()->isEnabled());  // was disabled before
  bool active = true;
  ASSERT_EQ(box->IsActive(&active), S_OK);
  EXPECT_FALSE(active);
  int32_t handle = -1;
  ASSERT_EQ(box->get_Handle(&handle), S_OK);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(box->SetPosition(), S_OK);
  EXPECT_EQ(box->SizeToParent(), S_OK);
  EXPECT_EQ(box->oldCreateMsgBox(&controls, "m", "t", 0, Variant()), S_OK);
  EXPECT_FALSE(Box());
}

}  // namespace
}  // namespace kv::stdpages
