/*
 * Drives a parameter page and a stack of such pages through their COM-style interfaces, inside a
 * Qt window whose cursor, clock and beeper are fakes. One fixture hosts a single page, the other a
 * stack that opens, covers and closes pages. Both attach a recording sink that turns events into
 * strings; a test acts, then takes the recorded strings and compares them in order, so a take in
 * the middle of a test also discards noise from earlier steps. Queued work moves when the rig's
 * loop is run or its time is advanced. The last test fills a stack with sample data and grabs
 * pictures of it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/DisplayControl.h"
#include "paramcontrols/testsupport/ParamFakes.h"
#include "platform/com/ErrorInfo.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/Keys.h"
#include "platform/gui/PropertyBags.h"

namespace {

using namespace kv::brv;
using kv::brv::test::ForeignButton;
using kv::brv::test::ParamControlsRig;
using kv::brv::test::RecordingDisplayEvents;
using kv::brv::test::RecordingStackEvents;
using Strings = std::vector<std::string>;

// Hosts one page at run time with its item collection ready and its events recorded. Tests add
// items through the helpers, which also make the new control visible, and compare positions
// counted from 1.
class PageTest : public ::testing::Test {
protected:
  void SetUp() override {
    rig.host.resize(640, 480);
    rig.host.activateWindow();
    // Qt gives keyboard focus only to widgets of the active window, so the focus tests depend on
    // this call.
    QApplication::setActiveWindow(&rig.host);
    host = rig.Add(kProgIdBRVDisplay, "page", QRect(0, 0, 400, 300));
    ASSERT_NE(host, nullptr);
    page = host->As<IBRVDisplay>();
    EXPECT_EQ(page->SetEventSink(events.Get()), S_OK);
    EXPECT_EQ(page->get_Items(items.ReleaseAndGetAddressOf()), S_OK);
    // Runs whatever the set-up has queued, so that it does not mix with the first steps of a test.
    rig.loop.RunPending();
  }
  // Detaches the sink while both sides still exist. Members are destroyed in reverse order after
  // this, so the events object would lose the fixture's reference before the page does.
  void TearDown() override { EXPECT_EQ(page->SetEventSink(nullptr), S_OK); }

  // Adds a parameter and shows its row. An empty name lets the collection choose one. The position
  // may be a number counted from 1 or the name of an item, and the new item goes in front of it;
  // an empty position appends.
  kv::ComPtr<IBRVParam> Param(const std::string& name, int32_t type = brvTypeString, const Variant& at = Variant()) {
    kv::ComPtr<IBRVParam> p;
    EXPECT_EQ(items->AddParameter(name, type, at, p.ReleaseAndGetAddressOf()), S_OK);
    Show(p.Get());
    return p;
  }
  // The counterpart of Param for action lines. Both kinds share one collection, so an action takes
  // up a position and shifts the parameters behind it.
  kv::ComPtr<IBRVAction> Action(const std::string& name, int32_t type = ddtypeMenu, const Variant& at = Variant()) {
    kv::ComPtr<IBRVAction> a;
    EXPECT_EQ(items->AddAction(name, type, at, a.ReleaseAndGetAddressOf()), S_OK);
    kv::gui::ControlHost* h = nullptr;
    EXPECT_EQ(a->get_Control(&h), S_OK);
    h->SetVisible(true);
    return a;
  }
  static void Show(IBRVParam* p) {
    kv::gui::ControlHost* h = nullptr;
    EXPECT_EQ(p->get_Control(&h), S_OK);
    h->SetVisible(true);
  }
  static kv::ComPtr<IBRVEdit> Row(IBRVParam* p) {
    kv::gui::ControlHost* h = nullptr;
    EXPECT_EQ(p->get_Control(&h), S_OK);
    return h->As<IBRVEdit>();
  }
  // The collection hands out plain IUnknown pointers for both kinds of item, so each interface is
  // asked for in turn. An object that is neither, or one without a control, gives an empty name.
  static std::string NameOf(IUnknown* item) {
    kv::gui::ControlHost* h = nullptr;
    if (auto p = kv::QueryAs<IBRVParam>(item)) {
      EXPECT_EQ(p->get_Control(&h), S_OK);
    }
    if (auto a = kv::QueryAs<IBRVAction>(item)) {
      EXPECT_EQ(a->get_Control(&h), S_OK);
    }
    return h ? h->Name() : "";
  }
  // Reads the whole collection by position, from 1 up to and including the count, so the result
  // shows the order as well as the content.
  Strings Names() {
    Strings names;
    int32_t n = 0;
    EXPECT_EQ(items->Count(&n), S_OK);
    for (int32_t i = 1; i <= n; ++i) {
      kv::ComPtr<IUnknown> item;
      EXPECT_EQ(items->Item(Variant(i), item.ReleaseAndGetAddressOf()), S_OK);
      names.push_back(NameOf(item.Get()));
    }
    return names;
  }
  // Fetches a picture from the page's own image list, so an icon shown by a row can be compared
  // with the one the page would hand out for that id.
  kv::gui::Picture Image(int32_t id) {
    kv::ComPtr<IBRVImageList> store;
    EXPECT_EQ(page->get_ImageList(store.ReleaseAndGetAddressOf()), S_OK);
    kv::gui::Picture p;
    EXPECT_EQ(store->get_Image(id, &p), S_OK);
    return p;
  }
  // Gives access to the class behind the interface, for handlers and scroll data the tests call
  // directly. The cast is unchecked and holds only while the page is created from
  // kProgIdBRVDisplay.
  BRVDisplay& Impl() { return *static_cast<BRVDisplay*>(page.Get()); }

  // Declared first and so destroyed last: the interface pointers below are released before the rig
  // that hosts the controls goes away.
  ParamControlsRig rig;
  kv::gui::ControlHost* host = nullptr;
  kv::ComPtr<IBRVDisplay> page;
  kv::ComPtr<IBRVCollection> items;
  kv::ComPtr<RecordingDisplayEvents> events = kv::MakeCom<RecordingDisplayEvents>();
};

TEST_F(PageTest, ItemsAreNamedPlacedAndAnnouncedInOrder) {
  Param("");
  // Each event carries the position of its item. A new parameter reports its status before its
  // layout; an action, below, reports a layout alone.
  EXPECT_EQ(events->Take(), (Strings{"ParameterStatusChange(1)", "ParameterLayout(1)"}));
  Action("");
  EXPECT_EQ(events->Take(), (Strings{"ActionLayout(2)"}));
  // Chosen names continue one number across both kinds: with Parameter1 and Action2 present, this
  // third item becomes Parameter3 although it is placed at position 1.
  Param("", brvTypeInteger, Variant(int32_t(1)));  // first
  // A position that names no item is not an error; the item is appended. The number 0 on the next
  // line behaves the same way.
  Param("Last", brvTypeString, Variant("no such item"));
  Param("Zero", brvTypeString, Variant(int32_t(0)));
  Action("Before", ddtypeMethod, Variant("last"));  // keys ignore case
  // Traced: Parameter1, Action2; then Parameter3 goes in front; Last and Zero are appended; Before
  // is put ahead of Last, which gives this order.
  EXPECT_EQ(Names(), (Strings{"Parameter3", "Parameter1", "Action2", "Before", "Last", "Zero"}));
  // A name another control of the page has is refused, and nothing is added.
  kv::ComPtr<IBRVParam> twin;
  EXPECT_TRUE(FAILED(items->AddParameter("ZERO", brvTypeString, Variant(), twin.ReleaseAndGetAddressOf())));
  EXPECT_EQ(Names().size(), 6u);
}

TEST_F(PageTest, LookupsAndRemovalsReportTheCollectionsErrors) {
  auto a = Param("A");
  auto b = Param("B");
  int32_t index = 0;
  EXPECT_EQ(items->GetIndexOf(Variant(static_cast<IUnknown*>(b.Get())), &index), S_OK);
  EXPECT_EQ(index, 2);
  // Two items exist, so 3 is one past the end. GetIndexOf answers with its own error code and also
  // leaves an error record, which the next lines read.
  EXPECT_EQ(items->GetIndexOf(Variant(int32_t(3)), &index), kErrNotInCollection);
  const auto record = kv::GetErrorInfo();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->source, "clsBRVCollection");
  EXPECT_EQ(record->description, "Object not in collection.");
  kv::ComPtr<IUnknown> item;
  // Item tells two failures apart: an unknown name is an invalid call, while a number beyond the
  // count, here 7 of 2, is a subscript error.
  EXPECT_EQ(items->Item(Variant("nope"), item.ReleaseAndGetAddressOf()), HResultOfError(kErrInvalidCall));
  EXPECT_EQ(items->Item(Variant(int32_t(7)), item.ReleaseAndGetAddressOf()), HResultOfError(kErrSubscript));
  // A foreign object is ignored; a key removes the item and its control.
  auto stranger = kv::MakeCom<RecordingDisplayEvents>();
  EXPECT_EQ(items->Remove(Variant(static_cast<IUnknown*>(stranger.Get()))), S_OK);
  EXPECT_EQ(items->Remove(Variant("a")), S_OK);
  EXPECT_EQ(Names(), (Strings{"B"}));
  kv::gui::ControlCollection* controls = nullptr;
  EXPECT_EQ(page->get_ControlsCollection(&controls), S_OK);
  EXPECT_EQ(controls->Item("A"), nullptr);
  kv::gui::ControlHost* gone = nullptr;
  // The variable a still keeps the removed parameter alive. Asking it for its control succeeds but
  // yields null, so a caller that holds on to an item must check the pointer and not just the
  // result.
  EXPECT_EQ(a->get_Control(&gone), S_OK);
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(items->RemoveAll(), S_OK);
  EXPECT_TRUE(Names().empty());
}

// Each case sets a combination of flags and checks what the row shows. An error outranks a change,
// and a needed value outranks a dynamic one, when the picture is chosen. The last case shows that
// the normal state takes back colour and lock.
TEST_F(PageTest, StateShowsPictureColourAndLock) {
  auto p = Param("P");
  auto row = Row(p.Get());
  events->Take();
  struct Case {
    int32_t state;
    int32_t image;
    uint32_t colour;
    bool locked;
  } cases[] = {
      {brvStateChanged | brvStateError, brvImageInputErr, 0x0000FF, false},
      {brvStateReadOnly | brvStateDataDirty, brvImageChanged, 0xFF0000, true},
      {brvStateNeeded | brvStateDynamic, brvImageNeeded, 0x007F00, false},
      {brvStateNormal, brvImageInfo, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p->put_ParamState(c.state), S_OK);
    kv::gui::Picture icon;
    EXPECT_EQ(row->get_Icon2Picture(&icon), S_OK);
    EXPECT_TRUE(icon == Image(c.image)) << c.state;
    // Preset to a value that no case expects, so a getter that succeeds without writing anything
    // would be noticed. The lock below is preset to the opposite of the expected value for the
    // same reason.
    uint32_t colour = 1;
    EXPECT_EQ(row->get_ValueForeColor(&colour), S_OK);
    EXPECT_EQ(colour, c.colour) << c.state;
    bool locked = !c.locked;
    EXPECT_EQ(row->get_Locked(&locked), S_OK);
    EXPECT_EQ(locked, c.locked) << c.state;
  }
  events->Take();
  EXPECT_EQ(p->put_ParamState(brvStateReadOnly), S_OK);
  // Writing the state the parameter already has raises no event, so the two writes give a single
  // status change.
  EXPECT_EQ(p->put_ParamState(brvStateReadOnly), S_OK);
  EXPECT_EQ(events->Take(), (Strings{"ParameterStatusChange(1)"}));
}

// The picture follows the number of value writes, which are counted even while the row is not
// dynamic: after an odd number it is the second dynamic picture, after an even number the first.
TEST_F(PageTest, ADynamicRowAlternatesItsPicturesOnEveryValueWrite) {
  auto p = Param("P");
  auto row = Row(p.Get());
  auto icon = [&] {
    kv::gui::Picture pic;
    EXPECT_EQ(row->get_Icon2Picture(&pic), S_OK);
    return pic;
  };
  EXPECT_EQ(p->put_ParamValue(Variant("1")), S_OK);
  EXPECT_TRUE(icon() == Image(brvImageInfo));  // not dynamic: unchanged
  EXPECT_EQ(p->put_ParamState(brvStateDynamic), S_OK);
  // The write of "1" above came before the state was dynamic and still counts, so the row starts
  // with the second picture. Writing "2" then gives the first and "3" the second again.
  EXPECT_TRUE(icon() == Image(brvImageDynamic2));  // one write so far
  events->Take();
  EXPECT_EQ(p->put_ParamValue(Variant("2")), S_OK);
  EXPECT_TRUE(icon() == Image(brvImageDynamic1));
  EXPECT_EQ(p->put_ParamValue(Variant("3")), S_OK);
  EXPECT_TRUE(icon() == Image(brvImageDynamic2));
  // Alternating the picture is a matter of display: the state itself stays the same, so no status
  // change may be reported for these writes.
  for (const std::string& e : events->Take()) EXPECT_NE(e, "ParameterStatusChange(1)");
}

TEST_F(PageTest, TheRowsValidationComesBackAsState) {
  auto p = Param("P", brvTypeInteger);
  events->Take();
  kv::gui::ControlHost* h = nullptr;
  EXPECT_EQ(p->get_Control(&h), S_OK);
  // The row's text box is an inner child of the hosted widget. Setting text on it takes the path
  // of real input, from the row's validation to the parameter's state and then to the page's
  // events.
  auto* line = h->Widget()->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  // The parameter itself implements the interface through which its row reports, so a test can
  // call it in place of the row.
  auto sink = kv::QueryAs<IBRVEditEvents>(p.Get());
  // 99999 is more than a row of integer type accepts, so the parameter gets a range error and both
  // error flags.
  line->setText("99999");  // the row reports the change
  int32_t state = 0, error = 0;
  EXPECT_EQ(p->get_ParamState(&state), S_OK);
  EXPECT_EQ(p->get_ParamError(&error), S_OK);
  EXPECT_EQ(error, brvErrorRange);
  // The mask leaves other state bits out of the comparison, and both error bits have to be set
  // together.
  EXPECT_EQ(state & (brvStateError | brvStateRangeError), brvStateError | brvStateRangeError);
  EXPECT_EQ(events->Take(), (Strings{"ParameterStatusChange(1)", "ParameterChange(1)"}));
  line->setText("12");
  EXPECT_EQ(p->get_ParamState(&state), S_OK);
  EXPECT_EQ(state & (brvStateError | brvStateRangeError), 0);
  // Going back to a valid value changes the state again, so the status change is reported once
  // more, ahead of the change of value.
  EXPECT_EQ(events->Take(), (Strings{"ParameterStatusChange(1)", "ParameterChange(1)"}));
  EXPECT_EQ(sink->Click(), S_OK);  // nothing new to read back
  EXPECT_EQ(events->Take(), (Strings{"ParameterClick(1)"}));
}

TEST_F(PageTest, ActionLinesChooseTheirPictureAndClick) {
  auto folder = Action("F", ddtypeMenu);
  // This type has no picture of its own, which the test expects as a none picture and not as a
  // failure.
  auto other = Action("O", 3);
  kv::gui::ControlHost* h = nullptr;
  EXPECT_EQ(folder->get_Control(&h), S_OK);
  kv::gui::Picture icon;
  EXPECT_EQ(h->As<IBRVMenuItem>()->get_Icon(&icon), S_OK);
  EXPECT_TRUE(icon == Image(brvImageFolder));
  EXPECT_EQ(other->get_Control(&h), S_OK);
  EXPECT_EQ(h->As<IBRVMenuItem>()->get_Icon(&icon), S_OK);
  EXPECT_TRUE(icon.IsNone());
  events->Take();
  auto sink = kv::QueryAs<IBRVMenuItemEvents>(folder.Get());
  EXPECT_EQ(sink->Click(), S_OK);
  EXPECT_EQ(folder->get_Control(&h), S_OK);
  // With its button mode off, the line no longer counts as an action to click: the same call now
  // arrives as a plain Click of the page, without a position.
  EXPECT_EQ(h->As<IBRVMenuItem>()->put_ButtonMode(brvbuttonNone), S_OK);
  EXPECT_EQ(sink->Click(), S_OK);
  EXPECT_EQ(events->Take(), (Strings{"ActionClick(1)", "Click()"}));
}

// Twelve rows and one action are more than the 300 pixel high page can show, so the test sees both
// the common label width and the scroll range.
TEST_F(PageTest, RowsLineUpInCommonColumnsAndTheListScrolls) {
  EXPECT_EQ(page->put_HorizontalSpacing(4), S_OK);
  EXPECT_EQ(page->put_VerticalSpacing(3), S_OK);
  EXPECT_EQ(page->put_MenuItemHeight(20), S_OK);
  EXPECT_EQ(page->put_Redraw(true), S_OK);
  for (int i = 0; i < 12; ++i) {
    auto p = Param("");
    kv::ComPtr<IBRVEdit> row = Row(p.Get());
    // Label lengths run through one, two and three letters, so equal widths can only come from a
    // common column and not from equal texts.
    EXPECT_EQ(row->put_LabelText(std::string(i % 3 + 1, 'W')), S_OK);
  }
  Action("");
  ASSERT_EQ(page->SetColumnLayout(0, 1, 0, 0), S_OK);
  int32_t label = -1;
  for (int i = 1; i <= 12; ++i) {
    kv::ComPtr<IUnknown> item;
    EXPECT_EQ(items->Item(Variant(int32_t(i)), item.ReleaseAndGetAddressOf()), S_OK);
    int32_t w = 0;
    EXPECT_EQ(Row(kv::QueryAs<IBRVParam>(item.Get()).Get())->get_LabelWidth(&w), S_OK);
    // The first row's width becomes the reference for all rows; -1 marks that none has been read
    // yet.
    if (label < 0) label = w;
    EXPECT_EQ(w, label) << i;  // one automatic width for every row
  }
  const ScrollRange range = Impl().CurrentScrollRange();
  EXPECT_TRUE(range.shown);
  // One small scroll step equals the menu item height of 20 set above.
  EXPECT_EQ(range.smallChange, 20);
  // The last item gets the focus: the list scrolls its bottom into view.
  ASSERT_EQ(page->SetItemFocus(Variant(int32_t(13))), S_OK);
  EXPECT_EQ(Impl().ScrollPosition(), range.max);
  // With its controls removed the page has nothing to scroll, so the range must be withdrawn as
  // well.
  EXPECT_EQ(page->RemoveControls(), S_OK);
  EXPECT_FALSE(Impl().CurrentScrollRange().shown);
}

// The page's widget may go before the page does (a dialog that holds it is deleted at once, as a
// message window is) while a button of the page holds the focus: the focus change that the
// button's end causes reaches no handler of the half-destroyed widget.
TEST_F(PageTest, AWidgetThatGoesWithTheFocusInsideCallsNoFocusHandler) {
  kv::ComPtr<IBRVButtons> buttons;
  ASSERT_EQ(page->get_Buttons(buttons.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<IBRVButton> ok;
  ASSERT_EQ(buttons->AddButton("", "OK", Variant(), ok.ReleaseAndGetAddressOf()), S_OK);
  QPushButton* button = nullptr;
  ASSERT_EQ(ok->get_Control(&button), S_OK);
  ASSERT_NE(button, nullptr);
  button->setVisible(true);
  button->setFocus();
  // The premise of the test: without the focus inside the widget, deleting it would cause no focus
  // change and the test would prove nothing.
  ASSERT_TRUE(button->hasFocus());
  // Deletes the widget behind the host's back. The host must then report null, and the page object
  // lives on without a widget, since TearDown still calls it.
  delete host->Widget();
  EXPECT_EQ(host->Widget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(PageTest, ButtonsLayOutAndClickAfterTheHandlerReturned) {
  kv::ComPtr<IBRVButtons> buttons;
  EXPECT_EQ(page->get_Buttons(buttons.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<IBRVButton> ok, cancel, first;
  ASSERT_EQ(buttons->AddButton("", "OK", Variant(), ok.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(buttons->AddButton("", "&Cancel", Variant(), cancel.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(buttons->AddButton("First", "A", Variant(int32_t(1)), first.ReleaseAndGetAddressOf()), S_OK);
  // The numbers are positions at the time of adding. The third button goes to the front and so
  // reports 1, which moves OK to 2 and Cancel to 3.
  EXPECT_EQ(events->Take(), (Strings{"ButtonLayout(1)", "ButtonLayout(2)", "ButtonLayout(1)"}));
  int32_t index = 0;
  // Names do not follow later moves: Cancel was added second and stays Button2 although it now
  // stands third. The key ignores case.
  EXPECT_EQ(buttons->GetIndexOf(Variant("button2"), &index), S_OK);
  EXPECT_EQ(index, 3);
  QPushButton* widget = nullptr;
  EXPECT_EQ(ok->get_Control(&widget), S_OK);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->objectName().toStdString(), "Button1");
  // The click reaches the page only after the click handler has returned.
  widget->click();
  EXPECT_TRUE(events->Take().empty());
  rig.loop.RunPending();
  // The click reports the current position of OK, which is 2, not the number in its name.
  EXPECT_EQ(events->Take(), (Strings{"ButtonClick(2)"}));
  // Automatic firing counts down on the 100 ms timer.
  EXPECT_EQ(cancel->put_AutoFireDelay(250), S_OK);
  int32_t delay = 0;
  rig.loop.AdvanceTime(100);
  EXPECT_EQ(cancel->get_AutoFireDelay(&delay), S_OK);
  EXPECT_EQ(delay, 150);
  rig.loop.AdvanceTime(100);
  EXPECT_EQ(cancel->get_AutoFireDelay(&delay), S_OK);
  EXPECT_EQ(delay, 50);
  rig.loop.AdvanceTime(100);
  EXPECT_EQ(cancel->get_AutoFireDelay(&delay), S_OK);
  EXPECT_EQ(delay, -1);
  rig.loop.RunPending();
  EXPECT_EQ(events->Take(), (Strings{"ButtonClick(3)"}));
  // Emptied and filled again, the bar fires automatically again.
  EXPECT_EQ(buttons->RemoveAll(), S_OK);
  kv::ComPtr<IBRVButton> again;
  EXPECT_EQ(buttons->AddButton("", "Again", Variant(), again.ReleaseAndGetAddressOf()), S_OK);
  // A delay equal to one step fires on the first tick, so reaching zero is enough.
  EXPECT_EQ(again->put_AutoFireDelay(100), S_OK);
  rig.loop.AdvanceTime(100);
  rig.loop.RunPending();
  EXPECT_EQ(events->Take(), (Strings{"ButtonLayout(1)", "ButtonClick(1)"}));
  EXPECT_EQ(buttons->GetIndexOf(Variant(int32_t(5)), &index), kErrNotInCollection);
  // The buttons share the error code of the item collection but name themselves as its source.
  EXPECT_EQ(kv::GetErrorInfo()->source, "clsBRVButtons");
}

TEST_F(PageTest, ButtonsAreFoundByTheIdentityOfTheObjectHandedIn) {
  kv::ComPtr<IBRVButtons> buttons;
  EXPECT_EQ(page->get_Buttons(buttons.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<IBRVButton> ok, cancel;
  ASSERT_EQ(buttons->AddButton("", "OK", Variant(), ok.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(buttons->AddButton("", "Cancel", Variant(), cancel.ReleaseAndGetAddressOf()), S_OK);
  int32_t index = 0;
  // Any interface pointer of our button names it.
  EXPECT_EQ(buttons->GetIndexOf(Variant(kv::QueryAs<IUnknown>(cancel.Get()).Get()), &index), S_OK);
  EXPECT_EQ(index, 2);
  // Another implementation of the button interface is not in the collection, and removing it
  // removes nothing.
  auto foreign = kv::MakeCom<ForeignButton>();
  // The inner cast goes through the button interface, so the object offered looks like a button
  // and can be turned down only because it is not a member.
  const Variant stranger(static_cast<IUnknown*>(static_cast<IBRVButton*>(foreign.Get())));
  EXPECT_EQ(buttons->GetIndexOf(stranger, &index), kErrNotInCollection);
  EXPECT_EQ(kv::GetErrorInfo()->description, "Object not in collection.");
  // Removing a stranger succeeds, unlike looking it up, so a caller cannot tell from the result
  // whether anything was removed; the count can.
  ASSERT_EQ(buttons->Remove(stranger), S_OK);
  int32_t count = 0;
  EXPECT_EQ(buttons->Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(buttons->Remove(Variant(static_cast<IUnknown*>(ok.Get()))), S_OK);
  EXPECT_EQ(buttons->Count(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(PageTest, EscapeClosesTheToolTipAndTheHeldEndOfEditFollowsTheNextRow) {
  EXPECT_EQ(page->put_Redraw(true), S_OK);
  auto a = Param("A");
  auto b = Param("B");
  EXPECT_EQ(page->LayoutControls(false), S_OK);
  events->Take();
  ASSERT_EQ(page->SetItemFocus(Variant("A")), S_OK);
  // Takes all recorded events and keeps the starts and ends of editing. Each call empties the
  // record, so an empty result speaks only for the time since the previous call.
  auto startsAndEnds = [&] {
    Strings r;
    for (const auto& e : events->Take())
      if (e.rfind("ParameterStartEdit", 0) == 0 || e.rfind("ParameterEndEdit", 0) == 0) r.push_back(e);
    return r;
  };
  EXPECT_EQ(startsAndEnds(), (Strings{"ParameterStartEdit(1)"}));
  kv::ComPtr<IBRVToolTip> tip;
  ASSERT_EQ(page->DisplayToolTip(Variant("A"), 2, tip.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(Impl().ToolTipShown());
  EXPECT_TRUE(startsAndEnds().empty());  // the end of A's edit is held
  // Escape closes the tool tip and A edits on, without a second start.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to whichever widget has the focus now, because showing the tool tip may have moved it
  // away from the row.
  QApplication::sendEvent(QApplication::focusWidget(), &escape);
  EXPECT_FALSE(Impl().ToolTipShown());
  EXPECT_TRUE(startsAndEnds().empty());
  // A second tool tip, then row B: A's held end comes before B's start.
  ASSERT_EQ(page->DisplayToolTip(Variant("A"), 1, tip.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(page->SetItemFocus(Variant("B")), S_OK);
  // The end held back for A must not get lost or come late: a host sees A finished before B
  // begins, and the tool tip is closed on the way.
  EXPECT_EQ(startsAndEnds(), (Strings{"ParameterEndEdit(1,0)", "ParameterStartEdit(2)"}));
  EXPECT_FALSE(Impl().ToolTipShown());
}

// The page previews every key; one without a virtual-key code (".", "-", ",") is not swallowed.
TEST_F(PageTest, KeysWithoutAVirtualKeyCodeReachTheFocusedRow) {
  EXPECT_EQ(page->put_Redraw(true), S_OK);
  auto a = Param("A");
  EXPECT_EQ(page->LayoutControls(false), S_OK);
  ASSERT_EQ(page->SetItemFocus(Variant("A")), S_OK);
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(edit, nullptr);
  const std::pair<Qt::Key, const char*> keys[] = {
      {Qt::Key_1, "1"}, {Qt::Key_Period, "."}, {Qt::Key_Minus, "-"}, {Qt::Key_Comma, ","}};
  for (const auto& [key, text] : keys) {
    // A line edit inserts the text of a key event, not its key code, so the text has to be passed
    // along.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  }
  // The digit serves as the ordinary case; the three signs after it must arrive as well and in the
  // order typed.
  EXPECT_EQ(edit->text().toStdString(), "1.-,");
}

TEST_F(PageTest, TheActiveItemIsTheFocusedOneElseTheOneUnderThePointer) {
  EXPECT_EQ(page->put_Redraw(true), S_OK);
  for (int i = 0; i < 3; ++i) Param("");
  EXPECT_EQ(page->LayoutControls(false), S_OK);
  // Without an active window no item has the focus, which leaves the pointer as the only source
  // for the answer.
  QApplication::setActiveWindow(nullptr);
  kv::gui::ControlHost* third = nullptr;
  kv::ComPtr<IUnknown> item;
  EXPECT_EQ(items->Item(Variant(int32_t(3)), item.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(kv::QueryAs<IBRVParam>(item.Get())->get_Control(&third), S_OK);
  kv::gui::test::Fakes().cursor.MoveOver(third->Widget(), QPoint(2, 2));
  int32_t active = -1;
  EXPECT_EQ(page->GetActiveItem(false, &active), S_OK);
  // 0 means no active item. The first argument decides whether the pointer counts: with false the
  // row under it is ignored, with true the same position gives 3.
  EXPECT_EQ(active, 0);
  EXPECT_EQ(page->GetActiveItem(true, &active), S_OK);
  EXPECT_EQ(active, 3);
  QApplication::setActiveWindow(&rig.host);
  EXPECT_EQ(page->SetItemFocus(Variant(int32_t(1))), S_OK);
  EXPECT_EQ(page->GetActiveItem(true, &active), S_OK);
  // The fake pointer still rests on row 3, so the answer 1 shows that the focus goes first.
  EXPECT_EQ(active, 1);
}

TEST_F(PageTest, TheTitleBarIconsAndKeysFollowTheRules) {
  events->Take();
  Impl().OnMaxRstClick();
  // Set by the test, as a host would do on DisplayMaximize. The title double click then finds the
  // page maximized and asks for a restore.
  EXPECT_EQ(page->put_Maximized(true), S_OK);
  Impl().OnTitleDoubleClick();
  Impl().OnCloseClick();
  EXPECT_EQ(page->put_IconCloseHidden(true), S_OK);
  Impl().OnCloseClick();
  // Four clicks give three events, because the last close click comes while the close icon is
  // hidden.
  EXPECT_EQ(events->Take(), (Strings{"DisplayMaximize()", "DisplayRestore()", "DisplayClose()"}));
  // Escape: a key press reaches the host only while the close icon is hidden.
  int16_t ascii = 27;
  EXPECT_TRUE(Impl().OnKeyPress(ascii));
  EXPECT_EQ(page->put_IconCloseHidden(false), S_OK);
  // The handler takes the code by reference and sets it to 0 when it swallows the key. The
  // assignment inside the call restores 27 and still passes the variable itself.
  EXPECT_FALSE(Impl().OnKeyPress(ascii = 27));
  EXPECT_EQ(ascii, 0);
  int16_t code = 27, shift = 0;
  // Key down is not subject to the rule for key presses: Escape gets through here although the
  // close icon is visible.
  EXPECT_TRUE(Impl().OnKeyDown(code, shift));
  EXPECT_EQ(events->Take(), (Strings{"KeyPress(27)", "KeyDown(27,0)"}));
}

TEST_F(PageTest, PropertiesRoundTripThroughABag) {
  EXPECT_EQ(page->put_Title("Pressure"), S_OK);
  EXPECT_EQ(page->put_TitleStyle(brvTitleDialog), S_OK);
  EXPECT_EQ(page->put_LeftMargin(9), S_OK);
  EXPECT_EQ(page->put_MenuItemHeight(22), S_OK);
  EXPECT_EQ(page->put_Active(false), S_OK);
  EXPECT_EQ(page->put_MaxButtonToolTip("Max"), S_OK);
  EXPECT_EQ(page->put_BackColor(0x00C0C0C0), S_OK);
  auto bag = kv::CreateMemoryPropertyBag();
  auto persist = kv::QueryAs<IPersistPropertyBag>(page.Get());
  // In the COM convention the two flags ask to clear the changed mark and not to save every
  // property. The bag therefore holds just the seven properties set above, in an order that Save
  // decides.
  ASSERT_EQ(persist->Save(bag.Get(), true, false), S_OK);
  Strings keys;
  for (const auto& [k, v] : kv::gui::BagContents(bag.Get())) keys.push_back(k);
  EXPECT_EQ(keys, (Strings{"MenuItemHeight", "LeftMargin", "Title", "BackColor", "TitleStyle", "MaxButtonToolTip",
                           "Active"}));
  kv::gui::ControlHost* copy = rig.Add(kProgIdBRVDisplay, "copy", QRect(0, 0, 200, 100), false);
  auto restored = copy->As<IPersistPropertyBag>();
  ASSERT_EQ(restored->Load(bag.Get(), nullptr), S_OK);
  auto again = kv::CreateMemoryPropertyBag();
  ASSERT_EQ(restored->Save(again.Get(), true, false), S_OK);
  // Saving the loaded copy must give the same bag, which covers every saved property without
  // reading them one by one.
  EXPECT_EQ(kv::gui::BagContents(again.Get()), kv::gui::BagContents(bag.Get()));
  // Writing a value it has marks nothing changed.
  rig.changes.clear();
  EXPECT_EQ(page->put_LeftMargin(9), S_OK);
  EXPECT_EQ(page->put_Title("Pressure"), S_OK);
  EXPECT_TRUE(rig.changes.empty());
  EXPECT_EQ(page->put_LeftMargin(8), S_OK);
  EXPECT_EQ(rig.changes, (Strings{"page.LeftMargin"}));
}

// ---------------------------------------------------------------- the stack

class StackTest : public ::testing::Test {
protected:
  void SetUp() override {
    rig.host.resize(640, 480);
    host = rig.Add(kProgIdBRVDisplayStack, "stack", QRect(0, 0, 600, 400));
    ASSERT_NE(host, nullptr);
    stack = host->As<IBRVDisplayStack>();
    EXPECT_EQ(stack->SetEventSink(events.Get()), S_OK);
    // The trace sink is not tied to the stack and the function captures this fixture, so TearDown
    // has to reset it before the fixture is destroyed.
    kv::brv::SetTraceSink([this](const std::string& text, int32_t, const std::string&) { traces.push_back(text); });
  }
  void TearDown() override {
    kv::brv::SetTraceSink({});
    EXPECT_EQ(stack->SetEventSink(nullptr), S_OK);
  }
  // Opens a page on top and shows it. Returns null if the stack created none; a modal page also
  // disables those below it.
  kv::ComPtr<IBRVDisplay> Add(bool modal = false, const std::string& name = "") {
    kv::gui::ControlHost* page = nullptr;
    EXPECT_EQ(stack->AddPage(name, "Title", modal, &page), S_OK);
    if (!page) return nullptr;
    page->SetVisible(true);
    return page->As<IBRVDisplay>();
  }
  kv::gui::ControlHost* Page(int32_t i) {
    kv::gui::ControlHost* p = nullptr;
    EXPECT_EQ(stack->Pages(Variant(i), &p), S_OK);
    return p;
  }
  int32_t Count() {
    int32_t n = 0;
    EXPECT_EQ(stack->Count(&n), S_OK);
    return n;
  }
  bool Enabled(int32_t i) {
    bool e = false;
    EXPECT_EQ(Page(i)->As<IBRVDisplay>()->get_Enabled(&e), S_OK);
    return e;
  }

  ParamControlsRig rig;
  kv::gui::ControlHost* host = nullptr;
  kv::ComPtr<IBRVDisplayStack> stack;
  kv::ComPtr<RecordingStackEvents> events = kv::MakeCom<RecordingStackEvents>();
  Strings traces;
};

TEST_F(StackTest, PagesOpenCascadedAndTheOneBelowIsDeactivated) {
  auto first = Add();
  EXPECT_EQ(events->Take(), (Strings{"PageLayout(1)", "PageActivate(1)"}));
  EXPECT_EQ(Page(1)->Name(), "Page1");
  bool hidden = false;
  EXPECT_EQ(first->get_IconCloseHidden(&hidden), S_OK);
  EXPECT_TRUE(hidden);
  EXPECT_EQ((QRect(Page(1)->Left(), Page(1)->Top(), Page(1)->Width(), Page(1)->Height())), QRect(0, 0, 600, 400));
  Add();
  Add();
  EXPECT_EQ(Page(3)->Left(), 20);
  // Each page below shifts a page by 10 to the right and 20 down. Page 3 has two below it: left
  // 20, top 40 and a width of 600 - 20 = 580.
  EXPECT_EQ(Page(3)->Top(), 40);
  EXPECT_EQ(Page(3)->Width(), 580);
  bool active = true;
  EXPECT_EQ(Page(2)->As<IBRVDisplay>()->get_Active(&active), S_OK);
  EXPECT_FALSE(active);
  // A modal page disables the pages below; closing it enables them down to the next dialog page.
  auto dialog = Add(true);
  kv::gui::ControlHost* d = Page(4);
  // A modal page is inset on both sides. With three pages below: left 30, top 60, width 600 - 2 *
  // 30 = 540 and height 400 - 2 * 60 = 280.
  EXPECT_EQ(QRect(d->Left(), d->Top(), d->Width(), d->Height()), QRect(30, 60, 540, 280));
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(Enabled(i)) << i;
  events->Take();
  ASSERT_EQ(stack->ActivatePage(3), S_OK);
  EXPECT_EQ(events->Take(), (Strings{"PageClose(4)", "PageActivate(3)"}));
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(Enabled(i)) << i;
  // The traces are not cleared during the test, so this complete list also shows that opening the
  // four pages traced nothing.
  EXPECT_EQ(traces, (Strings{"Close Page =4 Page4", "Close Page done", "RaiseEvent PageActivate",
                             "RaiseEvent PageActivate DONE"}));
}

TEST_F(StackTest, ClosingAModalPageEnablesDownToTheNextDialogPage) {
  Add();
  Add(true);
  Add();
  Add(true);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(Enabled(i)) << i;
  // Pages 2 and 4 are modal. Closing page 4 enables 3 and then 2, and stops there because page 2
  // still blocks what lies beneath it.
  ASSERT_EQ(stack->ActivatePage(3), S_OK);
  EXPECT_TRUE(Enabled(3));
  EXPECT_TRUE(Enabled(2));
  EXPECT_FALSE(Enabled(1));  // under the dialog page 2
  // A click beside the pages while a dialog page is open beeps once.
}

TEST_F(StackTest, ClosingAsksEveryPageFromTheTopAndStopsAtARefusal) {
  for (int i = 0; i < 4; ++i) Add();
  events->Take();
  events->refuseClose = {4};
  ASSERT_EQ(stack->ActivatePage(1), S_OK);
  // Page 4 refuses and stays on top, so nothing else is asked and no page is activated anew. The
  // call still returns success; the count tells the outcome.
  EXPECT_EQ(events->Take(), (Strings{"PageClose(4)"}));
  EXPECT_EQ(Count(), 4);
  events->refuseClose = {3};
  ASSERT_EQ(stack->ActivatePage(1), S_OK);
  // Now page 4 closes and page 3 refuses. Page 3 has become the top page, so it is activated in
  // place of the requested page 1.
  EXPECT_EQ(events->Take(), (Strings{"PageClose(4)", "PageClose(3)", "PageActivate(3)"}));
  EXPECT_EQ(Count(), 3);
  ASSERT_EQ(stack->ActivatePage(3), S_OK);  // not below the count: nothing
  EXPECT_TRUE(events->Take().empty());
  events->refuseClose.clear();
  // The close icon of page 1 closes everything; no page is activated then.
  auto binding = kv::QueryAs<IBRVDisplay>(Page(1)->Object());
  static_cast<BRVDisplay*>(binding.Get())->OnCloseClick();  // hidden on page 1: nothing
  EXPECT_TRUE(events->Take().empty());
  // 0 asks for no page to remain: all are closed from the top down, and no activation follows.
  ASSERT_EQ(stack->ActivatePage(0), S_OK);
  EXPECT_EQ(events->Take(), (Strings{"PageClose(3)", "PageClose(2)", "PageClose(1)"}));
  EXPECT_EQ(Count(), 0);
}

TEST_F(StackTest, RestoreMaximiseAndKeysWrittenBack) {
  Add();
  Add();
  auto third = Add();
  auto* p3 = static_cast<BRVDisplay*>(third.Get());
  p3->OnMaxRstClick();  // DisplayMaximize of page 3: pages 3 and 2 maximised
  bool max = false;
  EXPECT_EQ(Page(2)->As<IBRVDisplay>()->get_Maximized(&max), S_OK);
  EXPECT_TRUE(max);
  EXPECT_EQ(Page(1)->As<IBRVDisplay>()->get_Maximized(&max), S_OK);
  EXPECT_FALSE(max);
  // Maximized, page 3 gives up its offset of 20. After the restore further down, page 4 is back at
  // 3 * 10 = 30.
  EXPECT_EQ(Page(3)->Left(), 0);
  auto fourth = Add();  // opens maximised over a maximised page
  EXPECT_EQ(fourth->get_Maximized(&max), S_OK);
  EXPECT_TRUE(max);
  static_cast<BRVDisplay*>(fourth.Get())->OnMaxRstClick();  // restore: pages 2 to 4
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(Page(i)->As<IBRVDisplay>()->get_Maximized(&max), S_OK);
    EXPECT_FALSE(max) << i;
  }
  EXPECT_EQ(Page(4)->Left(), 30);
  events->Take();
  // Makes the recording handler write 0 over the key code. The event still shows the original 65,
  // while the caller gets the 0 back and false, meaning the key is used up.
  events->rewriteKey = 0;
  int16_t code = 65, shift = 1;
  EXPECT_FALSE(static_cast<BRVDisplay*>(fourth.Get())->OnKeyDown(code, shift));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(events->Take(), (Strings{"KeyDown(4,65,1)"}));
}

TEST_F(StackTest, ReentrantHostsAndTheBeepUnderADialog) {
  // A host that fills the page in its PageActivate handler.
  events->onEvent = [&](const std::string& e) {
    if (e != "PageActivate(1)") return;
    // Runs while AddPage has not returned yet, so the new page must already be found by its
    // position and accept items.
    kv::ComPtr<IBRVCollection> items;
    EXPECT_EQ(Page(1)->As<IBRVDisplay>()->get_Items(items.ReleaseAndGetAddressOf()), S_OK);
    kv::ComPtr<IBRVParam> p;
    EXPECT_EQ(items->AddParameter("", brvTypeString, Variant(), p.ReleaseAndGetAddressOf()), S_OK);
  };
  Add();
  events->onEvent = nullptr;
  // Events of an item inside the stack carry two numbers, the page first and then the item.
  EXPECT_EQ(events->Take(),
            (Strings{"PageLayout(1)", "PageActivate(1)", "ParameterStatusChange(1,1)", "ParameterLayout(1,1)"}));
  Add(true);
  kv::gui::test::Fakes().ui.beeps.clear();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QWidget* w = nullptr;
  EXPECT_EQ(host->As<IWidgetControl>()->GetWidget(&w), S_OK);
  // sendEvent delivers straight to the stack's own widget, so the press counts as one beside the
  // pages whatever lies at that point.
  QApplication::sendEvent(w, &press);
  EXPECT_EQ(kv::gui::test::Fakes().ui.beeps.size(), 1u);
}

TEST_F(StackTest, ADesignerSeesSamplePages) {
  // The mode has to be switched before the control is added; the stack made by SetUp was created
  // at run time and is not looked at here.
  rig.SetUserMode(false);
  kv::gui::ControlHost* designed = rig.Add(kProgIdBRVDisplayStack, "designed", QRect(0, 0, 400, 300));
  rig.loop.RunPending();
  auto sample = designed->As<IBRVDisplayStack>();
  int32_t pages = 0;
  EXPECT_EQ(sample->Count(&pages), S_OK);
  ASSERT_EQ(pages, 2);
  kv::gui::ControlHost* second = nullptr;
  EXPECT_EQ(sample->Pages(Variant(int32_t(2)), &second), S_OK);
  auto page = second->As<IBRVDisplay>();
  std::string title;
  EXPECT_EQ(page->get_Title(&title), S_OK);
  EXPECT_EQ(title, "Page2");
  // Each shown page holds a sample action, parameter and "OK" button; Redraw is for run time.
  kv::ComPtr<IBRVCollection> sampleItems;
  EXPECT_EQ(page->get_Items(sampleItems.ReleaseAndGetAddressOf()), S_OK);
  int32_t n = 0;
  EXPECT_EQ(sampleItems->Count(&n), S_OK);
  // The action and the parameter make two; buttons live in a collection of their own and are not
  // counted.
  EXPECT_EQ(n, 2);
  bool redraw = false;
  EXPECT_EQ(page->get_Redraw(&redraw), HResultOfError(kErrGetAtDesignTime));
}

TEST_F(StackTest, PersistedPropertiesRoundTrip) {
  EXPECT_EQ(stack->put_LeftIndent(12), S_OK);
  EXPECT_EQ(stack->put_HideDisabledControls(false), S_OK);
  auto bag = kv::CreateMemoryPropertyBag();
  auto persist = kv::QueryAs<IPersistPropertyBag>(stack.Get());
  ASSERT_EQ(persist->Save(bag.Get(), true, false), S_OK);
  Strings keys;
  for (const auto& [k, v] : kv::gui::BagContents(bag.Get())) keys.push_back(k);
  // Again only properties changed from their defaults are saved, so setting HideDisabledControls
  // to false puts it into the bag.
  EXPECT_EQ(keys, (Strings{"LeftIndent", "HideDisabledControls"}));
  kv::gui::ControlHost* copy = rig.Add(kProgIdBRVDisplayStack, "copy", QRect(0, 0, 100, 100), false);
  ASSERT_EQ(copy->As<IPersistPropertyBag>()->Load(bag.Get(), nullptr), S_OK);
  int32_t indent = 0;
  EXPECT_EQ(copy->As<IBRVDisplayStack>()->get_LeftIndent(&indent), S_OK);
  EXPECT_EQ(indent, 12);
}

}  // namespace

namespace {

// A demo stack as the standard pages build it: a menu page, a sub-page and a modal dialog page
// with rows of every value type, action lines, buttons and a tool tip; a PNG of each state.
TEST_F(StackTest, DemoStackInEveryState) {
  rig.host.resize(640, 480);
  QWidget* stackWidget = nullptr;
  EXPECT_EQ(host->As<IWidgetControl>()->GetWidget(&stackWidget), S_OK);
  // Fills a page with either three action lines or nine parameter rows, depending on the flag, and
  // lays it out once at the end when all controls exist.
  auto fill = [&](IBRVDisplay* page, bool rows) {
    kv::ComPtr<IBRVCollection> items;
    EXPECT_EQ(page->get_Items(items.ReleaseAndGetAddressOf()), S_OK);
    const char* actions[] = {"Basic setup", "Diagnosis", "Calibrate sensor"};
    // The index serves both as the action type and as the choice of caption, so the three lines
    // differ in type as well.
    for (int32_t i = 0; i < 3 && !rows; ++i) {
      kv::ComPtr<IBRVAction> a;
      EXPECT_EQ(items->AddAction("", i, Variant(), a.ReleaseAndGetAddressOf()), S_OK);
      kv::gui::ControlHost* h = nullptr;
      EXPECT_EQ(a->get_Control(&h), S_OK);
      EXPECT_EQ(h->As<IBRVMenuItem>()->put_Caption(actions[i]), S_OK);
      h->SetVisible(true);
    }
    const struct {
      int32_t type;
      const char* label;
      Variant value;
      const char* unit;
      int32_t state;
    } demo[] = {
        {brvTypeString, "Tag", Variant("PT-101"), "", brvStateNormal},
        {brvTypeInteger, "Address", Variant(int16_t(126)), "", brvStateReadOnly},
        {brvTypeLong, "Serial number", Variant(int32_t(4711)), "", brvStateChanged},
        {brvTypeBoolean, "Write locking", Variant(true), "", brvStateNeeded},
        {brvTypeDouble, "Pressure", Variant(1.25), "bar", brvStateDynamic},
        {brvTypeDecimal, "Upper range", Variant(10.0), "bar", brvStateRangeError},
        {brvTypeDate, "Calibration date", Variant::FromDate(45000), "", brvStateInitValue},
        {brvTypeCurrency, "Price", Variant::FromCurrency(12345), "", brvStateDataDirty},
        {brvTypeHexadecimal, "Ident number", Variant(int32_t(0x1234)), "", brvStateOtherError},
    };
    for (const auto& d : demo) {
      if (!rows) break;
      kv::ComPtr<IBRVParam> p;
      EXPECT_EQ(items->AddParameter("", d.type, Variant(), p.ReleaseAndGetAddressOf()), S_OK);
      kv::gui::ControlHost* h = nullptr;
      EXPECT_EQ(p->get_Control(&h), S_OK);
      auto row = h->As<IBRVEdit>();
      EXPECT_EQ(row->put_LabelText(d.label), S_OK);
      EXPECT_EQ(row->put_UnitText(d.unit), S_OK);
      EXPECT_EQ(p->put_ParamValue(d.value), S_OK);
      // Written after the value, so the state from the table has the last word on how the row
      // looks.
      EXPECT_EQ(p->put_ParamState(d.state), S_OK);
      h->SetVisible(true);
    }
    EXPECT_EQ(page->LayoutControls(false), S_OK);
  };
  auto menu = Add();
  fill(menu.Get(), false);
  // The test checks only that a picture was produced, not how it looks; the same holds for the
  // pictures below.
  EXPECT_FALSE(kv::gui::test::GrabPng(stackWidget, "brvdisplaystack-menu").empty());
  auto sub = Add();
  fill(sub.Get(), true);
  EXPECT_FALSE(kv::gui::test::GrabPng(stackWidget, "brvdisplaystack-subpage").empty());
  auto dialog = Add(true);
  fill(dialog.Get(), true);
  kv::ComPtr<IBRVButtons> buttons;
  EXPECT_EQ(dialog->get_Buttons(buttons.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<IBRVButton> b;
  EXPECT_EQ(buttons->AddButton("", "OK", Variant(), b.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(buttons->AddButton("", "&Cancel", Variant(), b.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(kv::gui::test::GrabPng(stackWidget, "brvdisplaystack-dialog").empty());
  kv::ComPtr<IBRVToolTip> tip;
  // Item 6 is "Upper range", the row in the range error state, which fits the text of the tool
  // tip.
  EXPECT_EQ(dialog->DisplayToolTip(Variant(int32_t(6)), 2, tip.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->AddText("The value lies outside the range 0 to 6 bar.", Variant()), S_OK);
  EXPECT_FALSE(kv::gui::test::GrabPng(stackWidget, "brvdisplaystack-tooltip").empty());
  static_cast<BRVDisplay*>(sub.Get())->OnMaxRstClick();
  EXPECT_FALSE(kv::gui::test::GrabPng(stackWidget, "brvdisplaystack-maximized").empty());
  // Closes the dialog and the sub-page from the top and returns to the menu page for the last
  // picture.
  EXPECT_EQ(stack->ActivatePage(1), S_OK);
  EXPECT_FALSE(kv::gui::test::GrabPng(stackWidget, "brvdisplaystack-back").empty());
}

}  // namespace
