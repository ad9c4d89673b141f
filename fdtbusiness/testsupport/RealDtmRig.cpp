/*
 * Helpers for tests that run a real DTM in a frame project against the simulated transmitter. One
 * group reads the engine's view through the DTM's context: values, write marks, owed values and
 * menus. Another reads or changes the transmitter's memory and turns its log into requests, from
 * which a fault can be aimed at one particular request. The rest prepare the registry and
 * settings, drive the virtual clock until a condition holds, and save the DTM in a form that can
 * be compared. Many helpers record a test failure themselves and still return an empty or default
 * result, so the test goes on.
 */
#include "fdtbusiness/testsupport/RealDtmRig.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/foundation/StringTable.h"
#include "ddmodel/items/CDDMethod.h"
#include "fdtmain/CFDT12BO.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "frame/ProjectFile.h"
#include "platform/fdt/DtmCallbacks.h"
#include "platform/variant/EnumVariant.h"

namespace kv::realdtm::testing {

bool LoadBuildRegistry(kv::Registry& registry, std::string& error) {
  // The timeout is set only after a successful load, and so replaces a value that the load may
  // have brought. On failure the loader's error text is what the caller gets.
  if (!kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error)) return false;
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", kv::RegValue::Dword(5000));
  return true;
}

kv::frame::ProjectSettings RealDtmSettings() {
  kv::frame::ProjectSettings s;  // "KvFdtMainOem.CFDT12BO"
  // In virtual time this is four times the 5000 ms that LoadBuildRegistry sets for the DTM's
  // communication.
  s.timeoutMs = 20000;
  return s;
}

kv::ComPtr<IDDContext> ContextOf(kv::frame::FrameProject& project) {
  // The result is null if the DTM does not offer the provider interface or gives no context, and
  // no test failure is recorded here, so callers have to check it.
  kv::ComPtr<IContextProvider> provider = kv::QueryAs<IContextProvider>(project.Dtm());
  kv::ComPtr<IDDContext> context;
  if (provider) (void)provider->get_ContextObject(context.ReleaseAndGetAddressOf());
  return context;
}

// Goes from the name to the definition in the status of the given access type, then through the
// processing model to the variable and its value. A failed lookup on the way is a test failure,
// but a variable that has no value just gives an empty Variant.
Variant ValueOf(IDDContext* context, int32_t access, const std::string& name) {
  const auto type = static_cast<enumDDAccessType>(access);
  Variant v;
  kv::ComPtr<IDDStatus> status;
  EXPECT_EQ(context->get_Status(type, status.ReleaseAndGetAddressOf()), S_OK) << name;
  if (!status) return v;
  kv::ComPtr<ICDDDefinition> definition;
  EXPECT_EQ(status->get_Definition(name, definition.ReleaseAndGetAddressOf()), S_OK) << name;
  kv::ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK) << name;
  if (!definition || !model) return v;
  kv::ComPtr<ICDDVariable> variable;
  EXPECT_EQ(model->get_Variable(type, definition.Get(), variable.ReleaseAndGetAddressOf()), S_OK) << name;
  kv::ComPtr<ICDDCommonVariant> value;
  if (variable) (void)variable->get_Value(value.ReleaseAndGetAddressOf());
  if (value) (void)value->get_ValueAsVariant(&v);
  return v;
}

int32_t FdtStateOf(IDDContext* context) {
  Variant v = OfflineValue(context, "__BRV__FDTDTMState");
  // Here -1 stands for a value that cannot be turned into a 32-bit integer.
  return SUCCEEDED(v.ChangeType(VT_I4)) ? v.I4() : -1;
}

bool PokeFloat(kv::devicesim::Transmitter& transmitter, kv::devicesim::BlockType type, int32_t number,
               int32_t relativeIndex, float value) {
  auto& memory = transmitter.GetMemory();
  auto bytes = memory.Peek(type, number, relativeIndex);
  // The parameter has to exist and hold at least four bytes. Any bytes after the float are written
  // back as they were read.
  if (!bytes || bytes->size() < 4) return false;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  // Most significant byte first: 1.0f has the bits 0x3F800000 and is stored as 3F 80 00 00.
  for (int i = 0; i < 4; ++i) (*bytes)[i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
  return memory.Poke(type, number, relativeIndex, std::move(*bytes));
}

std::optional<float> PeekFloat(const kv::devicesim::Transmitter& transmitter, kv::devicesim::BlockType type,
                               int32_t number, int32_t relativeIndex) {
  auto bytes = transmitter.GetMemory().Peek(type, number, relativeIndex);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  uint32_t bits = 0;
  // The reverse of PokeFloat: each step moves the earlier bytes up, so 3F 80 00 00 becomes
  // 0x3F800000 again.
  for (int i = 0; i < 4; ++i) bits = (bits << 8) | (*bytes)[i];
  return std::bit_cast<float>(bits);
}

std::vector<uint8_t> TargetModes(const kv::devicesim::Transmitter& transmitter) {
  std::vector<uint8_t> modes;
  for (kv::devicesim::BlockType block :
       {kv::devicesim::BlockType::Physical, kv::devicesim::BlockType::Transducer, kv::devicesim::BlockType::Function}) {
    // Block 1 of each type, relative index 5, first byte. A missing parameter adds 0, so the
    // result has three entries in the fixed order physical, transducer, function.
    const auto bytes = transmitter.GetMemory().Peek(block, 1, 5);
    modes.push_back(bytes && !bytes->empty() ? bytes->front() : 0);
  }
  return modes;
}

std::string ErrorMessages(const kv::frame::EventLog& log, std::size_t from) {
  std::string text;
  const auto& entries = log.Entries();
  // A test notes the log's size before an action and passes it as from, which leaves out older
  // messages. The text is the second argument, and each message ends with a line break.
  for (std::size_t i = from; i < entries.size(); ++i)
    if (entries[i].member == "OnErrorMessage" && entries[i].arguments.size() == 2)
      text += entries[i].arguments[1] + "\n";
  return text;
}

std::string EnglishStdText(uint32_t id) {
  const char* entry = FindStdString(id);
  const std::string text = entry ? entry : "";
  // Keeps what stands before the first bar. Without a bar, find gives npos and substr returns the
  // whole text; an unknown id gives an empty string.
  return text.substr(0, text.find('|'));
}

namespace {

// May return null after recording the failure, so each caller tests the pointer before using it.
kv::ComPtr<IDDStatus> StatusOf(IDDContext* context, int32_t access) {
  kv::ComPtr<IDDStatus> status;
  EXPECT_EQ(context->get_Status(static_cast<enumDDAccessType>(access), status.ReleaseAndGetAddressOf()), S_OK);
  return status;
}

// The elements of an automation collection; a failing call fails the test.
template <class Itf, class Container>
std::vector<kv::ComPtr<Itf>> ElementsOf(Container* container) {
  return kv::CollectionElements<Itf>(container, [](HRESULT hr) { EXPECT_EQ(hr, S_OK); });
}

}  // namespace

std::map<std::string, Variant> OfflineValues(IDDContext* context) {
  std::map<std::string, Variant> values;
  kv::ComPtr<IDDStatus> status = StatusOf(context, 1);
  kv::ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  if (!status || !model) return values;
  kv::ComPtr<ICDDDefinitionSet> variables;
  EXPECT_EQ(status->get_DefinitionSet(0, variables.ReleaseAndGetAddressOf()), S_OK);
  for (const kv::ComPtr<ICDDDefinition>& definition : ElementsOf<ICDDDefinition>(variables.Get())) {
    std::string name;
    // Internal variables are left out, as are definitions that do not give their name.
    if (FAILED(definition->get_Name(&name)) || name.rfind("__BRV__", 0) == 0) continue;
    kv::ComPtr<ICDDVariable> variable;
    kv::ComPtr<ICDDCommonVariant> value;
    // The entry is made before the value is read, so a variable without a readable value still
    // appears in the map, with an empty Variant.
    Variant& v = values[name];
    if (SUCCEEDED(model->get_Variable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())) &&
        variable && SUCCEEDED(variable->get_Value(value.ReleaseAndGetAddressOf())) && value)
      (void)value->get_ValueAsVariant(&v);
  }
  return values;
}

bool ToBeWritten(IDDContext* context, int32_t access, const std::string& name) {
  kv::ComPtr<IDDStatus> status = StatusOf(context, access);
  kv::ComPtr<ICDDDefinition> definition;
  bool marked = false;
  if (status && SUCCEEDED(status->get_Definition(name, definition.ReleaseAndGetAddressOf())) && definition) {
    EXPECT_EQ(status->GetVariableToBeWritten(definition.Get(), &marked), S_OK) << name;
  } else {
    // An unknown name fails the test; the false returned then says nothing about a mark.
    ADD_FAILURE() << "no variable " << name;
  }
  return marked;
}

std::vector<OwedDeviceValue> OwedValues(IDDContext* context) {
  std::vector<OwedDeviceValue> values;
  kv::ComPtr<IDDInformation> information;
  // A missing context or information object gives an empty list without a test failure, whereas an
  // information object that lacks the owed interface is reported.
  if (!context || FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information) return values;
  kv::ComPtr<IDDOwedToDevice> owed = kv::QueryAs<IDDOwedToDevice>(information.Get());
  EXPECT_TRUE(owed) << "the information object tells what is owed";
  if (owed) {
    EXPECT_EQ(owed->get_OwedValues(&values), S_OK);
  }
  return values;
}

bool IsOwed(IDDContext* context, const std::string& name) {
  kv::ComPtr<IDDStatus> status = StatusOf(context, 1);
  kv::ComPtr<ICDDDefinition> definition;
  if (!status || FAILED(status->get_Definition(name, definition.ReleaseAndGetAddressOf())) || !definition) {
    ADD_FAILURE() << "no variable " << name;
    return false;
  }
  int32_t id = 0;
  EXPECT_EQ(definition->get_ID(&id), S_OK);
  const std::vector<OwedDeviceValue> values = OwedValues(context);
  // Owed values are matched by the id of the device variable, not by name, which is why the name
  // is first resolved to its definition.
  return std::any_of(values.begin(), values.end(), [id](const OwedDeviceValue& v) { return v.device == id; });
}

std::vector<std::string> MenuVariables(IDDContext* context, const std::string& menuName) {
  std::vector<std::string> names;
  kv::ComPtr<IDDStatus> status = StatusOf(context, 1);
  kv::ComPtr<IDDProcessingModel> model;
  EXPECT_EQ(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDDefinition> definition;
  if (!status || !model || FAILED(status->get_Definition(menuName, definition.ReleaseAndGetAddressOf())) ||
      !definition) {
    ADD_FAILURE() << "no menu " << menuName;
    return names;
  }
  kv::ComPtr<ICDDMenu> menu;
  EXPECT_EQ(model->get_Menu(i_ddmaTOffline, definition.Get(), menu.ReleaseAndGetAddressOf()), S_OK);
  kv::ComPtr<ICDDMenuItemList> items;
  if (menu) {
    EXPECT_EQ(menu->get_MenuItems(items.ReleaseAndGetAddressOf()), S_OK);
  }
  int32_t count = 0;
  if (items) {
    EXPECT_EQ(items->get_Count(&count), S_OK);
  }
  // Items are taken in menu order. Only those that are variables themselves are listed: a submenu
  // or method is passed over and not opened, and so is an item that fails to answer.
  for (int32_t i = 0; i < count; ++i) {
    kv::ComPtr<ICDDMenuItem> item;
    kv::ComPtr<ICDDDefinition> itemDefinition;
    i_enumDDObjectKind kind{};
    std::string name;
    if (SUCCEEDED(items->get_Item(i, item.ReleaseAndGetAddressOf())) && item &&
        SUCCEEDED(item->get_Definition(itemDefinition.ReleaseAndGetAddressOf())) && itemDefinition &&
        SUCCEEDED(itemDefinition->get_Kind(&kind)) && kind == i_ddoKVariableDef &&
        SUCCEEDED(itemDefinition->get_Name(&name)))
      names.push_back(name);
  }
  return names;
}

std::vector<kv::devicesim::Request> RequestsInLog(const kv::devicesim::Transmitter& transmitter, std::size_t from) {
  std::vector<kv::devicesim::Request> requests;
  const auto& log = transmitter.Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    // Only lines that start with this mark are requests. The two characters are cut off before
    // parsing, and a line that does not parse is dropped, so a position in the result is not a
    // position in the log.
    if (log[i].rfind("> ", 0) != 0) continue;
    std::string why;
    if (auto request = kv::devicesim::ParseRequest(std::string_view(log[i]).substr(2), why))
      requests.push_back(std::move(*request));
  }
  return requests;
}

// Builds a fault that strikes the request at the given position when the same sequence is sent
// again. Requests are told apart by kind, and for reads and writes also by slot and index.
kv::devicesim::Fault FaultOn(const std::vector<kv::devicesim::Request>& requests, std::size_t position,
                             kv::devicesim::FaultAction action, std::string text, int32_t number) {
  using kv::devicesim::RequestKind;
  // A position beyond the end throws std::out_of_range and gives no fault.
  const kv::devicesim::Request& target = requests.at(position);
  const bool addressed = target.kind == RequestKind::Read || target.kind == RequestKind::Write;
  kv::devicesim::Fault fault;
  fault.kind = target.kind;
  if (addressed) {
    fault.slot = target.slot;
    fault.index = target.index;
  }
  for (std::size_t i = 0; i <= position; ++i) {
    const kv::devicesim::Request& r = requests[i];
    // Counts the like requests up to and including the target. With reads of slot 0 at index 29,
    // 30 and 29 again, position 2 adds two, since the read of index 30 does not count.
    if (r.kind == target.kind && (!addressed || (r.slot == target.slot && r.index == target.index))) ++fault.occurrence;
  }
  fault.action = action;
  fault.text = std::move(text);
  fault.number = number;
  return fault;
}

bool RunUntil(kv::VirtualLoop& loop, const std::function<bool()>& done, uint32_t timeoutMs, uint32_t stepMs) {
  // A step of 0 would not move the clock, and the loop could wait forever.
  if (stepMs == 0) stepMs = 1;
  for (uint32_t waited = 0;; waited += stepMs) {
    // Work that is already due runs before the first test, so a condition it fulfils costs no
    // virtual time. The condition is tested once more after the last step, which may pass the
    // limit: with a timeout of 100 and steps of 30 it is tested at 0, 30, 60, 90 and 120.
    loop.RunPending();
    if (done()) return true;
    if (waited >= timeoutMs) return false;
    loop.AdvanceTime(stepMs);
  }
}

// Saves the project and returns the DTM's private data. With maskStamps, the bytes that differ
// from run to run are zeroed, so that two saves can be compared byte by byte.
std::vector<uint8_t> PersistedDtm(kv::frame::FrameProject& project, bool maskStamps) {
  kv::frame::ProjectFile saved;
  const kv::frame::StepResult result = project.Save(kv::frame::PersistKind::Bag, saved);
  EXPECT_TRUE(result) << result.message;
  std::optional<std::vector<uint8_t>> bytes;
  for (const auto& [name, value] : saved.properties)
    if (name == "InternalDtmData") bytes = kv::fdtmain::PrivateDataOf(value.Bstr());
  EXPECT_TRUE(bytes) << "no private data";
  if (!bytes || !maskStamps) return bytes.value_or(std::vector<uint8_t>{});
  // A variable's run-time record ends with its definition, whose name (with its zero) is followed
  // by 12 bytes, then the unit variable's absent marker 0x1007, the Available and ToBeWritten
  // bytes, the error code and the last-set time.
  constexpr std::size_t kToAvailable = 12 + 4;
  // Counted from the byte after the name's zero: Available is at 16, ToBeWritten at 17, the error
  // code at 18 to 21 and the time at 22 to 25.
  constexpr std::size_t kToTime = kToAvailable + 1 + 1 + 4;
  std::vector<uint8_t>& b = *bytes;
  for (const std::string_view prefix : {std::string_view("_BRVGSD_"), std::string_view("__BRV__")}) {
    for (auto at = b.begin(); (at = std::search(at, b.end(), prefix.begin(), prefix.end())) != b.end(); ++at) {
      const auto zero = std::find(at, b.end(), uint8_t{0});
      // Needs 27 bytes from the zero on, which covers the marker and all that is overwritten
      // below. If no zero was found the distance is 0, and the match is skipped too.
      if (b.end() - zero < static_cast<std::ptrdiff_t>(1 + kToTime + 4)) continue;
      const auto marker = zero + 1 + 12;
      // The marker 0x1007 is stored with its low byte first. A match without it is not taken for
      // such a record and stays unmasked.
      if (marker[0] != 0x07 || marker[1] != 0x10 || marker[2] != 0 || marker[3] != 0) continue;
      // ToBeWritten and the error code are kept, so a difference in them still shows in a
      // comparison.
      zero[1 + kToAvailable] = 0;
      std::fill_n(zero + 1 + kToTime, 4, uint8_t{0});
      // The value of the DTM's own state, the eight bytes before the definition (its signature 7,
      // three 32-bit numbers and the name's length before the name).
      const std::ptrdiff_t definition = (at - b.begin()) - 20;
      // The 20 bytes are the signature, the three numbers and the length, four bytes each. The
      // lower bound is tested first because the offset is negative for a name near the start.
      // Variables with the other prefix keep their values in the comparison.
      if (prefix == "__BRV__" && definition >= 8 && b[definition] == 7 && b[definition + 1] == 0)
        std::fill_n(b.begin() + definition - 8, 8, uint8_t{0});
    }
  }
  return b;
}

}  // namespace kv::realdtm::testing
