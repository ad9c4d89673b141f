#pragma once
// Test doubles of the business object's parts, shared by their tests and the bus-part fuzz
// target: GSD variables held in memory (kinds, sizes, values, the slots' module texts) that record
// every write and message, and a model provider that hands out a given frame container.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fdtbusiness/businessobject/BusMasterPart.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/variant/Variant.h"

namespace businessparts {

class FakeGsdVariables final : public kv::fdtbusiness::GsdVariables {
public:
  struct Item {
    int32_t kind = 2;
    int32_t size = 1;
    Variant value;
    std::map<int32_t, std::string> modules;  // enumerator value -> help text (module bytes)
  };

  std::map<std::string, Item> items;
  std::vector<std::pair<std::string, Variant>> writes;
  std::vector<std::string> messages;  // "title: text"

  FakeGsdVariables& Number(const std::string& name, int32_t value, int32_t size = 1) {
    items[name] = Item{2, size, Variant(value), {}};
    return *this;
  }
  FakeGsdVariables& Text(const std::string& name, const std::string& value) {
    items[name] = Item{7, static_cast<int32_t>(value.size()), Variant(value), {}};
    return *this;
  }
  // Slot variables 01..n whose modules are the given texts (each selected).
  FakeGsdVariables& Slots(const std::vector<std::string>& modules) {
    Number("_BRVGSD_MaxModule", static_cast<int32_t>(modules.size()));
    for (std::size_t i = 0; i < modules.size(); ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "_BRVGSD_ChannelSetup%02d", static_cast<int>(i + 1));
      items[name] = Item{4, 1, Variant(static_cast<int32_t>(i + 1)), {{static_cast<int32_t>(i + 1), modules[i]}}};
    }
    return *this;
  }
  // A complete set of GSD variables (the reserved octets as one text), no module plugged.
  static FakeGsdVariables Complete() {
    FakeGsdVariables v;
    v.Number("_BRVGSD_SIFlag", 0x05)
        .Number("_BRVGSD_SlaveType", 0)
        .Text("_BRVGSD_OctetReserved", "000000000000000000000000");
    v.Number("_BRVGSD_ParamFlags", 8).Number("_BRVGSD_WatchDogZeit", 0x7401, 2).Number("_BRVGSD_minTsdr", 11);
    v.Number("_BRVGSD_identNumber", 0x4862, 2).Number("_BRVGSD_groupIdent", 0).Text("_BRVGSD_userPrm", "");
    v.Text("_BRVGSD_AddTab", "050000000000").Text("_BRVGSD_SlaveUserData", "").Slots({"00"});
    return v;
  }

  std::optional<Shape> Find(const std::string& name) override {
    const auto it = items.find(name);
    if (it == items.end()) return std::nullopt;
    return Shape{it->second.kind, it->second.size};
  }
  int32_t LongValue(const std::string& name) override {
    Variant v = Existing(name).value;
    if (FAILED(v.ChangeType(VT_I4))) throw kv::fdtbusiness::AutomationError(E_FAIL, "fake", "no number: " + name);
    return v.I4();
  }
  std::string TextValue(const std::string& name) override {
    Variant v = Existing(name).value;
    if (FAILED(v.ChangeType(VT_BSTR))) throw kv::fdtbusiness::AutomationError(E_FAIL, "fake", "no text: " + name);
    return v.Bstr();
  }
  std::string SelectedEnumeratorHelp(const std::string& name) override {
    const Item& item = Existing(name);
    const auto it = item.modules.find(LongValue(name));
    if (it == item.modules.end()) throw kv::fdtbusiness::AutomationError(E_INVALIDARG, "fake", "no enumerator");
    return it->second;
  }
  void Write(const std::string& name, const Variant& value) override {
    Existing(name).value = value;
    writes.emplace_back(name, value);
  }
  void ShowCriticalMessage(const std::string& title, const std::string& text) override {
    messages.push_back(title + ": " + text);
  }

private:
  Item& Existing(const std::string& name) {
    const auto it = items.find(name);
    if (it == items.end()) throw kv::fdtbusiness::AutomationError(E_FAIL, "fake", "no variable " + name);
    return it->second;
  }
};

// The business object as the dialog provider sees it.
class FakeModelProvider final : public kv::ComObject<FakeModelProvider, IFdtModelProvider> {
public:
  std::string systemTag = "PT<1>";
  kv::ComPtr<IUnknown> container;  // asked for IFdtContainer
  std::string schemaPath = "schemas";
  VARIANT_BOOL privateDialogs = VARIANT_FALSE;

  HRESULT get_systemTag(std::string* tag) override {
    *tag = systemTag;
    return S_OK;
  }
  HRESULT get_ParentContainer(IFdtContainer** out) override {
    *out = nullptr;
    if (container) (void)container->QueryInterface(IFdtContainer::kIid, reinterpret_cast<void**>(out));
    return S_OK;
  }
  HRESULT get_ParentComm(IFdtCommunication** communication) override {
    *communication = nullptr;
    return S_OK;
  }
  HRESULT get_SchemaPath(std::string* path) override {
    *path = schemaPath;
    return S_OK;
  }
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) override {
    *enabled = privateDialogs;
    return S_OK;
  }
};

}  // namespace businessparts
