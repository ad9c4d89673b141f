// Tree-item records: icon and value kind by type, copies, releasing observers, display targets.

#include <gtest/gtest.h>

#include "genericframe/GuiRecords.h"
#include "genericframe/testsupport/FrameClasses.h"
#include "genericframe/testsupport/NavigationFakes.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/com/ComCreate.h"

namespace {

using namespace kv::gframe;
using kv::gftest::CallLog;

// An icon of -1 means none was chosen, and only then does the type decide icon and observer kind.
// Type 2 with -1 becomes icon 1 and kind 12, but with a preset icon of 65535 both icon and kind 1
// stay. Type 7 has no mapping and changes neither.
TEST(TreeItem, TypeChoosesIconAndValueKindOnlyWithoutIcon) {
  struct Case {
    int32_t type, iconBefore, icon, kind;
  };
  const Case cases[] = {
      {1, -1, 0, 12}, {2, -1, 1, 12}, {3, -1, 2, 1},  {4, -1, 3, 1},
      {5, -1, 3, 1},  {6, -1, 5, 12}, {7, -1, -1, 1}, {2, 65535, 65535, 1},
  };
  for (const Case& c : cases) {
    CGuiTreeItem item("x", -1);
    // Has to be set before SetType, which reads it to decide whether it may choose.
    item.iconId = c.iconBefore;
    item.SetType(c.type);
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.iconId, c.icon) << c.type;
    EXPECT_EQ(item.value.object.GetObserverKind(), c.kind) << c.type;
  }
}

// Shortening the copy's list must not touch the source, which keeps its three rows.
TEST(TreeItem, CopiesHaveTheirOwnNumberedList) {
  CGuiTreeItem item("menu", 0);
  item.numberedChildren =
      std::vector<CGuiNumberedChild>{CGuiNumberedChild::Make("__1a", 0, 1), CGuiNumberedChild::Make("__2a", 0, 2),
                                     CGuiNumberedChild::Make("plain", 0, 3)};
  CGuiTreeItem copy = item;
  copy.numberedChildren->pop_back();
  EXPECT_EQ(item.numberedChildren->size(), 3u);
  EXPECT_EQ((*item.numberedChildren)[0].number, 1);
  EXPECT_FALSE((*item.numberedChildren)[2].numbered);
  EXPECT_EQ((*item.numberedChildren)[2].number, -1);
  // Self-assignment must not clear the list before reading from it: the two rows left after
  // pop_back are still there.
  copy = copy;
  EXPECT_EQ(copy.numberedChildren->size(), 2u);
}

// A row is numbered only when digits follow the two underscores directly. Reading stops at the
// first other character, so "__12ab" gives 12, while "__a1" and the bare "__" give -1.
TEST(TreeItem, NumberedRows) {
  struct Case {
    const char* id;
    bool numbered;
    int32_t number;
  };
  const Case cases[] = {{"__12ab", true, 12}, {"__", false, -1}, {"_1", false, -1}, {"__a1", false, -1}};
  for (const Case& c : cases) {
    const CGuiNumberedChild row = CGuiNumberedChild::Make(c.id, 1, 2);
    EXPECT_EQ(row.numbered, c.numbered) << c.id;
    EXPECT_EQ(row.number, c.number) << c.id;
  }
}

// Fills the record with every kind of callback and an object id, so the final release is checked
// on all of them. Argument 1 only suspends, and argument 0 detaches and clears.
TEST(TreeItem, ReleaseObserversOnlySuspendsForOnlineAndLetsEverythingGoForOffline) {
  kv::gftest::FrameClasses classes;
  auto log = std::make_shared<CallLog>();
  auto manager = kv::MakeCom<kv::gftest::FakeObserverManager>(log);
  auto nav = kv::MakeCom<kv::gftest::RecordingNavigationCtrl>(log);
  CGuiTreeItem item("PV", 0);
  ASSERT_EQ(kv::CreateInstance(kUnitCallbackProgId, &item.unit.callback), S_OK);
  ASSERT_EQ(kv::CreateInstance(kLabelCallbackProgId, &item.labelCallback), S_OK);
  ASSERT_EQ(kv::CreateInstance(kCondEnumCallbackProgId, &item.condEnum.callback), S_OK);
  ASSERT_EQ(kv::CreateInstance(kObserverCallbackGuiProgId, &item.value.callback), S_OK);
  // Links the enumeration callback to the value callback, so the release also has to cope with
  // callbacks that know each other.
  EXPECT_EQ(item.condEnum.callback->SetOCBGuiPtr(item.value.callback.Get()), S_OK);
  EXPECT_EQ(item.unit.callback->SetNavCtrlPtr(nav.Get()), S_OK);
  item.objectIds[0] = kv::MakeCom<kv::gftest::FakeObjectId>(1, "PV");
  // This separate reference keeps the callback alive after the record has dropped its own, which
  // makes the late notification at the end possible.
  auto unitCallback = kv::QueryAs<ISDKObserverCallback>(item.unit.callback.Get());
  ASSERT_EQ(item.unit.object.AttachObserver("PV", manager.Get(), unitCallback.Get(), 0), S_OK);
  EXPECT_EQ(item.unit.object.ActivateAccess(0), S_OK);

  item.ReleaseObservers(1);
  EXPECT_TRUE(item.unit.callback);
  EXPECT_TRUE(item.unit.object.IsAttached(0));
  EXPECT_TRUE(item.unit.object.IsSuspended(0));

  item.ReleaseObservers(0);
  EXPECT_FALSE(item.unit.object.IsAttached(0));
  // Attached with 0 on the record, the observer appears as number 1 at the manager, and it must
  // have no client left.
  EXPECT_EQ(manager->Observer(1, "PV", 15)->clients.size(), 0u);
  EXPECT_FALSE(item.unit.callback || item.labelCallback || item.condEnum.callback || item.value.callback);
  EXPECT_FALSE(item.objectIds[0]);
  // The callback let go of the control: a late notification shows nothing.
  log->Clear();
  EXPECT_EQ(unitCallback->ObserverNotify(0, Variant("mA")), S_OK);
  EXPECT_TRUE(log->Calls().empty());
}

// A target set to an empty string counts as no target, just like one that was never set.
TEST(TreeItem, DisplayTargets) {
  CGuiDisplayNav nav("d");
  nav.next = "";
  nav.home = "h";
  EXPECT_FALSE(nav.HasNext());
  EXPECT_TRUE(nav.HasHome());
  EXPECT_FALSE(nav.HasFirst());
  EXPECT_FALSE(nav.IsLoaded());
}

}  // namespace
