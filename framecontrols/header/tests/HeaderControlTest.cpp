// The header control with a table-driven presentation model and recording field controls: which
// fields it creates for the offline and the online data set and how it binds them, logos,
// background, layout requests to the host, disconnect and reconnect.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framecontrols/header/GuiHeaderBase.h"
#include "framecontrols/header/HeaderControl.h"
#include "framecontrols/header/tests/HeaderFakes.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/TransparentImage.h"
#include "platform/gui/WidgetDisposal.h"

namespace kv::fparts::test {
namespace {

using kv::gftest::FramePartModel;
using kv::guixml::HEADERVARTYPE_LED;
using kv::guixml::HEADERVARTYPE_MODULE;
using kv::guixml::MODE_GENERAL;
using kv::guixml::MODE_OFFLINE;
using kv::guixml::MODE_ONLINE;
using kv::guixml::PAR_META;

// Counts the layout requests a host widget receives.
class LayoutRequests final : public QObject {
public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
};

// Fixture with one band over fake collaborators. Members are built in declaration order, so the
// field classes are in place before the header is made and the host outlives it. Tests prepare the
// model and Fields(), then call Initialize with status 0 for the offline or 1 for the online data
// set.
struct HeaderTest : ::testing::Test {
  HeaderTest() {
    Fields() = {};
    // The description's header: general, online and offline variables, one free online field
    // and one online mapping whose position is already taken.
    Var(MODE_GENERAL, "DEVICENAME", "DeviceName", PAR_META);
    Var(MODE_GENERAL, "DEVICETYPE", "DeviceType", PAR_META);
    Var(MODE_GENERAL, "DEVICETAG1", "tag1");
    Var(MODE_GENERAL, "DEVICETAG2", "tag2");
    Var(MODE_ONLINE, "DEVICEMEASUREDVALUE1", "pv1").statusId = "pv1_status";
    Var(MODE_ONLINE, "DEVICEMEASUREDVALUE2", "pv2");
    Var(MODE_ONLINE, "DEVICESTATUS", "diagnosis").kind = HEADERVARTYPE_LED;
    Var(MODE_OFFLINE, "DEVICESAVEDDATE", "SavedDate", PAR_META);
    Var(MODE_OFFLINE, "DEVICESAVEDTIME", "SavedTime", PAR_META);
    Var(MODE_ONLINE, "V0H0", "never");   // position taken by the device name
    Var(MODE_OFFLINE, "V2H1", "extra");  // a free offline position
    manager->processing = processing;
    host.resize(900, 100);
  }
  ~HeaderTest() override {
    // The band goes first, while the host, the model and the field classes still exist; the flush
    // then runs the deletions Qt has only queued.
    header = nullptr;
    kv::gui::FlushDeferredDeletes();
  }

  FramePartModel::HeaderVar& Var(int32_t mode, const std::string& mapping, const std::string& id,
                                 kv::guixml::ParType origin = kv::guixml::PAR_VARIABLE) {
    // Adds the entry or changes the one already there; through the returned reference the caller
    // sets the rest, such as kind or statusId. The label reference comes back in the recorded
    // SetVariableInfo calls: diagnosis gives diagnosis_label.
    auto& var = model->headerVars[{mode, mapping}];
    var.id = id;
    var.origin = origin;
    var.labelRef = id + "_label";
    return var;
  }

  // The default colour lies one above 0xFFFFFF and so names none. With neither logo on top, the
  // vendor logo takes no width from the fields.
  HRESULT Initialize(int32_t status, int32_t colour = 0x1000000, bool leftOnTop = false, bool rightOnTop = false) {
    return header->Initialize(model.Get(), manager->GetUnknown(), processing.Get(), status, &host, leftOnTop,
                              rightOnTop, colour, "Module01", 20000);
  }
  CGuiHeaderBase& Base() { return *header->Base(); }
  // The cast relies on the fixture's registered classes making each field a RecordingField.
  // Callers rule out an empty position first, as VarAt does.
  RecordingField* Field(int32_t row, int32_t column) {
    return static_cast<RecordingField*>(Base().Control(row, column));
  }
  std::string VarAt(int32_t row, int32_t column) {
    return Base().Created(row, column) ? Field(row, column)->varId : "";
  }
  // The variables of the nine positions, row by row ("" for an empty one).
  std::vector<std::string> Grid() {
    std::vector<std::string> grid;
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c) grid.push_back(VarAt(r, c));
    return grid;
  }
  kv::gui::InProcessClasses classes{kHeaderFieldClasses};
  std::shared_ptr<kv::gftest::CallLog> log = std::make_shared<kv::gftest::CallLog>();
  kv::ComPtr<FramePartModel> model = kv::MakeCom<FramePartModel>();
  kv::ComPtr<kv::gftest::FakeObserverManager> manager = kv::MakeCom<kv::gftest::FakeObserverManager>(log);
  kv::ComPtr<kv::gftest::RecordingProcessing> processing = kv::MakeCom<kv::gftest::RecordingProcessing>(log);
  QWidget host;
  kv::ComPtr<CHeaderControl> header = kv::MakeCom<CHeaderControl>();
};

// The fixed table puts name and type in column 0, the tags in column 1 and the saved date and time
// in column 2. Row 2 is left to the description, where only V2H1 has an offline variable, so its
// outer two positions stay empty.
TEST_F(HeaderTest, OfflineShowsNameTypeTagsAndTheSavedDateAndTimeWithFreePlacesFromTheDescription) {
  ASSERT_EQ(Initialize(0), S_OK);
  EXPECT_EQ(Grid(), (std::vector<std::string>{"DeviceName", "tag1", "SavedDate",  //
                                              "DeviceType", "tag2", "SavedTime",  //
                                              "", "extra", ""}));
  EXPECT_FALSE(header->Online());
  EXPECT_FALSE(Base().Spans(2, 0));
  // Taken positions are not looked up again; free ones ask for "V"r"H"c of the data set.
  const auto& calls = model->calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetHeaderVarRef(2,V0H0)"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetHeaderVarRef(2,V2H2)"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetHeaderVarRef(1,DEVICEMEASUREDVALUE1)"), 0);
}

// The lamp may span because it is the only field in row 2. The online V0H0 variable does not show,
// since the device name already holds that position.
TEST_F(HeaderTest, OnlineShowsTheMeasuredValuesAndACentredStatusLampSpanningRowTwo) {
  ASSERT_EQ(Initialize(1), S_OK);
  EXPECT_EQ(Grid(), (std::vector<std::string>{"DeviceName", "tag1", "pv1",  //
                                              "DeviceType", "tag2", "pv2",  //
                                              "diagnosis", "", ""}));
  EXPECT_TRUE(header->Online());
  EXPECT_TRUE(Base().Spans(2, 0));
  // The whole list is compared, so the order counts as well: identifiers and variable information
  // follow the type, and observers are enabled last, after the state calls.
  EXPECT_EQ(Field(2, 0)->calls,
            (std::vector<std::string>{
                "ModifyStyleStatic(512,0)", "SetInHeader(1)", "SetIsDeviceStatus(1)", "SetType(2,0,12)",
                "SetModuleID(Module01)", "SetFunctionID(20000)", "SetVariableInfo(diagnosis,diagnosis_label,,1)",
                "SetState(0)", "SetStatePosition(2)", "SetIsDeviceStatus(1)", "SetState(13)", "EnableObservers(1)"}));
  EXPECT_EQ(Field(0, 2)->calls,
            (std::vector<std::string>{"ModifyStyleStatic(512,0)", "SetInHeader(1)", "SetStatusVarRef(pv1_status)",
                                      "SetType(2,0,2)", "SetModuleID(Module01)", "SetFunctionID(20000)",
                                      "SetVariableInfo(pv1,pv1_label,,1)", "SetState(0)", "EnableObservers(1)"}));
  // The first SetType argument follows the variable's origin: 1 for PAR_META here, 2 for the
  // PAR_VARIABLE measured value above.
  EXPECT_EQ(Field(0, 0)->Calls("SetType"), std::vector<std::string>{"SetType(1,0,2)"});  // a meta variable
}

// Neither variable sets a kind. Position (2,0) alone turns that into a lamp, while a like entry at
// (2,2) becomes a static field; with two fields in the row, the lamp may not span.
TEST_F(HeaderTest, AnUntypedVariableAtRowTwoColumnZeroBecomesALamp) {
  model->headerVars.erase({MODE_ONLINE, "DEVICESTATUS"});
  Var(MODE_ONLINE, "V2H0", "state");
  Var(MODE_ONLINE, "V2H2", "more");
  ASSERT_EQ(Initialize(1), S_OK);
  EXPECT_EQ(Base().Kind(2, 0), HEADERVARTYPE_LED);
  EXPECT_EQ(Field(2, 0)->Calls("SetType"), std::vector<std::string>{"SetType(2,0,12)"});
  EXPECT_EQ(Base().Kind(2, 2), kv::guixml::HEADERVARTYPE_STATIC);
  EXPECT_FALSE(Base().Spans(2, 0));  // row 2 has another field
}

TEST_F(HeaderTest, AModuleFieldTakesItsSizeThroughTheFontAndBindsTheModule) {
  Var(MODE_ONLINE, "V2H2", "trend").kind = HEADERVARTYPE_MODULE;
  // The size 120, 40 reaches the control as SetFontInfo(1,40,120), in the opposite order. The
  // first three texts take the places of variable, label and legend in SetVariableInfo, so the
  // identifier trend is not bound.
  model->headerCtrls[{MODE_ONLINE, "V2H2"}] = {"TrendModule", "Vendor.Trend", "init=1", 120, 40};
  ASSERT_EQ(Initialize(1), S_OK);
  ASSERT_TRUE(Base().Created(2, 2));
  EXPECT_EQ(Field(2, 2)->calls,
            (std::vector<std::string>{"SetBaseDisplayDlg", "SetFontInfo(1,40,120)", "SetFunctionID(20000)",
                                      "SetType(2,0,15)", "SetModuleID(Module01)", "SetFunctionID(20000)",
                                      "SetVariableInfo(TrendModule,Vendor.Trend,init=1,1)", "SetState(0)"}));
  EXPECT_FALSE(Base().Spans(2, 0));
}

TEST_F(HeaderTest, FieldsThatCannotBeBoundLeaveTheirPositionEmptyAndGoAtOnce) {
  Fields().refuseVariableInfo = {"tag1"};
  Fields().refuseObservers = {"tag2"};
  Var(MODE_ONLINE, "V2H2", "nomodule").kind = HEADERVARTYPE_MODULE;  // no control information
  Var(MODE_ONLINE, "V2H1", "");                                      // no identifier
  ASSERT_EQ(Initialize(1), S_OK);
  EXPECT_EQ(Grid(), (std::vector<std::string>{"DeviceName", "", "pv1",  //
                                              "DeviceType", "", "pv2",  //
                                              "diagnosis", "", ""}));
  // Five bound fields remain; the three refused ones were disconnected and released, and the
  // variable without identifier got no control.
  EXPECT_EQ(Fields().alive, 5);
  EXPECT_EQ(Fields().created, 8);
}

// A null manager is enough to stop the creation, and the answer is S_FALSE rather than an error.
TEST_F(HeaderTest, WithoutAllInterfacesNoFieldIsCreated) {
  EXPECT_EQ(header->Initialize(model.Get(), nullptr, processing.Get(), 0, &host, false, true, 0x1000000, "", 0),
            S_FALSE);
  EXPECT_EQ(Grid(), std::vector<std::string>(9));
  EXPECT_EQ(Fields().created, 0);
  EXPECT_FALSE(header->Online());
}

TEST_F(HeaderTest, DisconnectWithReconnectKeepsTheInterfacesForConnect) {
  ASSERT_EQ(Initialize(1), S_OK);
  RecordingField* before = Field(0, 0);
  // A second reference keeps the field readable after the band has released it.
  kv::ComPtr<RecordingField> keep(before);
  ASSERT_EQ(header->Disconnect(true), S_OK);
  EXPECT_EQ(keep->calls.back(), "Disconnect");
  EXPECT_EQ(Grid(), std::vector<std::string>(9));
  EXPECT_FALSE(header->Connected());

  ASSERT_EQ(header->Connect(1), S_OK);
  EXPECT_EQ(Grid()[2], "pv1");
  EXPECT_EQ(Grid()[6], "diagnosis");
  EXPECT_TRUE(header->Online());

  // Without reconnection the interfaces go: a later Connect creates nothing.
  ASSERT_EQ(header->Disconnect(false), S_OK);
  // Success from Connect does not mean that fields exist: the result of CreateFields is not passed
  // on, so the grid is checked.
  ASSERT_EQ(header->Connect(1), S_OK);
  EXPECT_EQ(Grid(), std::vector<std::string>(9));
}

TEST_F(HeaderTest, AGrownHeightAsksTheHostForRoomOnce) {
  LayoutRequests requests;
  host.installEventFilter(&requests);
  ASSERT_EQ(Initialize(0), S_OK);
  header->Widget()->resize(900, 80);
  QCoreApplication::sendPostedEvents(&host, QEvent::LayoutRequest);
  int32_t height = 0;
  ASSERT_EQ(header->GetNeededHeight(&height), S_OK);
  // Three rows of the tallest field: 3 * 20.
  EXPECT_EQ(height, 60);
  // Initialize and the new size may each have asked, so only a lower bound is checked and later
  // counts are compared with this one.
  const int first = requests.count;
  EXPECT_GE(first, 1);

  EXPECT_EQ(header->LayoutDisplay(), S_OK);  // the same height: no request
  QCoreApplication::sendPostedEvents(&host, QEvent::LayoutRequest);
  EXPECT_EQ(requests.count, first);

  // Label, value, unit and height. Only the height changes, from 20 to 31, so the needed width
  // stays and the growth to 3 * 31 = 93 alone causes the one further request.
  Fields().dimensions["tag2"] = {60, 80, 0, 31};  // a taller field
  EXPECT_EQ(header->LayoutDisplay(), S_OK);
  QCoreApplication::sendPostedEvents(&host, QEvent::LayoutRequest);
  EXPECT_EQ(requests.count, first + 1);
  ASSERT_EQ(header->GetNeededHeight(&height), S_OK);
  EXPECT_EQ(height, 93);
  EXPECT_EQ(header->GetNeededHeight(nullptr), S_OK);
  host.removeEventFilter(&requests);
}

TEST_F(HeaderTest, FieldsAreToldTheirColumnsWidths) {
  Fields().dimensions["tag1"] = {90, 40, 0, 20};
  Fields().dimensions["SavedDate"] = {50, 100, 12, 20};
  ASSERT_EQ(Initialize(0), S_OK);
  header->Widget()->resize(1200, 80);
  // Column 1 takes the widest label, 90 from tag1, and the widest value, 80 from tag2, so tag2 is
  // told a mix of both.
  EXPECT_EQ(Field(1, 1)->layout, (std::vector<int32_t>{90, 80, 0}));
  // The unit counts towards the column's value width: 100 + 12 + 5 = 117. SavedDate gets that less
  // its unit and gap, while SavedTime, which has no unit, gets all of it.
  EXPECT_EQ(Field(0, 2)->layout, (std::vector<int32_t>{60, 100, 12}));  // 117 for the column, less 17
  EXPECT_EQ(Field(1, 2)->layout, (std::vector<int32_t>{60, 117, 0}));
}

TEST_F(HeaderTest, BackgroundColourIsTakenOnlyWhenItNamesAColour) {
  ASSERT_EQ(Initialize(0, 0x1000000), S_OK);
  EXPECT_FALSE(header->HasBackground());
  header = kv::MakeCom<CHeaderControl>();
  // The low byte is red, so this value is red and not blue. The setup also carries the colour to
  // the base, which is why the vendor logo's background is checked too.
  ASSERT_EQ(Initialize(0, 0x0000FF), S_OK);  // 0x00BBGGRR
  EXPECT_TRUE(header->HasBackground());
  EXPECT_EQ(header->Background(), QColor(255, 0, 0));
  EXPECT_EQ(Base().VendorLogo()->Background(), QColor(255, 0, 0));
}

TEST_F(HeaderTest, TheVendorLogoIsTheLastListedFileElseTheLibrarysPicture) {
  const std::string dir = ::testing::TempDir();
  QImage small(30, 20, QImage::Format_RGB32);
  small.fill(Qt::blue);
  ASSERT_TRUE(small.save(QString::fromStdString(dir + "vendor.png")));
  SafeArray list(VT_VARIANT, 2);
  // The first entry names no file and the second a picture 30 wide, so the width tells which one
  // was loaded.
  EXPECT_EQ(list.PutElement(0, Variant(std::string(dir + "missing.png"))), S_OK);
  EXPECT_EQ(list.PutElement(1, Variant(std::string(dir + "vendor.png"))), S_OK);
  model->logos = Variant(std::move(list));
  ASSERT_EQ(Initialize(0), S_OK);
  int32_t width = 0, height = 0;
  EXPECT_EQ(Base().VendorLogo()->GetSize(&width, &height), S_OK);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(Base().VendorLogoFile(), dir + "vendor.png");

  header = kv::MakeCom<CHeaderControl>();
  SafeArray missing(VT_VARIANT, 1);
  EXPECT_EQ(missing.PutElement(0, Variant(std::string(dir + "missing.png"))), S_OK);
  model->logos = Variant(std::move(missing));
  ASSERT_EQ(Initialize(0), S_OK);
  EXPECT_EQ(Base().VendorLogo()->GetSize(&width, &height), S_OK);
  EXPECT_EQ(width, kDefaultVendorLogoWidth);
  EXPECT_EQ(height, kDefaultVendorLogoHeight);
}

TEST_F(HeaderTest, TheDeviceLogoComesFromTheLeftMappingAndIsShownBesideTheFields) {
  const std::string file = ::testing::TempDir() + "device.png";
  QImage logo(40, 50, QImage::Format_RGB32);
  logo.fill(Qt::darkGreen);
  ASSERT_TRUE(logo.save(QString::fromStdString(file)));
  Var(MODE_OFFLINE, "LEFT", "DeviceLogo");  // not general: the data set's mode is asked next
  model->parameterRefs["DeviceLogo"] = file;
  // With the device logo on top and the vendor logo not, the layout shows it whatever the width.
  ASSERT_EQ(Initialize(0, 0x1000000, /*leftOnTop=*/true, /*rightOnTop=*/false), S_OK);
  ASSERT_TRUE(Base().HasDeviceLogo());
  header->Widget()->resize(1000, 80);
  // The band itself is never shown, so isVisible would be false in any case; isHidden tells what
  // the layout decided.
  EXPECT_FALSE(Base().DeviceLogo()->isHidden());
  // The logo's width of 40 plus the gap of 5.
  EXPECT_EQ(Base().Host(0, 0)->Left(), 45);  // beside the logo

  model->parameterRefs["DeviceLogo"] = ::testing::TempDir() + "nothing.png";
  header = kv::MakeCom<CHeaderControl>();
  ASSERT_EQ(Initialize(0), S_OK);
  EXPECT_FALSE(Base().HasDeviceLogo());
}

TEST_F(HeaderTest, LanguageAndLockReachEveryField) {
  ASSERT_EQ(Initialize(0), S_OK);
  ASSERT_EQ(header->LockGUI(), S_OK);
  ASSERT_EQ(header->UnlockGUI(), S_OK);
  ASSERT_EQ(header->OnLanguageIDChange(model.Get()), S_OK);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c)
      if (Base().Created(r, c)) {
        // One LockGUI, one UnlockGUI and one language call add up to 3; a failure prints row and
        // column.
        EXPECT_EQ(Field(r, c)->Calls("LockGUI").size() + Field(r, c)->Calls("UnlockGUI").size() +
                      Field(r, c)->Calls("OnLanguageIDChange(model)").size(),
                  3u)
            << r << c;
      }
}

TEST_F(HeaderTest, AFieldHoldingTheHeaderDoesNotKeepItAlive) {
  ASSERT_EQ(Initialize(1), S_OK);
  kv::ComPtr<RecordingField> field(Field(0, 0));
  ASSERT_TRUE(field->owner);
  kv::ComPtr<IBaseDisplayDlg> owner = QueryAs<IBaseDisplayDlg>(field->owner.Get());
  // Dropping the only reference to the band runs its destructor, which detaches the link and calls
  // RemoveFields(0); that disconnects the field held here.
  header = nullptr;  // released without Disconnect: its fields are disconnected
  EXPECT_EQ(field->calls.back(), "Disconnect");
  EXPECT_EQ(owner->LayoutDisplay(), S_OK);  // the link outlives the band harmlessly
}

}  // namespace
}  // namespace kv::fparts::test
