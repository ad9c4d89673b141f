// The static display control with a fake presentation model and fake SDK observers: binding,
// notifications, lamps, ranges, header fields, Disconnect; PNGs of the row kinds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "displaycontrols/controlbase/HyperLink.h"
#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/TrackingToolTip.h"
#include "displaycontrols/controlbase/testsupport/ControlBaseFakes.h"
#include "displaycontrols/controlbase/testsupport/PaintCounter.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "displaycontrols/static/CStaticDisplayCtrl.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using namespace kv::display;
using kv::display::test::FakeGuiModel;
using kv::display::test::RecordingDisplayDlg;
using kv::gftest::FakeObserverManager;

// The two sides number offline differently: the control is bound with 0, while the fake manager
// files the same observers under 1.
constexpr int32_t kOffline = 0;     // access type of the control
constexpr int32_t kSdkOffline = 1;  // the manager's flag for it

// Binds controls to a fake model with two parameters, PV as a float and TAG as a text, and sends
// values through the fake manager. gtest builds a new fixture for each test, so changes to the
// model or the log do not carry over.
class StaticCtrl : public ::testing::Test {
protected:
  void SetUp() override {
    // Fixed separators and date pattern make formatted numbers such as 1.50 independent of the
    // machine's locale.
    kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"});
    model = kv::MakeCom<FakeGuiModel>();
    test::FakeParameter pv;
    pv.label = "Pressure";
    // The doubled backslash puts a backslash and an n into the text, not a line break; the control
    // has to turn the pair into one.
    pv.toolTip = "Primary value\\nof the sensor";
    pv.varType = kv::guixml::TYPE_DD_FLOAT;
    pv.format = ".2f";
    model->parameters["PV"] = pv;
    test::FakeParameter tag;
    tag.label = "Tag";
    tag.varType = kv::guixml::TYPE_DD_VISIBLE_STR;
    tag.sizeInBits = 256;
    model->parameters["TAG"] = tag;
    manager = kv::MakeCom<FakeObserverManager>(log);
    owner = kv::MakeCom<RecordingDisplayDlg>();
  }
  // Runs the widget deletions that were put off while the model, manager and owner still exist,
  // since fixture members are destroyed after TearDown.
  void TearDown() override { kv::gui::FlushDeferredDeletes(); }

  // Takes a control through its start-up order: owner and type, then the binding to model and
  // manager, then widths, and observers last. It returns with the observers enabled, so the test
  // can notify at once and should call Disconnect when done.
  kv::ComPtr<CStaticDisplayCtrl> Bind(const std::string& varId, int32_t ctrlType = CONTROL_STATIC,
                                      int32_t parType = kv::guixml::PAR_VARIABLE) {
    auto ctrl = kv::MakeCom<CStaticDisplayCtrl>();
    EXPECT_EQ(ctrl->SetBaseDisplayDlg(owner.Get()), S_OK);
    EXPECT_EQ(ctrl->SetType(parType, model->parameters[varId].varType, ctrlType), S_OK);
    EXPECT_TRUE(SUCCEEDED(
        ctrl->SetVariableInfo(varId, "", "", 0, "", "", model.Get(), manager->GetUnknown(), nullptr, kOffline)));
    // Widths of label, value and unit; in the normal layout they put the label at 0 to 100, the
    // value at 105 to 185, the unit at 190 to 230 and the icon at 235 to 251.
    EXPECT_EQ(ctrl->SetLayout(100, 80, 40), S_OK);
    EXPECT_EQ(ctrl->EnableObservers(kOffline), S_OK);
    return ctrl;
  }
  // Plays the SDK's part for one observer. In these tests kind 1 carries the value, 4 the plain
  // status, 5 the validity, 6 the handling bits, 7 the ranges, 15 the unit and 30 the combined
  // state.
  void Notify(const std::string& varId, int32_t kind, const Variant& value) {
    manager->Observer(kSdkOffline, varId, kind)->Notify(value);
  }
  static std::string Text(QLabel* label) { return label->text().toStdString(); }

  std::shared_ptr<kv::sdktest::CallLog> log = std::make_shared<kv::sdktest::CallLog>();
  kv::ComPtr<FakeGuiModel> model;
  kv::ComPtr<FakeObserverManager> manager;
  kv::ComPtr<RecordingDisplayDlg> owner;
};

TEST_F(StaticCtrl, ShowsValueUnitAndStateFromTheObservers) {
  auto ctrl = Bind("PV");
  EXPECT_EQ(Text(ctrl->LabelWindow()), "Pressure: ");
  EXPECT_EQ(ctrl->ValueToolTip(), "Primary value\nof the sensor");
  EXPECT_EQ(ctrl->StateItemKind(), 30);
  Notify("PV", 1, Variant(1.5));
  EXPECT_EQ(Text(ctrl->ValueWindow()), " 1.50");
  // Only the part before the first bar is shown as the unit; the rest is a language code with its
  // own text.
  Notify("PV", 15, Variant("bar|de|Bar"));
  EXPECT_EQ(Text(ctrl->UnitWindow()), "bar");
  Notify("PV", 30, Variant(int32_t{9}));
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 9);
  EXPECT_EQ(ctrl->StateIconWindow()->accessibleName().toStdString(), "state(9)");
  // Offline, the busy arrows show grey.
  Notify("PV", 30, Variant(int32_t{6}));
  // The state before was 9, so 6 is a real change and picture 5 is set; a second 6 would give no
  // new picture.
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 5);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "static-normal").empty());

  // Leading blanks go, one stays; an ampersand shows as it stands.
  auto tag = Bind("TAG");
  Notify("TAG", 1, Variant("  A&B"));
  EXPECT_EQ(Text(tag->ValueWindow()), " A&B");
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  EXPECT_EQ(tag->Disconnect(), S_OK);
}

// On screen each change repaints only the window that shows it: the value, the unit, the state.
TEST_F(StaticCtrl, EachChangeRepaintsOnlyItsWindow) {
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(1.5));
  Notify("PV", 15, Variant("bar"));
  ctrl->Widget()->show();
  // The later index checks rely on this order: 0 label, 1 value, 2 unit, 3 icon.
  QWidget* const row[] = {ctrl->LabelWindow(), ctrl->ValueWindow(), ctrl->UnitWindow(), ctrl->StateIconWindow()};
  test::PaintCounter paints({row[0], row[1], row[2], row[3]});
  // Drops whatever showing the row has painted so far.
  paints.Reset();
  Notify("PV", 1, Variant(2.5));
  EXPECT_EQ(Text(ctrl->ValueWindow()), " 2.50");
  paints.ExpectRepainted(row[1], {row[0], row[2], row[3]});
  Notify("PV", 15, Variant("kPa"));
  EXPECT_EQ(Text(ctrl->UnitWindow()), "kPa");
  paints.ExpectRepainted(row[2], {row[0], row[1], row[3]});
  Notify("PV", 30, Variant(int32_t{9}));
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 9);
  paints.ExpectRepainted(row[3], {row[0], row[1], row[2]});
  ctrl->Widget()->hide();
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, RangesMarkAValueOutOfRange) {
  auto ctrl = Bind("PV");
  Notify("PV", 1, Variant(20.0));
  // No range is known yet, so 20 cannot be outside it.
  EXPECT_FALSE(ctrl->IsOutOfRange());
  // A range comes as an array of two variants, here lower limit 0 and upper limit 10.
  SafeArray pair(VT_VARIANT, 2);
  EXPECT_EQ(pair.PutElement(0, Variant(0.0)), S_OK);
  EXPECT_EQ(pair.PutElement(1, Variant(10.0)), S_OK);
  Notify("PV", 7, Variant(std::move(pair)));
  // The value came before the range; it is checked again when the range arrives, and 20 is above
  // 10.
  EXPECT_TRUE(ctrl->IsOutOfRange());
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 15);
  Notify("PV", 30, Variant(int32_t{2}));  // states stay hidden behind the range picture
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 15);
  EXPECT_FALSE(kv::gui::test::GrabPng(ctrl->Widget(), "static-out-of-range").empty());
  // 5 lies between 0 and 10. The state 2 that came meanwhile was remembered and not shown, so it
  // is the picture that returns.
  Notify("PV", 1, Variant(5.0));
  EXPECT_FALSE(ctrl->IsOutOfRange());
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 2);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, LampsFromValueAndHandling) {
  auto lamp = Bind("PV", CONTROL_LED);
  // isVisibleTo tells whether the child would show with its parent, so the row itself need not be
  // on screen.
  EXPECT_FALSE(lamp->ValueWindow()->isVisibleTo(lamp->Widget()));
  EXPECT_EQ(Text(lamp->LabelWindow()), "Pressure");
  // Pairs of notified value and expected picture: 0 to 3 give grey, green, yellow and red, and 7
  // represents the values without a lamp.
  const int32_t byValue[][2] = {{0, 11}, {1, 12}, {2, 13}, {3, 14}, {7, 10}};
  for (const auto& c : byValue) {
    Notify("PV", 1, Variant(int32_t{c[0]}));
    EXPECT_EQ(lamp->StateIconWindow()->StateIndex(), c[1]) << c[0];
  }
  Notify("PV", 1, Variant(int32_t{1}));
  EXPECT_FALSE(kv::gui::test::GrabPng(lamp->Widget(), "static-lamp").empty());
  EXPECT_EQ(lamp->Disconnect(), S_OK);

  auto handling = Bind("PV", CONTROL_LED_HANDLING);
  // The bit of value 1 is read and that of value 2 is write: 3 has both and gives yellow, 1 red, 2
  // green, 0 no lamp.
  const int32_t byHandling[][2] = {{3, 13}, {1, 14}, {2, 12}, {0, 10}};
  for (const auto& c : byHandling) {
    Notify("PV", 6, Variant(int32_t{c[0]}));
    EXPECT_EQ(handling->StateIconWindow()->StateIndex(), c[1]) << c[0];
  }
  EXPECT_EQ(handling->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, HeadlineAndFixedText) {
  // Built without Bind, since a headline with a fixed value has no observers to enable and needs
  // no owner here.
  auto headline = kv::MakeCom<CStaticDisplayCtrl>();
  EXPECT_EQ(headline->SetType(kv::guixml::PAR_HEADLINE, 0, CONTROL_HEADLINE), S_OK);
  EXPECT_EQ(headline->SetFontInfo(Variant("DejaVu Sans"), Variant(), Variant(), Variant(int32_t{12}),
                                  Variant(int32_t{700}), Variant(false), Variant(true)),
            S_OK);
  model->parameters["HL"].label = "Measurement";
  model->parameters["HL"].value = "fixed";
  ASSERT_EQ(headline->SetVariableInfo("HL", "", "", 0, "", "", model.Get(), manager->GetUnknown(), nullptr, kOffline),
            S_OK);
  EXPECT_EQ(headline->SetLayout(100, 80, 40), S_OK);
  EXPECT_EQ(Text(headline->LabelWindow()), "Measurement");
  EXPECT_TRUE(headline->LabelWindow()->font().underline());
  EXPECT_FALSE(headline->StateIconWindow()->isVisibleTo(headline->Widget()));
  EXPECT_TRUE(log->Calls().empty());  // a fixed text observes nothing
  EXPECT_FALSE(kv::gui::test::GrabPng(headline->Widget(), "static-headline").empty());
}

// A fixed text in the header shows its label: the label's width is asked for, so that its column
// never cuts it.
TEST_F(StaticCtrl, AFixedTextMeasuresItsLabel) {
  model->parameters["NAME"].label = "Device Name";
  model->parameters["NAME"].value = "Pressure Meter";
  auto field = kv::MakeCom<CStaticDisplayCtrl>();
  ASSERT_EQ(field->SetInHeader(1, owner.Get()), S_OK);
  EXPECT_EQ(field->ModifyStyleStatic(512, 0, 0), S_OK);
  EXPECT_EQ(field->SetType(kv::guixml::PAR_META, kv::guixml::TYPE_DD_VISIBLE_STR, CONTROL_STATIC), S_OK);
  ASSERT_EQ(field->SetVariableInfo("NAME", "", "", 0, "", "", model.Get(), manager->GetUnknown(), nullptr, kOffline),
            S_OK);
  int32_t l = 0, v = 0, u = 0, h = 0;
  EXPECT_EQ(field->GetDimension(&l, &v, &u, &h), S_OK);
  QLabel* label = field->LabelWindow();
  EXPECT_EQ(Text(label), "Device Name: ");
  // Measured in the label's own font and with the appended colon and blank, so the comparison
  // covers the text as it is displayed.
  EXPECT_GE(l, QFontMetrics(label->font()).horizontalAdvance(label->text()));
  EXPECT_EQ(field->SetLayout(l, v, u), S_OK);
  EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
  EXPECT_EQ(field->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, HeaderFieldFeaturesValidityAndCommunication) {
  model->features["ShowCommunicationStatus"] = "Enabled";
  // The option must be the exact word Enabled; the function id set below, 21, is then appended to
  // the default menu name.
  model->features["AddFunctionIdToPseudoHeaderMenu"] = "Enabled";
  model->features["HeaderBackgroundColor"] = "C0E0FF";
  auto field = kv::MakeCom<CStaticDisplayCtrl>();
  ASSERT_EQ(field->SetInHeader(1, owner.Get()), S_OK);
  EXPECT_EQ(field->SetIsDeviceStatus(1), S_OK);
  EXPECT_EQ(field->SetFunctionID(21), S_OK);
  EXPECT_EQ(field->SetType(kv::guixml::PAR_VARIABLE, kv::guixml::TYPE_DD_FLOAT, CONTROL_STATIC), S_OK);
  ASSERT_EQ(field->SetVariableInfo("PV", "", "", 0, "", "", model.Get(), manager->GetUnknown(), nullptr, kOffline),
            S_OK);
  EXPECT_EQ(field->SetLayout(100, 80, 40), S_OK);
  EXPECT_EQ(field->EnableObservers(kOffline), S_OK);
  EXPECT_EQ(field->MenuName(), "PseudoHeaderMenu21");
  Notify("PV", 1, Variant(1.25));
  EXPECT_EQ(Text(field->ValueWindow()), " 1.25");
  EXPECT_FALSE(kv::gui::test::GrabPng(field->Widget(), "static-header").empty());

  // A communication error hides the value and shows the exclamation mark.
  Notify("__BRV__LASTCOMMUNICATIONSTATUS", 1, Variant(int32_t{-3}));
  EXPECT_FALSE(field->ValueWindow()->isVisibleTo(field->Widget()));
  EXPECT_EQ(field->StateIconWindow()->StateIndex(), 8);
  Notify("__BRV__LASTCOMMUNICATIONSTATUS", 1, Variant(int32_t{0}));
  EXPECT_TRUE(field->ValueWindow()->isVisibleTo(field->Widget()));

  // Validity 0 hides the field; its dimension is then all zeros.
  owner->calls.clear();
  // The recorded calls were cleared just before, so the single LayoutDisplay expected below comes
  // from this change.
  Notify("PV", 5, Variant(int32_t{0}));
  int32_t l = -1, v = -1, u = -1, h = -1;
  EXPECT_EQ(field->GetDimension(&l, &v, &u, &h), S_OK);
  EXPECT_EQ(l + v + u + h, 0);
  EXPECT_EQ(owner->calls, std::vector<std::string>{"LayoutDisplay"});
  EXPECT_EQ(field->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, ValidityOutsideTheHeaderChangesNothing) {
  auto ctrl = Bind("PV");
  // Only header fields react to validity, so the widths and height asked for stay above zero.
  EXPECT_EQ(ctrl->SetValidity(0), S_OK);
  int32_t l = 0, v = 0, u = 0, h = 0;
  EXPECT_EQ(ctrl->GetDimension(&l, &v, &u, &h), S_OK);
  EXPECT_GT(l, 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(ctrl->ModifyStyleStatic(256, 0, 0), S_OK);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

// An object observer that has no observer of the combined state kind 30.
class NoCombinedState final : public kv::ComObject<NoCombinedState, ISDKObjectObserver> {
public:
  explicit NoCombinedState(kv::ComPtr<ISDKObjectObserver> inner) : inner_(std::move(inner)) {}
  HRESULT GetObserver(int32_t kind, ISDKObserver** observer) override {
    // Refusing this one kind makes the control try kind 4 next; the other kinds go to the wrapped
    // observer and work as usual.
    if (kind == 30) return E_FAIL;
    return inner_->GetObserver(kind, observer);
  }

private:
  kv::ComPtr<ISDKObjectObserver> inner_;
};

// A manager like the fake one whose object observers refuse kind 30.
class ManagerWithoutKind30 final : public kv::sdktest::SdkManagerStub<ManagerWithoutKind30> {
public:
  explicit ManagerWithoutKind30(kv::ComPtr<FakeObserverManager> inner) : inner(std::move(inner)) {}
  kv::ComPtr<FakeObserverManager> inner;
  HRESULT GetObjectID(int32_t offline, const std::string& name, ISDKDDObjectID** id) override {
    return inner->GetObjectID(offline, name, id);
  }
  HRESULT GetObjectObserver(ISDKDDObjectID* objectId, ISDKObjectObserver** observer) override {
    // Holds the wrapped observer until the wrapper takes it over; Detach then gives the wrapper's
    // own reference to the caller, who has to release it.
    kv::ComPtr<ISDKObjectObserver> real;
    const HRESULT hr = inner->GetObjectObserver(objectId, real.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    *observer = kv::MakeCom<NoCombinedState>(real).Detach();
    return S_OK;
  }
};

TEST_F(StaticCtrl, StateFallsBackToThePlainStatusKind) {
  auto refusing = kv::MakeCom<ManagerWithoutKind30>(manager);
  auto ctrl = kv::MakeCom<CStaticDisplayCtrl>();
  EXPECT_EQ(ctrl->SetType(kv::guixml::PAR_VARIABLE, kv::guixml::TYPE_DD_FLOAT, CONTROL_STATIC), S_OK);
  ASSERT_EQ(ctrl->SetVariableInfo("PV", "", "", 0, "", "", model.Get(), refusing->GetUnknown(), nullptr, kOffline),
            S_OK);
  EXPECT_EQ(ctrl->EnableObservers(kOffline), S_OK);
  EXPECT_EQ(ctrl->StateItemKind(), 4);
  // Sent through the fixture's manager: the wrapper got its observers from there, so the control
  // hears it.
  Notify("PV", 4, Variant(int32_t{9}));
  EXPECT_EQ(ctrl->StateIconWindow()->StateIndex(), 9);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, DisconnectDetachesEveryObserver) {
  auto ctrl = Bind("PV");
  // Proves that there was something to detach, as an empty list alone would also pass without a
  // binding.
  EXPECT_EQ(manager->Observer(kSdkOffline, "PV", 1)->EnabledClients(), 1);
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
  for (const int32_t kind : {1, 15, 7, 30}) {
    EXPECT_TRUE(manager->Observer(kSdkOffline, "PV", kind)->clients.empty()) << kind;
  }
  EXPECT_EQ(ctrl->EnableObservers(kOffline), S_OK);  // nothing left to enable
  Notify("PV", 1, Variant(3.0));
  // No value came before Disconnect, so an empty text means that 3.0 did not get through.
  EXPECT_EQ(Text(ctrl->ValueWindow()), "");
}

}  // namespace

namespace {

TEST_F(StaticCtrl, LabelToolTipFollowsTheRestingPointer) {
  // Time stands still in this loop until AdvanceTime moves it, so the test does not wait. It is
  // made current before the control exists, whose tooltip timers run on it.
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current(loop);
  auto ctrl = Bind("PV");
  ASSERT_NE(ctrl->ValueTip(), nullptr);
  EXPECT_EQ(ctrl->ValueTip()->Text(), "Primary value\nof the sensor");
  ctrl->Widget()->move(50, 50);
  ctrl->Widget()->show();
  QLabel* label = ctrl->LabelWindow();
  kv::gui::test::Fakes().cursor.MoveOver(label, QPoint(5, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(label, &move);
  // The move only starts the timer; the tip is due after the pointer has rested.
  EXPECT_TRUE(ctrl->ValueTip()->TimerRunning());
  loop.AdvanceTime(3 * kv::display::CTrackingToolTip::kPeriodMs);
  EXPECT_TRUE(ctrl->ValueTip()->IsShown());
  EXPECT_FALSE(ctrl->StateTip()->IsShown());
  EXPECT_EQ(ctrl->Disconnect(), S_OK);
}

TEST_F(StaticCtrl, TheLabelIsALinkWhenHelpIsConfigured) {
  struct Case {
    const char* name;
    int32_t ctrlType;
    kv::guixml::AnchorType anchor;
    const char* helpTopic;
    bool link;
  };
  // With anchors by help topic, a link needs a topic; without anchors the help file is enough. A
  // headline stays plain where a static field is a link.
  const Case cases[] = {
      {"help file without anchor", CONTROL_STATIC, kv::guixml::kNO, "", true},
      {"anchor by help topic", CONTROL_STATIC, kv::guixml::kEQTOHELPTOPIC, "pv", true},
      {"anchor by help topic, none given", CONTROL_STATIC, kv::guixml::kEQTOHELPTOPIC, "", false},
      {"a headline never", CONTROL_HEADLINE, kv::guixml::kNO, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before Bind, because the link is decided during the binding.
    model->anchor = c.anchor;
    model->parameters["PV"].helpTopic = c.helpTopic;
    auto ctrl = Bind("PV", c.ctrlType);
    ASSERT_NE(ctrl->LabelLink(), nullptr);
    EXPECT_EQ(ctrl->LabelLink()->IsLink(), c.link);
    EXPECT_EQ(ctrl->LabelLink()->TextColour() == CHyperLinkWnd::kLinkColour, c.link);
    // The unit uses the same link-capable class, so its type alone does not tell; it has to report
    // no link.
    auto* unit = dynamic_cast<CHyperLinkWnd*>(ctrl->UnitWindow());
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->IsLink()) << "the unit stays plain";
    EXPECT_EQ(ctrl->Disconnect(), S_OK);
  }
  // A failing help query ends the binding with its code.
  model->anchor = kv::guixml::kNO;
  model->failWith = E_ACCESSDENIED;
  auto ctrl = kv::MakeCom<CStaticDisplayCtrl>();
  EXPECT_EQ(ctrl->SetVariableInfo("PV", "", "", 0, "", "", model.Get(), manager->GetUnknown(), nullptr, kOffline),
            E_ACCESSDENIED);
}

}  // namespace
