// The observer tree: the kinds' values over small fake items, and the object and attribute
// observers' protocol over the device package's items in a real context.

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ddmodel/automation/tests/FakeItems.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "sdkmanager/DDInformation.h"
#include "sdkmanager/ObserverKinds.h"
#include "sdkmanager/Observers.h"
#include "sdkmanager/Scaling.h"

namespace {

using kv::ComPtr;
using kv::automationtest::FakeVariable;
using kv::automationtest::TypeShape;
using kv::sdk::CSDKObjectObserver;
using kv::sdk::CSDKObserver;

// One delivery as the client saw it. The value is stored as a copy, so a test can compare earlier
// deliveries after later ones have arrived.
struct Call {
  int32_t id;
  Variant value;
};

// A client: records every value; `onNotify` may act from inside the call.
class ObserverClient final : public kv::ComObject<ObserverClient, ISDKObserverCallback> {
public:
  HRESULT ObserverNotify(int32_t id, const Variant& value) override {
    // The call is recorded before `onNotify` runs, so a callback that detaches this client still
    // leaves its own delivery counted.
    calls.push_back({id, value});
    if (onNotify) onNotify(id);
    return S_OK;
  }
  std::vector<Call> calls;
  std::function<void(int32_t)> onNotify;
};

// Turns each manager call into one line of verb, handle and access number, for example "Attach 120
// 1". Tests compare the verb with its trailing blank as a prefix, and read a one-digit access
// number from the last character. One shared list keeps the order across the four methods.
class RecordingManager final : public kv::ComObject<RecordingManager, ISDKObserverManagerCB> {
public:
  HRESULT Attach(int32_t h, int32_t a) override { return Log("Attach", h, a); }
  HRESULT Enable(int32_t h, int32_t a) override { return Log("Enable", h, a); }
  HRESULT Disable(int32_t h, int32_t a) override { return Log("Disable", h, a); }
  HRESULT Detach(int32_t h, int32_t a) override { return Log("Detach", h, a); }
  std::vector<std::string> calls;

private:
  HRESULT Log(const char* what, int32_t h, int32_t a) {
    calls.push_back(std::string(what) + " " + std::to_string(h) + " " + std::to_string(a));
    return S_OK;
  }
};

// ---- kinds over fake items -----------------------------------------------------------------------

// The value a fresh observer of `kind` delivers for `item` to one enabled client (VT_ERROR
// E_UNEXPECTED when nothing is delivered).
Variant Delivered(int32_t kind, ICDDObject* item) {
  // A new observer for every call means no value is held from an earlier item, so an unchanged
  // value cannot suppress the delivery.
  ComPtr<CSDKObserver> observer = CSDKObserver::Create(kind);
  auto client = kv::MakeCom<ObserverClient>();
  int32_t handle = 0;
  EXPECT_EQ(observer->Attach(7, client.Get(), &handle), S_OK);
  EXPECT_EQ(observer->Enable(handle), S_OK);
  (void)observer->ObserverNotify(kind, Variant(static_cast<IUnknown*>(item)));
  // An error variant stands for "no call came" because an empty variant is itself a value that can
  // be delivered, as the row "no ranges" expects. Only the first call is returned, so this helper
  // does not show whether a second one followed.
  return client->calls.empty() ? Variant::FromError(E_UNEXPECTED) : client->calls.front().value;
}

// Wraps a fake variable as the general item interface. The reference from MakeCom is a temporary
// that ends with the return statement, so the returned pointer has to hold a reference of its own
// by then.
ComPtr<ICDDObject> ObservedItem(TypeShape shape, Variant value) {
  return ComPtr<ICDDObject>(static_cast<ICDDObject*>(
      static_cast<ICDDVariable*>(kv::MakeCom<FakeVariable>(std::move(shape), std::move(value)).Get())));
}

// Builds a one-dimensional expected array with indices from 0. The size is fixed from the item
// count before the elements are put, and the items must suit the element type, since the result of
// each put is dropped.
SafeArray Array(VARTYPE type, std::vector<Variant> items) {
  SafeArray array(type, static_cast<uint32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) (void)array.PutElement(static_cast<int32_t>(i), items[i]);
  return array;
}

TEST(ObserverKindTest, KindsDeliverTheirValues) {
  const float inf = std::numeric_limits<float>::infinity();
  // As the rows below use it, a TypeShape takes the type, the scale factor, the display format,
  // the size and the enumerators, in that order. `noRange` differs from `oneRange` only in having
  // no range, which separates an empty result from a scaled one.
  TypeShape oneRange(i_ddvTFloat, 2.0);
  oneRange.ranges = {{Variant(1.0f), Variant(50.0f)}};
  TypeShape noRange(i_ddvTFloat, 2.0);
  // Scaling decides the result's type as well as its number. An int 3 times 2 is the int 6, but 3
  // times 0.5 is the real 1.5, and 0x40000000 times 4 is 4294967296, which no longer fits 32 bits
  // and so stays real. Factors of 0 and NaN leave the value as it is. Kind 7 scales its limits
  // too: 1 to 50 with factor 2 becomes 2 to 100. For text it gives an empty lower limit and the
  // size as the upper one.
  struct Case {
    const char* name;
    int32_t kind;
    TypeShape shape;
    Variant value;
    Variant expected;
  } cases[] = {
      {"int times 2", 1, TypeShape(i_ddvTInt, 2.0), Variant(int32_t{3}), Variant(int32_t{6})},
      {"int times 0.5", 1, TypeShape(i_ddvTInt, 0.5), Variant(int32_t{3}), Variant(1.5)},
      {"factor 0 scales not", 1, TypeShape(i_ddvTInt, 0.0), Variant(int32_t{3}), Variant(int32_t{3})},
      {"factor NaN scales not", 1, TypeShape(i_ddvTInt, std::nan("")), Variant(int32_t{3}), Variant(int32_t{3})},
      {"int product too large stays real", 1, TypeShape(i_ddvTInt, 4.0), Variant(int32_t{0x40000000}),
       Variant(4.0 * 0x40000000)},
      {"float stays float", 1, TypeShape(i_ddvTFloat, 2.0), Variant(1.25f), Variant(2.5f)},
      {"double from int value", 1, TypeShape(i_ddvTDouble, 1.0), Variant(int32_t{2}), Variant(2.0)},
      {"infinity unscaled", 1, TypeShape(i_ddvTFloat, 2.0), Variant(inf), Variant(inf)},
      {"text as read", 1, TypeShape(i_ddvTASCII, 2.0), Variant("abc"), Variant("abc")},
      {"type int 32", 13, TypeShape(i_ddvTInt, 1.0, {}, 32), Variant(int32_t{0}), Variant(int32_t{6})},
      {"type int 40", 13, TypeShape(i_ddvTInt, 1.0, {}, 40), Variant(int32_t{0}), Variant(int32_t{6})},
      {"type float", 13, TypeShape(i_ddvTFloat, 1.0, {}, 32), Variant(0.0f), Variant(int32_t{1})},
      {"format", 10, TypeShape(i_ddvTFloat, 1.0, "%.2f"), Variant(0.0f), Variant("%.2f")},
      {"ranges scaled", 7, oneRange, Variant(0.0f), Variant(Array(VT_VARIANT, {Variant(2.0f), Variant(100.0f)}))},
      {"no ranges", 7, noRange, Variant(0.0f), Variant()},
      {"text length", 7, TypeShape(i_ddvTASCII, 1.0, {}, 32), Variant("x"),
       Variant(Array(VT_VARIANT, {Variant(), Variant(int32_t{32})}))},
      {"enum values", 8, TypeShape(i_ddvTEnumerator, 1.0, {}, 8, {{1, "one"}, {3, "three"}}), Variant(int32_t{1}),
       Variant(Array(VT_I4, {Variant(int32_t{1}), Variant(int32_t{3})}))},
      {"enum texts", 9, TypeShape(i_ddvTEnumerator, 1.0, {}, 8, {{3, "three"}}), Variant(int32_t{3}),
       Variant(Array(VT_BSTR, {Variant("3:three")}))},
      {"no enumerators", 8, TypeShape(i_ddvTEnumerator), Variant(int32_t{1}), Variant()},
      {"bit enumeration gives nothing", 8, TypeShape(i_ddvTBitEnumerator, 1.0, {}, 8, {{1, "a"}}), Variant(int32_t{1}),
       Variant::FromError(E_UNEXPECTED)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary item lives until the end of this full expression, so the raw pointer stays
    // valid throughout Delivered.
    const Variant got = Delivered(c.kind, ObservedItem(c.shape, c.value).Get());
    if (c.expected.Type() == VT_R4 && std::isinf(c.expected.R4())) {
      // The type is asserted first and ends the test on a mismatch, so R4() is not read from a
      // variant of another type.
      ASSERT_EQ(got.Type(), VT_R4);
      EXPECT_TRUE(std::isinf(got.R4()));
    } else {
      EXPECT_EQ(got, c.expected) << "type " << got.Type();
    }
  }
}

TEST(ObserverKindTest, ValueDeliversOnChangeAndMarksTheSpecialValue) {
  auto item = kv::MakeCom<FakeVariable>(TypeShape(i_ddvTFloat, 2.0), Variant(1.0f));
  ComPtr<CSDKObserver> observer = CSDKObserver::Create(1);
  auto client = kv::MakeCom<ObserverClient>();
  int32_t handle = 0;
  ASSERT_EQ(observer->Attach(9, client.Get(), &handle), S_OK);
  ASSERT_EQ(observer->Enable(handle), S_OK);
  // The variant carries a pointer to the item, not its value, so the same variant serves every
  // update; only the item's content changes in between.
  const Variant value(static_cast<IUnknown*>(static_cast<ICDDVariable*>(item.Get())));
  // The item must take the new value before the observer is notified, because the observer reads
  // it from the item during that call.
  auto update = [&](Variant v) {
    (void)item->put_ValueAsVariant(v);
    (void)observer->ObserverNotify(1, value);
  };
  update(Variant(1.0f));
  update(Variant(1.0f));  // unchanged: nothing
  update(Variant(std::numeric_limits<float>::infinity()));
  update(Variant(1.0f));  // finite again: delivered scaled
  // Four updates give three deliveries: 2.0, infinity and 2.0 again. The last equals the first but
  // is still delivered, because the comparison is with the value held just before it, which is
  // infinity.
  ASSERT_EQ(client->calls.size(), 3u);
  EXPECT_EQ(client->calls[0].id, 9);
  EXPECT_EQ(client->calls[0].value, Variant(2.0f));
  EXPECT_TRUE(std::isinf(client->calls[1].value.R4()));
  EXPECT_EQ(client->calls[2].value, Variant(2.0f));
}

TEST(ObserverKindTest, ObserversOfOtherItemsDeliverNothing) {
  // A menu kind and an array kind over a variable; a null item fails.
  auto item = ObservedItem(TypeShape(i_ddvTInt), Variant(int32_t{1}));
  for (int32_t kind : {2, 12, 16, 17, 18, 19}) {
    SCOPED_TRACE(kind);
    // E_UNEXPECTED is Delivered's own mark for a client that heard nothing; it is not a result
    // returned by the observer.
    EXPECT_EQ(Delivered(kind, item.Get()), Variant::FromError(E_UNEXPECTED));
  }
  ComPtr<CSDKObserver> observer = CSDKObserver::Create(1);
  // The variant has the right type but holds a null pointer. That is an error even with no client
  // attached, unlike an item of the wrong kind, which merely leads to no delivery.
  EXPECT_EQ(observer->ObserverNotify(1, Variant(static_cast<IUnknown*>(nullptr))), E_FAIL);
  // An unknown kind gives a null pointer and not an error code, so callers of Create must test the
  // pointer.
  EXPECT_FALSE(CSDKObserver::Create(0));
  EXPECT_FALSE(CSDKObserver::Create(22));
}

TEST(ObserverKindTest, HeldValueEquality) {
  const double nan = std::nan("");
  // Equality needs the same type as well as the same number: a 16-bit 1 and a 32-bit 1 differ. NaN
  // differs from itself, and two separately made arrays of the same type and size also count as
  // different.
  struct Case {
    Variant a, b;
    bool equal;
  } cases[] = {
      {Variant(), Variant(), true},
      {Variant::Null(), Variant::Null(), true},
      {Variant(int16_t{1}), Variant(int16_t{1}), true},
      {Variant(int16_t{1}), Variant(int32_t{1}), false},
      {Variant(int32_t{5}), Variant(int32_t{6}), false},
      {Variant(true), Variant(true), true},
      {Variant(1.5), Variant(1.5), true},
      {Variant(nan), Variant(nan), false},
      {Variant(1.5f), Variant(1.5f), true},
      {Variant("ab"), Variant("ab"), true},
      {Variant("ab"), Variant("abc"), false},
      {Variant::FromError(E_FAIL), Variant::FromError(E_FAIL), true},
      {Variant(SafeArray(VT_I4, 1)), Variant(SafeArray(VT_I4, 1)), false},
  };
  for (auto& c : cases) EXPECT_EQ(kv::sdk::HeldValuesEqual(c.a, c.b), c.equal) << c.a.Type();
}

// ---- the tree over the device package ------------------------------------------------------------

class ObserverTreeTest : public ::testing::Test {
protected:
  ObserverTreeTest() : rig(KV_DEVICE_PACKAGE_PATH) {}

  // An object observer of the offline item `name`, reporting to `manager`.
  ComPtr<CSDKObjectObserver> Observe(const char* name) {
    // The expectations here do not stop the helper, so a name missing from the package is reported
    // as a failure and the code goes on with id 0.
    kv::ComPtr<ICDDDefinition> definition = rig.Definition(name);
    int32_t id = 0;
    EXPECT_TRUE(definition && SUCCEEDED(definition->get_ID(&id)));
    // The access type set to 1 below selects the offline value; it is the '1' a later test looks
    // for at the end of the manager's "Enable" line.
    auto objectId = kv::MakeCom<kv::sdk::CSDKDDObjectID>();
    (void)objectId->put_ObjectHandle(id);
    (void)objectId->put_AccessType(1);
    ComPtr<CSDKObjectObserver> observer = CSDKObjectObserver::Create();
    EXPECT_EQ(observer->Initialize(objectId.Get(), id, manager.Get(), rig.context.Get()), S_OK);
    return observer;
  }
  // Reads the item through the offline set. The tests pass the result to Update themselves, which
  // lets them decide when a pass happens and repeat one with the very same item.
  ComPtr<ICDDObject> Read(const char* name) {
    ComPtr<ICDDObject> object;
    EXPECT_EQ(rig.Status(i_ddmaTOffline)->ReadObject(rig.Definition(name).Get(), object.ReleaseAndGetAddressOf()),
              S_OK);
    return object;
  }
  static ComPtr<ISDKObserver> Kind(CSDKObjectObserver* object, int32_t kind) {
    ComPtr<ISDKObserver> observer;
    EXPECT_EQ(object->GetObserver(kind, observer.ReleaseAndGetAddressOf()), S_OK);
    return observer;
  }
  // Attach must come first because it hands out the handle that Enable needs. The two numbers have
  // different uses: `id` is the client's own and comes back in ObserverNotify, while the returned
  // handle is what Enable, Disable and Detach take.
  static int32_t Enabled(ISDKObserver* observer, ObserverClient* client, int32_t id) {
    int32_t handle = 0;
    EXPECT_EQ(observer->Attach(id, client, &handle), S_OK);
    EXPECT_EQ(observer->Enable(handle), S_OK);
    return handle;
  }

  // Members are destroyed in reverse order, so the manager goes before the rig. The observers are
  // locals of the test bodies and are gone before either of them.
  contexttest::ContextRig rig;
  ComPtr<RecordingManager> manager = kv::MakeCom<RecordingManager>();
};

TEST_F(ObserverTreeTest, KindsAllowedByTheItemKind) {
  ComPtr<CSDKObjectObserver> variable = Observe("trans1_primary_value");
  EXPECT_EQ(variable->ItemKind(), i_ddoKVariableDef);
  // Two reasons for refusal are mixed here: 0, 22, 30 and -1 are no kinds at all, while 2, 12 and
  // 16 can be created but do not fit a variable. A menu accepts 2 and 12.
  for (int32_t kind : {0, 22, 30, -1, 2, 12, 16}) {
    SCOPED_TRACE(kind);
    // The pointer starts as a non-null dummy that is never dereferenced, so finding it null
    // afterwards proves that GetObserver clears its output on failure.
    ISDKObserver* observer = reinterpret_cast<ISDKObserver*>(1);
    EXPECT_EQ(variable->GetObserver(kind, &observer), E_FAIL);
    EXPECT_EQ(observer, nullptr);
  }
  EXPECT_EQ(variable->GetObserver(1, nullptr), E_POINTER);
  ComPtr<ISDKObserver> first = Kind(variable.Get(), 1);
  // While `first` is held, asking for the same kind again must give the same object, so that all
  // clients of a kind share one observer and its held value.
  EXPECT_EQ(Kind(variable.Get(), 1).Get(), first.Get());
  ComPtr<ISDKObserverInit> init = kv::QueryAs<ISDKObserverInit>(first.Get());
  ASSERT_TRUE(init);
  EXPECT_EQ(init->Reserved2(0, 0), E_NOTIMPL);
  EXPECT_FALSE(kv::QueryAs<ISDKObserverCallback>(static_cast<ISDKObjectObserver*>(variable.Get())));
}

TEST_F(ObserverTreeTest, DeliveryEnableReplayAndTheManagersCalls) {
  ComPtr<CSDKObjectObserver> object = Observe("trans1_primary_value");
  ComPtr<ISDKObserver> value = Kind(object.Get(), 1);
  auto silent = kv::MakeCom<ObserverClient>();
  int32_t silentHandle = 0;
  ASSERT_EQ(value->Attach(1, silent.Get(), &silentHandle), S_OK);
  auto first = kv::MakeCom<ObserverClient>();
  const int32_t firstHandle = Enabled(value.Get(), first.Get(), 11);
  // This holds only because nothing else attaches between the two calls.
  EXPECT_EQ(silentHandle + 1, firstHandle);  // one counter for every attribute observer
  ComPtr<ICDDObject> item = Read("trans1_primary_value");
  EXPECT_TRUE(object->NeedsUpdate(item));
  ASSERT_EQ(object->Update(item.Get()), S_OK);
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].id, 11);
  EXPECT_TRUE(silent->calls.empty());  // attached, never enabled
  ASSERT_EQ(object->Update(item.Get()), S_OK);
  EXPECT_EQ(first->calls.size(), 1u);  // unchanged

  auto late = kv::MakeCom<ObserverClient>();
  // No Update happens here: the value comes from what the observer already holds, so a client that
  // joins late need not wait for the next change.
  Enabled(value.Get(), late.Get(), 12);
  ASSERT_EQ(late->calls.size(), 1u);  // the replay
  EXPECT_EQ(late->calls[0].value, first->calls[0].value);

  // A second kind enabled while the first is: the object observer hands its copy at once, and the
  // replay follows.
  auto unit = kv::MakeCom<ObserverClient>();
  // The kind's reference is a temporary that ends with this statement, so both deliveries have to
  // arrive inside Enabled.
  Enabled(Kind(object.Get(), 3).Get(), unit.Get(), 3);
  EXPECT_EQ(unit->calls.size(), 2u);

  // Disabling the last client and enabling again delivers the unchanged value.
  ASSERT_EQ(value->Disable(firstHandle), S_OK);
  ASSERT_EQ(object->Update(item.Get()), S_OK);
  ASSERT_EQ(value->Enable(firstHandle), S_OK);
  ASSERT_EQ(object->Update(item.Get()), S_OK);
  // Two in total: one from before the Disable and exactly one after it. The Enable and the Update
  // that follows it must not each add a delivery.
  EXPECT_EQ(first->calls.size(), 2u);

  // Asserted, because the lines below index the list directly.
  ASSERT_GE(manager->calls.size(), 2u);
  EXPECT_EQ(manager->calls[0].substr(0, 7), "Attach ");
  EXPECT_EQ(manager->calls[1].substr(0, 7), "Enable ");
  EXPECT_EQ(manager->calls[1].back(), '1');  // offline
}

TEST_F(ObserverTreeTest, StatusAndAvailabilityComeLast) {
  ComPtr<CSDKObjectObserver> object = Observe("trans1_primary_value");
  auto client = kv::MakeCom<ObserverClient>();
  // The vector keeps a reference to each attribute observer, since releasing the last one would
  // end the observer before the pass.
  std::vector<ComPtr<ISDKObserver>> kinds;
  for (int32_t kind : {14, 4, 1, 3, 13}) {
    kinds.push_back(Kind(object.Get(), kind));
    Enabled(kinds.back().Get(), client.Get(), kind);
  }
  // Drops whatever enabling delivered, so that only the calls of the one pass below are counted.
  client->calls.clear();
  ComPtr<ICDDObject> item = Read("trans1_primary_value");
  ASSERT_EQ(object->Update(item.Get()), S_OK);
  std::vector<int32_t> order;
  for (auto& call : client->calls) order.push_back(call.id);
  // Each client id equals its kind, so the ids show the order of the kinds. Kinds 14 and 4 were
  // requested first yet arrive at the end, with 4 before 14, so the order of requests does not
  // decide their place.
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 13, 4, 14}));
}

TEST_F(ObserverTreeTest, AClientDetachingItselfInAPass) {
  ComPtr<CSDKObjectObserver> object = Observe("trans1_primary_value");
  ComPtr<ISDKObserver> value = Kind(object.Get(), 1);
  auto leaving = kv::MakeCom<ObserverClient>();
  auto staying = kv::MakeCom<ObserverClient>();
  const int32_t leavingHandle = Enabled(value.Get(), leaving.Get(), 1);
  Enabled(value.Get(), staying.Get(), 2);
  // The detach happens while the observer is still going through its clients. `staying` was
  // attached after `leaving`, so it would be the one skipped if the removal shifted the list under
  // the loop.
  leaving->onNotify = [&](int32_t) { (void)value->Detach(leavingHandle); };
  ComPtr<ICDDObject> item = Read("trans1_primary_value");
  ASSERT_EQ(object->Update(item.Get()), S_OK);
  EXPECT_EQ(leaving->calls.size(), 1u);
  EXPECT_EQ(staying->calls.size(), 1u);
  // Cleared first, so that an unexpected delivery from the Enable below would be counted and not
  // start another detach.
  leaving->onNotify = nullptr;
  EXPECT_EQ(value->Enable(leavingHandle), S_OK);  // gone: ignored
  EXPECT_EQ(leaving->calls.size(), 1u);
}

TEST_F(ObserverTreeTest, ReleasingTheLastClientReferenceEndsTheAttributeObserver) {
  ComPtr<CSDKObjectObserver> object = Observe("trans1_primary_value");
  // Keeps the object observer alive after `object` is released near the end of the test.
  ComPtr<CSDKObjectObserver> managers = object;  // the observer manager's reference
  ComPtr<ISDKObserver> value = Kind(object.Get(), 1);
  auto client = kv::MakeCom<ObserverClient>();
  Enabled(value.Get(), client.Get(), 1);
  EXPECT_EQ(object->EnabledClients(), 1);
  value = nullptr;  // its handle was never detached
  // Releasing the observer must also take its still enabled client out of the object's count;
  // otherwise the object would go on counting a client that can no longer disable itself.
  EXPECT_EQ(object->EnabledClients(), 0);
  // The ended observer must not linger in the object: the same kind can be requested again. This
  // one gets no client, so its release adds no manager call.
  ComPtr<ISDKObserver> fresh = Kind(object.Get(), 1);
  EXPECT_TRUE(fresh);
  fresh = nullptr;

  // The object observer leaves the manager when only the manager's and the caller's references
  // remain.
  EXPECT_EQ(manager->calls.back().substr(0, 8), "Disable ");
  manager->calls.clear();
  // `managers` still holds a reference, so the Detach cannot come from the object's destruction.
  // It is triggered by this release, which leaves only that reference.
  object = nullptr;
  ASSERT_EQ(manager->calls.size(), 1u);
  EXPECT_EQ(manager->calls[0].substr(0, 7), "Detach ");
}

TEST_F(ObserverTreeTest, ListKindsOverAMenu) {
  ComPtr<CSDKObjectObserver> menu = Observe("Page_hi_hi_alm");
  EXPECT_EQ(menu->ItemKind(), i_ddoKMenuDef);
  auto client = kv::MakeCom<ObserverClient>();
  ComPtr<ISDKObserver> items = Kind(menu.Get(), 2);
  ComPtr<ISDKObserver> ext = Kind(menu.Get(), 12);
  Enabled(items.Get(), client.Get(), 2);
  Enabled(ext.Get(), client.Get(), 12);
  ComPtr<ICDDMenu> shown;  // the menu as the processing model computes it
  ASSERT_EQ(rig.model->get_Menu(i_ddmaTOffline, rig.Definition("Page_hi_hi_alm").Get(), shown.ReleaseAndGetAddressOf()),
            S_OK);
  ASSERT_EQ(menu->Update(shown.Get()), S_OK);
  // One delivery for each kind. The shared client tells them apart by position: the names of kind
  // 2 come first, then the rows of kind 12.
  ASSERT_EQ(client->calls.size(), 2u);
  // These are references into the client's list, so no further Update may run while they are used:
  // a new call could reallocate the vector.
  const Variant& names = client->calls[0].value;
  const Variant& rows = client->calls[1].value;
  ASSERT_TRUE(names.IsArray());
  ASSERT_TRUE(rows.IsArray());
  EXPECT_EQ(names.Array().Count(), 5u);
  // The number of dimensions is asserted before elements are read with two indices. The flags and
  // the kind are both expected as 16-bit integers.
  ASSERT_EQ(rows.Array().Dimensions(), 2u);
  Variant flags;
  ASSERT_EQ(rows.Array().GetElement(3, 1, flags), S_OK);
  EXPECT_EQ(flags, Variant(int16_t{1}));  // read-only
  Variant kind;
  ASSERT_EQ(rows.Array().GetElement(0, 2, kind), S_OK);
  EXPECT_EQ(kind, Variant(int16_t{0}));
}

}  // namespace
