#include "fdtbusiness/fdtxml/Parameters.h"

#include <charconv>
#include <optional>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/ParameterValues.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Xml.h"

namespace kv::fdtbusiness {

namespace {

constexpr auto kOffline = static_cast<i_enumDDAccessType>(1);

std::optional<int32_t> BusAddressNumber(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

ComPtr<ICDDVariable> ReadVariable(IDDStatus* status, ICDDDefinition* definition) {
  ComPtr<ICDDObject> object;
  if (FAILED(status->ReadObject(definition, object.ReleaseAndGetAddressOf())) || !object) return nullptr;
  ComPtr<ICDDVariable> variable;
  if (FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()))) return nullptr;
  return variable;
}

bool Writable(ICDDVariable* variable) {
  bool writable = false;
  return SUCCEEDED(variable->get_Handling(i_ddvhTWrite, &writable)) && writable;
}

// The address description's "BusAddress" item, null when there is none.
ComPtr<ICDDNamedVariant> BusAddressItem(ICDDNamedVariantSet* description) {
  ComPtr<ICDDNamedVariant> item;
  if (!description || FAILED(description->get_Item("BusAddress", item.ReleaseAndGetAddressOf()))) return nullptr;
  return item;
}

ComPtr<ICDDCommonVariant> ValueOfItem(ICDDNamedVariant* item) {
  ComPtr<ICDDCommonVariant> value;
  if (!item || FAILED(item->get_Value(value.ReleaseAndGetAddressOf()))) return nullptr;
  return value;
}

struct Access {
  ComPtr<IDDStatus> status;
  ComPtr<IDDProcessingModel> model;
  ComPtr<IDDCommunication> communication;
};

// A variable of the processing model by name (offline), with its definition.
struct NamedVariable {
  ComPtr<ICDDDefinition> definition;
  ComPtr<ICDDVariable> variable;
};

NamedVariable ModelVariable(const Access& access, const std::string& name) {
  NamedVariable found;
  if (name.empty() || FAILED(access.status->get_Definition(name, found.definition.ReleaseAndGetAddressOf())) ||
      !found.definition)
    return {};
  if (FAILED(access.model->get_Variable(kOffline, found.definition.Get(), found.variable.ReleaseAndGetAddressOf())))
    found.variable = nullptr;
  return found;
}

// Stores a value into a model variable and writes it with WriteVariableValue.
void WriteVariableValue(const Access& access, const NamedVariable& target, const Variant& value) {
  if (!target.variable) return;
  Check(target.variable->put_ValueAsVariant(value));
  ComPtr<ICDDCommonVariant> stored;
  Check(target.variable->get_Value(stored.ReleaseAndGetAddressOf()));
  i_enumDDBuiltinResponses response{};
  Check(access.model->WriteVariableValue(kOffline, target.definition.Get(), stored.Get(), &response));
}

struct PlannedValue {
  ComPtr<ICDDDefinition> definition;
  std::optional<Variant> value;
  bool password = false;
};

}  // namespace

void clsParameters::DDComponents(IDDContext* context) {
  context_ = context;
  tagName_.clear();
  busAddressName_.clear();
  if (!context) return;
  ComPtr<IDDInformation> information;
  if (FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information) return;
  (void)information->get_StandardAttributeName(i_brvsaNTag, &tagName_);
  (void)information->get_StandardAttributeName(i_brvsaNBusAddress, &busAddressName_);
}

bool clsParameters::SetParameters(const std::string& /*parameterPath*/, const std::string& document) {
  if (!context_) return false;
  try {
    clsXml xml;
    xml.SetSchemaPath(schemaPath_);
    xml.SetXmlStream(document);

    // ---- check everything before the first write
    const xml::Element* bus = xml.GetFirstElement(".//MasterSlaveBus");
    const std::string* masterPart = bus ? bus->FindAttribute("busMasterConfigurationPart") : nullptr;
    const auto devices = xml.FindElements("DtmDevice");
    if (!masterPart || devices.empty()) return false;
    const xml::Element* device = devices.front();
    const xml::Element* deviceBus = device->Select(".//MasterSlaveBus");
    const std::string* addressText = deviceBus ? deviceBus->FindAttribute("busAddress") : nullptr;
    const std::optional<int32_t> address = addressText ? BusAddressNumber(*addressText) : std::nullopt;
    const std::string* documentTag = device->FindAttribute("fdt:tag");
    if (!address || !documentTag) return false;

    Access access;
    Check(context_->get_Status(kOffline, access.status.ReleaseAndGetAddressOf()));
    Check(context_->get_ProcessingModel(access.model.ReleaseAndGetAddressOf()));
    Check(context_->get_Communication(access.communication.ReleaseAndGetAddressOf()));
    if (!access.status || !access.model || !access.communication) return false;
    ComPtr<ICDDNamedVariantSet> description;
    if (FAILED(access.communication->get_AddressDescription(description.ReleaseAndGetAddressOf())) || !description)
      return false;

    const NamedVariable tagVariable = ModelVariable(access, tagName_);
    if (!tagVariable.variable) return false;
    std::string tag = *documentTag;
    if (!tag.empty()) {
      ComPtr<ICDDType> type;
      Check(tagVariable.variable->get_TypeInfo(type.ReleaseAndGetAddressOf()));
      i_enumDDVariableType kind = i_ddvTUndefined;
      int32_t size = 0;
      if (type) {
        Check(type->get_Kind(&kind));
        Check(type->get_Size(&size));
      }
      const std::optional<std::string> fitted = FitTag(tag, kind, size);
      if (!fitted) return false;
      tag = *fitted;
    }

    std::vector<PlannedValue> planned;
    for (const xml::Element* element : xml.FindElements("fdt:DtmVariable")) {
      PlannedValue plan;
      const std::string name = element->AttributeOr("name");
      if (FAILED(access.status->get_Definition(name, plan.definition.ReleaseAndGetAddressOf())) || !plan.definition)
        return false;  // a variable the device does not know refuses the document
      const ComPtr<ICDDVariable> variable = ReadVariable(access.status.Get(), plan.definition.Get());
      if (!variable || !Writable(variable.Get())) continue;
      if (!element->Select(".//fdt:Variant")) return false;
      plan.value = ReadFdtVariantValue(*element);
      plan.password = IsPasswordVariable(variable.Get());
      planned.push_back(std::move(plan));
    }

    // The bus address and tag as they are before the document applies.
    const ComPtr<ICDDNamedVariant> addressItem = BusAddressItem(description.Get());
    const ComPtr<ICDDCommonVariant> addressValue = ValueOfItem(addressItem.Get());
    int32_t currentAddress = 0;
    if (addressValue && FAILED(addressValue->get_Long(&currentAddress))) currentAddress = 0;
    std::string currentTag;
    ComPtr<ICDDCommonVariant> tagValue;
    if (SUCCEEDED(tagVariable.variable->get_Value(tagValue.ReleaseAndGetAddressOf())) && tagValue &&
        FAILED(tagValue->get_String(&currentTag)))
      currentTag.clear();

    // ---- apply
    busMasterConfigurationPart_ = *masterPart;
    for (const PlannedValue& plan : planned) {
      if (!plan.value || (plan.password && IsMaskedPassword(*plan.value))) continue;
      const ComPtr<ICDDVariable> variable = ReadVariable(access.status.Get(), plan.definition.Get());
      if (!variable) continue;
      (void)variable->put_ValueAsVariant(*plan.value);  // a value the variable refuses is ignored
      bool done = false;
      (void)access.status->WriteObject(variable.Get(), &done);
    }

    if (*address != currentAddress)
      WriteVariableValue(access, ModelVariable(access, busAddressName_), Variant(*address));

    if (tag != currentTag) WriteVariableValue(access, tagVariable, Variant(tag));

    if (addressValue && currentAddress != *address) Check(addressValue->put_ValueAsVariant(Variant(*address)));
    Check(access.communication->put_AddressDescription(description.Get()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kv::fdtbusiness
