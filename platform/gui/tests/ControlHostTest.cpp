/*
 * Drives ControlHost and ControlCollection with a small fake control registered in process, so
 * creation by name runs as it would for a real class. A global count of live controls shows when
 * each one is really released, which matters most when a control is removed from inside its own
 * handler. Releasing a control and deleting its widget are separate steps: the tests run the
 * virtual loop for the collection's removals and flush Qt's deferred deletes for widgets.
 */
#include "platform/gui/ControlHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/com/ComServer.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/gui/testsupport/GuiFakes.h"
#include "platform/loop/MessageLoop.h"

namespace {

using kv::gui::ControlCollection;
using kv::gui::ControlHost;

// Raised and lowered by the control's constructor and destructor. It counts controls, not widgets,
// so it can reach 0 while a widget still waits for deletion.
int g_liveControls = 0;

// A control whose widget calls back on a mouse press, the way a button raises Click.
class PressWidget final : public QWidget {
public:
  // StrongFocus includes Tab focus, without which NextTabStop would pass over this widget.
  PressWidget() { setFocusPolicy(Qt::StrongFocus); }
  std::function<void()> onPress;

protected:
  void mousePressEvent(QMouseEvent*) override {
    auto call = onPress;  // the handler may end the control that owns this widget
    if (call) call();
  }
};

class TestControl final : public kv::ComObject<TestControl, IWidgetControl> {
public:
  TestControl() : widget_(new PressWidget) { ++g_liveControls; }
  ~TestControl() override {
    --g_liveControls;
    // The deletion is deferred, so a press handler still running on the widget can return into it.
    // If the container took the widget along, the pointer is null and nothing happens.
    kv::gui::DisposeWidget(widget_);
  }
  HRESULT GetWidget(QWidget** w) override {
    *w = widget_;
    return S_OK;
  }
  HRESULT SetSite(kv::gui::IControlSite* site) override {
    // Kept as a plain pointer without a reference, so the site has to outlive its use here.
    site_ = site;
    return S_OK;
  }
  PressWidget* Press() const { return widget_; }
  kv::gui::IControlSite* Site() const { return site_; }

private:
  QPointer<PressWidget> widget_;  // Qt deletes it with a destroyed container
  kv::gui::IControlSite* site_ = nullptr;
};

// An object that is no control.
struct IPlain : IUnknown {
  // An interface of its own, so the object can be created but has no IWidgetControl to offer.
  KV_INTERFACE_ID("{0D3B8E61-71A2-4C55-9E0B-1A2B3C4D5E6F}");
};
class PlainObject final : public kv::ComObject<PlainObject, IPlain> {};

constexpr CLSID kTestControlClsid = kv::MakeGuid("{8F1A0B2C-3D4E-4F50-8172-93A4B5C6D7E8}");
constexpr CLSID kPlainClsid = kv::MakeGuid("{8F1A0B2C-3D4E-4F50-8172-93A4B5C6D7E9}");

const kv::ComClassInfo kClasses[] = {
    {kTestControlClsid, "KvTest.Control.1", "KvTest.Control", "Test control", &kv::CreateComInstance<TestControl>, {}},
    {kPlainClsid, "KvTest.Plain.1", "KvTest.Plain", "Plain object", &kv::CreateComInstance<PlainObject>, {}},
};

// The next widget Tab moves to (the focus chain is a ring that also holds widgets taking no focus).
QWidget* NextTabStop(QWidget* w) {
  // Steps before testing, so the starting widget is returned only after a full round. The ring
  // must hold at least one Tab stop, or the loop would not end.
  do w = w->nextInFocusChain();
  while (!(w->focusPolicy() & Qt::TabFocus));
  return w;
}

// Valid only for hosts created from the test control's class. The temporary reference ends with
// the statement, so the result is borrowed and lasts only while something else, such as the host,
// holds the control.
TestControl* ControlOf(ControlHost* host) { return static_cast<TestControl*>(host->As<IWidgetControl>().Get()); }

class ControlHostTest : public ::testing::Test {
protected:
  // Members are destroyed in reverse order: the parent widget goes first and the class
  // registration last. The loop has to stand before the member that makes it current, which refers
  // to it.
  kv::gui::test::InProcessClasses classes_{kClasses};
  kv::VirtualLoop loop_;
  kv::ScopedCurrentLoop current_{loop_};
  QWidget parent_;
};

TEST_F(ControlHostTest, CreatesControlsByProgIdAndClassIdAndRefusesOthers) {
  // The version-independent name, the versioned name and the class id in text form all lead to the
  // same class.
  for (const char* name : {"KvTest.Control", "KvTest.Control.1", "{8F1A0B2C-3D4E-4F50-8172-93A4B5C6D7E8}"}) {
    HRESULT hr = E_FAIL;
    auto host = ControlHost::Create(name, &parent_, &hr);
    ASSERT_TRUE(host) << name;
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(host->Container(), &parent_);
    EXPECT_FALSE(host->Visible());
    EXPECT_EQ(ControlOf(host.get())->Site(), host.get());
  }
  // An unregistered name, a well-formed but unregistered class id, an empty name, and a registered
  // class that is no control.
  for (const char* name : {"KvTest.Unknown", "{00000000-0000-0000-0000-00000000ABCD}", "", "KvTest.Plain"}) {
    HRESULT hr = S_OK;
    EXPECT_FALSE(ControlHost::Create(name, &parent_, &hr)) << name;
    EXPECT_TRUE(FAILED(hr)) << name;
  }
  // Each host went out of scope in its loop pass, but the widgets were only queued for deletion.
  kv::gui::FlushDeferredDeletes();
  EXPECT_EQ(g_liveControls, 0);
}

TEST_F(ControlHostTest, CollectionKeepsNamesCaseInsensitiveInInsertionOrder) {
  ControlCollection controls(&parent_, &loop_);
  ASSERT_TRUE(controls.Add("KvTest.Control", "txtValue"));
  ASSERT_TRUE(controls.Add("KvTest.Control", "chkValue"));
  HRESULT hr = S_OK;
  // Differs from the first name in case alone, so it counts as a duplicate.
  EXPECT_FALSE(controls.Add("KvTest.Control", "TXTVALUE", nullptr, &hr));
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_FALSE(controls.Add("KvTest.Nothing", "other", nullptr, &hr));
  // Neither refused call left an entry behind.
  ASSERT_EQ(controls.Count(), 2u);
  EXPECT_EQ(controls.Item(0)->Name(), "txtValue");
  EXPECT_EQ(controls.Item(1)->Name(), "chkValue");
  EXPECT_EQ(controls.Item("ChkValue"), controls.Item(1));
  EXPECT_EQ(controls.Item(2), nullptr);
  EXPECT_EQ(controls.Remove("nothing"), E_INVALIDARG);
}

TEST_F(ControlHostTest, ExtenderMovesShowsAndOrdersTheWidget) {
  ControlCollection controls(&parent_, &loop_);
  ControlHost* a = controls.Add("KvTest.Control", "a");
  ControlHost* b = controls.Add("KvTest.Control", "b");
  ControlHost* c = controls.Add("KvTest.Control", "c");
  a->Move(3, 4, 50, 20);
  EXPECT_EQ(a->Left(), 3);
  EXPECT_EQ(a->Top(), 4);
  EXPECT_EQ(a->Width(), 50);
  EXPECT_EQ(a->Height(), 20);
  a->SetVisible(true);
  EXPECT_TRUE(a->Visible());  // its own flag, though the parent is not shown
  EXPECT_FALSE(b->Visible());
  // Moving the last control to the front shifts the others back by one: a, b, c becomes c, a, b.
  controls.SetTabIndex("c", 0);
  EXPECT_EQ(controls.TabIndex("c"), 0);
  EXPECT_EQ(controls.TabIndex("a"), 1);
  EXPECT_EQ(controls.TabIndex("B"), 2);
  EXPECT_EQ(NextTabStop(c->Widget()), a->Widget());
  EXPECT_EQ(NextTabStop(a->Widget()), b->Widget());
  // The ring closes from the last control to the first; the parent and other widgets without Tab
  // focus are stepped over.
  EXPECT_EQ(NextTabStop(b->Widget()), c->Widget());
  a->ZOrder(0);
  // Qt keeps a parent's children in stacking order, the topmost last, so 0 brings the widget to
  // the front and 1 sends it to the back.
  EXPECT_EQ(parent_.children().last(), a->Widget());
  a->ZOrder(1);
  EXPECT_EQ(parent_.children().first(), a->Widget());
}

TEST_F(ControlHostTest, SiteReportsAmbientAndPropertyChanges) {
  ControlCollection controls(&parent_, &loop_);
  std::vector<std::string> changes;
  controls.SetPropertyChangedHandler([&](std::string_view control, std::string_view property) {
    changes.push_back(std::string(control) + "." + std::string(property));
  });
  kv::gui::AmbientProperties ambient;
  ambient.userMode = false;
  ambient.backColor = 0x00FF00;
  // Set before the control is added, so the site must report these values and not the struct's
  // defaults.
  controls.SetAmbient(ambient);
  ControlHost* host = controls.Add("KvTest.Control", "row");
  kv::gui::IControlSite* site = ControlOf(host)->Site();
  EXPECT_FALSE(site->Ambient().userMode);
  EXPECT_EQ(site->Ambient().backColor, 0x00FF00u);
  site->PropertyChanged("Caption");
  // The control names only its property; the collection adds the name under which the control was
  // inserted.
  EXPECT_EQ(changes, std::vector<std::string>{"row.Caption"});
}

TEST_F(ControlHostTest, AControlRemovedInItsOwnHandlerLivesUntilTheHandlerReturns) {
  ControlCollection controls(&parent_, &loop_);
  ControlHost* host = controls.Add("KvTest.Control", "button");
  ASSERT_TRUE(host);
  host->SetVisible(true);
  TestControl* control = ControlOf(host);
  QWidget* widget = host->Widget();
  bool removed = false;
  control->Press()->onPress = [&] {
    // Takes the control out of the collection while its widget is still inside the mouse event.
    removed = SUCCEEDED(controls.Remove("button"));
    // Still usable here: hidden, not yet released.
    EXPECT_EQ(g_liveControls, 1);
    EXPECT_TRUE(widget->isHidden());
  };
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Delivered synchronously, so the handler has finished when the checks below run.
  QCoreApplication::sendEvent(widget, &press);
  EXPECT_TRUE(removed);
  EXPECT_EQ(controls.Count(), 0u);
  // The collection is already empty, yet the control lives on: its release waits in the loop, and
  // only RunPending brings the count from 1 to 0.
  EXPECT_EQ(g_liveControls, 1);
  loop_.RunPending();
  EXPECT_EQ(g_liveControls, 0);
  kv::gui::FlushDeferredDeletes();
}

TEST_F(ControlHostTest, AControlWhoseContainerIsGoneStillReleasesSafely) {
  auto container = std::make_unique<QWidget>();
  auto host = ControlHost::Create("KvTest.Control", container.get());
  ASSERT_TRUE(host);
  container.reset();  // Qt deletes the child widget
  // The host must notice the loss by itself, as nothing told it that the widget was deleted.
  EXPECT_EQ(host->Widget(), nullptr);
  // Moving and showing must do nothing without a widget, so Visible stays false.
  host->Move(1, 2, 3, 4);
  host->SetVisible(true);
  EXPECT_FALSE(host->Visible());
  host.reset();
  // No loop run is needed here: destroying the host directly releases the control at once.
  EXPECT_EQ(g_liveControls, 0);
}

}  // namespace
