#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/tests/ReadWriteTestEngine.h"

namespace {

using namespace rwtest;

// StoreLocalValue ends as WriteVariableValue ends: the same answer, the same stored variables in
// both data sets, the same calculated attributes. A Local variable whose attributes are calculated
// is not shown before its value is stored, only after; every other write goes the write path,
// showings included.
TEST(LocalValue, StoresAsTheWritePathStores) {
  struct Case {
    const char* what;
    int32_t access;
    int32_t id;          // 0: the system variable `system`
    const char* system;  // name of the system variable
    CDDCommonVariant value;
    bool storedWithoutWritePath;
  };
  const Case cases[] = {
      {"a Local variable online", DD_ACCESS_ONLINE, kLocalNote, nullptr, CDDCommonVariant(2.5f), true},
      {"a Local variable offline", DD_ACCESS_OFFLINE, kLocalNote, nullptr, CDDCommonVariant(3.5f), true},
      {"the DTM's progress", DD_ACCESS_ONLINE, 0, "__BRV__ProgressValue", CDDCommonVariant(42.0), true},
      {"a device variable offline", DD_ACCESS_OFFLINE, kPressure, nullptr, CDDCommonVariant(7.5f), false},
      {"a value out of range", DD_ACCESS_OFFLINE, kPressure, nullptr, CDDCommonVariant(5000.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadWriteEngine written;
    ReadWriteEngine stored;
    const auto definitionIn = [&](ReadWriteEngine& e) {
      return c.system ? e.System(c.access, c.system) : std::make_unique<CDDDefinition>(Def(c.id));
    };
    // A first write calculates the variable's attributes in both.
    for (ReadWriteEngine* e : {&written, &stored}) {
      e->SetBusState(7);
      std::unique_ptr<CDDDefinition> d = definitionIn(*e);
      ASSERT_EQ(e->model->WriteVariableValue(c.access, d.get(), CDDCommonVariant(1.0f)), BI_SUCCESS);
      e->gui.shown.clear();
    }
    std::unique_ptr<CDDDefinition> d = definitionIn(written);
    const int32_t result = written.model->WriteVariableValue(c.access, d.get(), c.value);
    d = definitionIn(stored);
    EXPECT_EQ(StoreLocalValue(*stored.model, c.access, d.get(), c.value), result);

    for (int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
      std::unique_ptr<CDDVariable> a = written.Stored(access, *definitionIn(written));
      std::unique_ptr<CDDVariable> b = stored.Stored(access, *definitionIn(stored));
      ASSERT_TRUE(a && b);
      EXPECT_FALSE(*a->getValue() != *b->getValue()) << "access " << access;
      EXPECT_EQ(a->getAvailablePlain(), b->getAvailablePlain()) << "access " << access;
      EXPECT_EQ(a->getIsChecked(), b->getIsChecked()) << "access " << access;
      EXPECT_EQ(a->getToBeWritten(), b->getToBeWritten()) << "access " << access;
      EXPECT_EQ(a->getAttributesAvailable(), b->getAttributesAvailable()) << "access " << access;
      EXPECT_EQ(written.DataSet(access).GetModified(), stored.DataSet(access).GetModified()) << "access " << access;
      for (int32_t id = kPressure; id <= kWriteGuard; ++id)
        EXPECT_EQ(written.DataSet(access).GetAttributesAvailable(Def(id)),
                  stored.DataSet(access).GetAttributesAvailable(Def(id)))
            << "access " << access << ", item " << id;
    }
    const std::string name = d->getName().str();
    if (c.storedWithoutWritePath) {
      // The write path's showings but its first, of the variable before the value was stored.
      std::vector<std::string> expected = written.Shown();
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(expected.front(), name);
      expected.erase(expected.begin());
      EXPECT_EQ(stored.Shown(), expected);
      std::unique_ptr<CDDVariable> held = stored.Stored(c.access, *d);
      EXPECT_FALSE(*held->getValue() != c.value);
    } else {
      EXPECT_EQ(stored.Shown(), written.Shown());
    }
  }
}

}  // namespace
