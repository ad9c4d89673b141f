/*
 * Builds the FDT parameter XML from a device's offline model data and applies such XML back to the
 * model. DDComponents must supply the context first: it also fetches the names of the tag and bus
 * address variables, which reading and writing both look up. GetParameters needs an owner as well
 * and concatenates the text in document order, from root attributes and device type to tag,
 * channel references, bus data and optional exported variables. SetParameters runs the other way
 * in two phases, first collecting and checking the values in a plan, then writing them. Helpers
 * pass the model interfaces around in one Access bundle.
 */
#include "fdtbusiness/fdtxml/Parameters.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/Diagnosis.h"
#include "fdtbusiness/fdtxml/ParameterValues.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

// Strict decimal parse of a bus address: surrounding blanks are dropped, then the whole rest has
// to be a number that fits int32_t. " 12 " gives 12, while "12a", "+12", an all-blank text and an
// overflowing number give no value.
std::optional<int32_t> BusAddressNumber(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  // Has to come before substr, which would throw for a start position of npos when the text is
  // empty or blank.
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);
  int32_t value = 0;
  // from_chars stops quietly at the first character it can't use, so the end pointer is compared
  // as well; without that "12a" would pass as 12.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the object behind a definition from the status and casts it to a variable. A failed read,
// a missing object and a failed cast all come back as null, so callers have one test to make.
ComPtr<ICDDVariable> ReadVariable(IDDStatus* status, ICDDDefinition* definition) {
  ComPtr<ICDDObject> object;
  if (FAILED(status->ReadObject(definition, object.ReleaseAndGetAddressOf())) || !object) return nullptr;
  ComPtr<ICDDVariable> variable;
  if (FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()))) return nullptr;
  return variable;
}

// A query that fails counts as not writable, so SetParameters passes over such a variable instead
// of writing it.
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

// Accepts a null item, which lets callers chain it directly onto BusAddressItem and test just the
// final value.
ComPtr<ICDDCommonVariant> ValueOfItem(ICDDNamedVariant* item) {
  ComPtr<ICDDCommonVariant> value;
  if (!item || FAILED(item->get_Value(value.ReleaseAndGetAddressOf()))) return nullptr;
  return value;
}

// The model interfaces that one call works with, fetched anew by GetParameters and SetParameters.
// Status and model are required in both; communication may be null in GetParameters, but
// SetParameters refuses the document without it.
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

// An empty or unknown name gives an empty result. When the definition exists but its variable
// can't be fetched, the definition is kept and the variable is null, so callers have to test the
// variable member.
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
  // A device without this variable is no error: the write is skipped. Failures after this point
  // are raised.
  if (!target.variable) return;
  Check(target.variable->put_ValueAsVariant(value));
  ComPtr<ICDDCommonVariant> stored;
  // The model's write takes an ICDDCommonVariant, so the value just stored is fetched back from
  // the variable in that form before it is handed over.
  Check(target.variable->get_Value(stored.ReleaseAndGetAddressOf()));
  i_enumDDBuiltinResponses response{};
  Check(access.model->WriteVariableValue(kOffline, target.definition.Get(), stored.Get(), &response));
}

// One document value held between the checking and the applying phase of SetParameters. An empty
// value means that nothing is written for it, and the password flag is noted early so that a mask
// can be recognised when the plan is applied.
struct PlannedValue {
  ComPtr<ICDDDefinition> definition;
  std::optional<Variant> value;
  bool password = false;
};

// ---- writing the document

// Module slots looked at at most: a PROFIBUS station has no more.

std::string TwoDigits(int32_t value) {
  // Pads to at least two digits without cutting longer numbers: 3 gives "03", 12 gives "12", 100
  // gives "100". The buffer has room for any int32_t with its sign and terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The information's values that the document uses; all empty without information.
struct DeviceInformation {
  // Tells a device without information apart from one whose values happen to be empty or 0;
  // DeviceTypePart picks its fallbacks by this flag.
  bool available = false;
  int32_t manufacturerId = 0;
  int32_t deviceId = 0;
  std::string manufacturerName;
  std::string deviceName;
  std::string deviceDescription;
  std::string productVersion;
  std::string dataPath;
};

// A missing context or information object yields the defaults, but once the information exists, a
// failure to read any of its values is raised and ends the document.
DeviceInformation ReadInformation(IDDContext* context) {
  DeviceInformation info;
  ComPtr<IDDInformation> information;
  if (!context || FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information) return info;
  info.available = true;
  Check(information->get_ManufacturerID(&info.manufacturerId));
  Check(information->get_DeviceID(&info.deviceId));
  Check(information->get_ManufacturerName(&info.manufacturerName));
  Check(information->get_DeviceName(&info.deviceName));
  Check(information->get_DeviceDescription(&info.deviceDescription));
  Check(information->get_ProductVersion(&info.productVersion));
  Check(information->get_DataPath(&info.dataPath));
  return info;
}

// The device-type entry of the template with the parameter document's values: the device's
// identity from its information, the library's where there is none.
std::string DeviceTypePart(const DeviceInformation& info) {
  const std::string deviceTemplate = FDT12Utils::ReadTextFile("DtmDeviceType.XML");
  // Without the template the parameter document goes on with no device type entry; this is not
  // treated as a failure.
  if (deviceTemplate.empty()) return {};
  const LibraryIdentity library = BusinessLibrary();
  const auto escape = [](const std::string& text) { return xmlTools::EscapeXmlText(text); };

  std::string typeText = DeviceTypeFileText(info.dataPath);
  // A text that is empty or consists of blanks counts as missing and is replaced by the library's
  // description.
  if (typeText.find_first_not_of(' ') == std::string::npos) typeText = library.description;
  // This placeholder stands for a complete attribute, name and quotes included, unlike the others
  // that receive a bare value. The quotes are added here, so the text inside has to be escaped
  // first.
  const std::string typeInformation = "deviceTypeInformation = \"" + escape(typeText) + "\"";

  const std::optional<std::string> icon = DataFolderIcon(info.dataPath);
  // An icon found in the device's data folder wins; otherwise the path is put together from the
  // library's folder and name.
  const std::string iconElement =
      DeviceIconElement(icon ? *icon : library.folder + "/" + library.name + "/DevIcon.ico");

  const std::string manufacturerId = info.available ? std::to_string(info.manufacturerId) : "255";
  const std::string deviceId = info.available ? std::to_string(info.deviceId) : "255";
  const std::string classification = info.available ? GetDeviceClassification(info.deviceDescription) : "dtmSpecific";
  // Has no library fallback: without information the name is empty. The same text fills both the
  // DTM name and the sub device type.
  const std::string name = escape(info.deviceName);
  const std::string vendor = escape(info.available ? info.manufacturerName : library.company);
  const std::string version = escape(info.available ? info.productVersion : library.version);
  const std::string deviceInfo = escape(library.description);
  return STRING_UTIL::FillTemplate(deviceTemplate, {{"$(ManufacturerId)", manufacturerId},
                                                    {"$(DeviceId)", deviceId},
                                                    {"$(DeviceInfo)", deviceInfo},
                                                    {"$(Classification)", classification},
                                                    {"$(DtmName)", name},
                                                    {"$(VendorName)", vendor},
                                                    {"$(DtmVersion)", version},
                                                    {"$(BusCategoryId)", kProfibusCategoryId},
                                                    {"$(BusCategoryName)", kProfibusCategoryName},
                                                    {"$(DeviceTypeInformation)", typeInformation},
                                                    {"$(DtmDate)", library.date.value_or(kZeroDate)},
                                                    {"$(SubDeviceType)", name},
                                                    {"$(DeviceIconElement)", iconElement}});
}

// The Long value of an offline variable by its definition.
int32_t LongValue(const Access& access, ICDDDefinition* definition) {
  // A variable or value that is absent reads as 0, while a failing call is raised. For the
  // callers, 0 modules means no slots to visit.
  ComPtr<ICDDVariable> variable;
  Check(access.model->get_Variable(kOffline, definition, variable.ReleaseAndGetAddressOf()));
  ComPtr<ICDDCommonVariant> value;
  if (variable) Check(variable->get_Value(value.ReleaseAndGetAddressOf()));
  int32_t number = 0;
  if (value) Check(value->get_Long(&number));
  return number;
}

ComPtr<ICDDDefinition> Definition(const Access& access, const std::string& name) {
  ComPtr<ICDDDefinition> definition;
  if (FAILED(access.status->get_Definition(name, definition.ReleaseAndGetAddressOf()))) return nullptr;
  return definition;
}

// The references of one slot's reference file, one per non-empty line (cut before its first comma).
std::string SlotReferences(const std::string& dataPath, int32_t slot, int32_t module) {
  // The reference files live in the device's data folder, so without a path there is nothing to
  // look up.
  if (dataPath.empty()) return {};
  std::string file = "ChannelRefs-S" + TwoDigits(slot) + "M" + TwoDigits(module) + ".xml";
  // A file for the exact slot and module is preferred, with one for the module alone as the
  // fallback. Slot 3 with module 7 tries "ChannelRefs-S03M07.xml" first, then
  // "ChannelRefs-Module07.xml".
  if (!FileUtil::FileExists(dataPath + "/" + file)) file = "ChannelRefs-Module" + TwoDigits(module) + ".xml";
  std::istringstream lines(FileUtil::ReadFileInFolder(dataPath, file));
  std::string references;
  for (std::string line; std::getline(lines, line);) {
    // Without a comma, find returns npos and the whole line is kept. "CH1 , text" becomes "CH1"
    // after the trimming below, and a line that begins with a comma is skipped as blank.
    line = line.substr(0, line.find(','));
    // The carriage return is trimmed too, because getline splits at the line feed and would leave
    // it at the end of each line of a CRLF file.
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const std::size_t last = line.find_last_not_of(" \t\r");
    references +=
        "<fdt:ChannelReference idref=\"" + xmlTools::EscapeXmlText(line.substr(first, last - first + 1)) + "\"/>";
  }
  return references;
}

// Has three outcomes: a dummy reference when the device does not define the module count, the
// collected references of its slots, or no element at all when the slots yield none.
std::string ChannelReferences(IDDContext* context, const Access& access, const std::string& dataPath) {
  const ComPtr<ICDDDefinition> maxModule = Definition(access, "_BRVGSD_MaxModule");
  if (!maxModule)
    return "<fdt:ChannelReferences><fdt:ChannelReference idref=\"DUMMY_CHANNEL_ID\"/></fdt:ChannelReferences>";
  // The count comes from device data, so it is capped before it drives the loop. Slots are
  // numbered from 1, and a count of 0 or less skips the loop and leaves the result empty.
  const int32_t slots = std::min(LongValue(access, maxModule.Get()), kMaxModuleSlots);
  std::string references;
  for (int32_t slot = 1; slot <= slots; ++slot) {
    const std::string name = "_BRVGSD_ChannelSetup" + TwoDigits(slot);
    const ComPtr<ICDDDefinition> setup = Definition(access, name);
    // A slot without its setup variable is reported to the user when a GUI is there, and the loop
    // goes on with the next slot. The outcome of showing the message does not affect the document.
    if (!setup) {
      ComPtr<IDDGUI> gui;
      if (SUCCEEDED(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui) {
        i_enumDDBuiltinResponses response{};
        kv::IgnoreFailed(gui->ShowUserMessage(static_cast<i_enumDDMessageIcons>(16), "Channel Module Error",
                                              "Channel Variable not exists: " + name, nullptr, "", -1, &response),
                         "ShowUserMessage");
      }
      continue;
    }
    references += SlotReferences(dataPath, slot, LongValue(access, setup.Get()));
  }
  return references.empty() ? std::string() : "<fdt:ChannelReferences>" + references + "</fdt:ChannelReferences>";
}

// A setting compared with 1 as a number (a text "1" counts).
bool IsOne(const Variant& value) {
  // The conversion to a double makes 1, 1.0 and the text "1" equal. A value that can't be
  // converted counts as not 1 rather than as an error.
  Variant number;
  return SUCCEEDED(VariantChangeType(number, value, VT_R8)) && number.R8() == 1.0;
}

// Empty means no value object, VT_EMPTY or VT_NULL. A string of length zero has its own variant
// type and therefore still counts as a value.
bool IsEmptyValue(ICDDVariable* variable) {
  ComPtr<ICDDCommonVariant> held;
  Check(variable->get_Value(held.ReleaseAndGetAddressOf()));
  if (!held) return true;
  Variant value;
  Check(held->get_ValueAsVariant(&value));
  return value.Type() == VT_EMPTY || value.Type() == VT_NULL;
}

// Turns the menu's variable items into XML in menu order. Items without a definition or of another
// kind are skipped, whereas a variable that can't be obtained raises an error and ends the whole
// document. A null menu gives the bare element without a DtmVariables list.
std::string ExportedVariables(ICDDMenu* menu, const Access& access, const std::string& deviceName,
                              const std::string& busAddressName, int32_t busAddress) {
  if (!menu) return "<ExportedVariables></ExportedVariables>";
  std::string list =
      "<fdt:DtmVariables" +
      clsXmlConverter::xmlConvertAttribute("name", Variant(modStdResources::FilterLanguageText(deviceName))) + ">";
  ComPtr<ICDDMenuItemList> items;
  Check(menu->get_MenuItems(items.ReleaseAndGetAddressOf()));
  for (const ComPtr<ICDDMenuItem>& item : Elements<ICDDMenuItem>(items.Get())) {
    ComPtr<ICDDDefinition> definition;
    Check(item->get_Definition(definition.ReleaseAndGetAddressOf()));
    if (!definition) continue;
    i_enumDDObjectKind kind{};
    Check(definition->get_Kind(&kind));
    if (kind != i_ddoKVariableDef) continue;
    std::string name;
    Check(definition->get_Name(&name));
    ComPtr<ICDDObject> object;
    Check(access.status->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable;
    if (object) Check(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()));
    if (!variable) RaiseError(E_FAIL);
    // The bus address is exported with the number the caller read from the communication, not with
    // what the variable holds. Handled before the empty check below, it appears even when the
    // variable itself has no value.
    if (name == busAddressName) {
      Check(variable->put_ValueAsVariant(Variant(busAddress)));
      list += clsXmlConverter::xmlConvertDtmVariable(variable.Get());
      continue;
    }
    ComPtr<ICDDType> type;
    Check(variable->get_TypeInfo(type.ReleaseAndGetAddressOf()));
    i_enumDDVariableType typeKind = i_ddvTUndefined;
    if (type) Check(type->get_Kind(&typeKind));
    bool attributes = false;
    Check(variable->get_AttributesAvailable(&attributes));
    // An object that came without its type or attributes can't be converted yet, so the processing
    // model reads the variable again and the result replaces it. The empty check has to follow
    // this, as it must look at the final object.
    if (typeKind == i_ddvTUndefined || !attributes) {
      Check(access.model->ReadVariable(kOffline, definition.Get(), variable.ReleaseAndGetAddressOf()));
      if (!variable) RaiseError(E_FAIL);
    }
    if (IsEmptyValue(variable.Get())) continue;
    list += clsXmlConverter::xmlConvertDtmVariable(variable.Get()) + "\r\n";
  }
  return "<ExportedVariables>" + list + "</fdt:DtmVariables></ExportedVariables>";
}

}  // namespace

clsParameters::clsParameters() = default;
clsParameters::~clsParameters() = default;

// Null is allowed and makes the export list empty. The menu is looked at in GetParameters, so it
// can be set before or after the context.
void clsParameters::DDMenu(ICDDMenu* menu) { menu_ = menu; }

// Needs both the owner and the context and raises an error without them. Optional parts degrade
// instead: an unreadable tag becomes an empty text and an unreadable bus address becomes 0.
std::string clsParameters::GetParameters(const std::string& /*parameterPath*/) {
  if (!owner_ || !context_) RaiseError(E_FAIL);
  // Indexed by the owner's data set state, so the order matters. States 2 and 4 share one text,
  // and a number outside 0 to 4 is written as "default" by the range check below.
  static constexpr const char* kDataSetStates[] = {"default", "validModified", "invalidModified", "allDataLoaded",
                                                   "invalidModified"};
  const bool persistent = owner_->StorageState() == 1;
  const int32_t dataSetState = owner_->DataSetState();
  std::string document =
      "<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
      "xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" ";
  document += persistent ? "fdt:storageState=\"persistent\"  " : "fdt:storageState=\"transient\" ";
  document += "fdt:dataSetState=\"";
  document += dataSetState >= 0 && dataSetState <= 4 ? kDataSetStates[dataSetState] : "default";
  document += "\">";

  const DeviceInformation info = ReadInformation(context_.Get());
  document += DeviceTypePart(info);

  Access access;
  Check(context_->get_Status(kOffline, access.status.ReleaseAndGetAddressOf()));
  Check(context_->get_ProcessingModel(access.model.ReleaseAndGetAddressOf()));
  if (!access.status || !access.model) RaiseError(E_FAIL);
  // Communication supplies just the bus address here, so its failure is tolerated, unlike a
  // missing status or model.
  kv::IgnoreFailed(context_->get_Communication(access.communication.ReleaseAndGetAddressOf()), "get_Communication");

  std::string tag;
  if (const NamedVariable tagVariable = ModelVariable(access, tagName_); tagVariable.variable) {
    ComPtr<ICDDCommonVariant> value;
    if (FAILED(tagVariable.variable->get_Value(value.ReleaseAndGetAddressOf())) || !value ||
        FAILED(value->get_String(&tag)))
      tag.clear();
  }

  int32_t busAddress = 0;
  ComPtr<ICDDNamedVariantSet> description;
  if (access.communication &&
      SUCCEEDED(access.communication->get_AddressDescription(description.ReleaseAndGetAddressOf()))) {
    // Each helper in this chain passes null on, so one test covers a missing description, item or
    // value.
    const ComPtr<ICDDCommonVariant> value = ValueOfItem(BusAddressItem(description.Get()).Get());
    if (!value || FAILED(value->get_Long(&busAddress))) busAddress = 0;
  }

  document += "<DtmDevice" + clsXmlConverter::xmlConvertAttribute("fdt:tag", Variant(tag)) + ">";
  document += ChannelReferences(context_.Get(), access, info.dataPath);
  document += "<BusInformation><MasterSlaveBus busAddress=\"" + std::to_string(busAddress) +
              "\" busMasterConfigurationPart=\"" + xmlTools::EscapeXmlText(busMasterConfigurationPart_) +
              "\"/></BusInformation>";
  // The export receives the same address as the bus information above, which keeps the two places
  // in the document in agreement.
  if (IsOne(RegUtil::ReadDeviceValue(info.deviceName, "GetExportedVariables", Variant(0))))
    document += ExportedVariables(menu_.Get(), access, info.deviceName, busAddressName_, busAddress);
  document += "</DtmDevice></FDT>";
  return document;
}

// The names are cleared before anything can return early, so names from an earlier context never
// survive a change to null or to a context without information. An unreadable name stays empty:
// GetParameters then writes an empty tag, and SetParameters refuses documents for lack of a tag
// variable.
void clsParameters::DDComponents(IDDContext* context) {
  context_ = context;
  tagName_.clear();
  busAddressName_.clear();
  if (!context) return;
  ComPtr<IDDInformation> information;
  if (FAILED(context->get_Information(information.ReleaseAndGetAddressOf())) || !information) return;
  kv::IgnoreFailed(information->get_StandardAttributeName(i_brvsaNTag, &tagName_), "get_StandardAttributeName");
  kv::IgnoreFailed(information->get_StandardAttributeName(i_brvsaNBusAddress, &busAddressName_),
                   "get_StandardAttributeName");
}

// Everything up to the apply phase just reads and collects. A std::exception raised in either
// phase, for instance by malformed XML, ends in the handler at the bottom and is returned as
// false.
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
    // The tag attribute has to be present, though an empty text is accepted and means an empty
    // tag. An address that BusAddressNumber can't parse refuses the document.
    if (!address || !documentTag) return false;
    const int32_t newAddress = *address;

    Access access;
    Check(context_->get_Status(kOffline, access.status.ReleaseAndGetAddressOf()));
    Check(context_->get_ProcessingModel(access.model.ReleaseAndGetAddressOf()));
    Check(context_->get_Communication(access.communication.ReleaseAndGetAddressOf()));
    // Stricter than GetParameters: the address description is handed back to the communication at
    // the end, so the call can't go on without one.
    if (!access.status || !access.model || !access.communication) return false;
    ComPtr<ICDDNamedVariantSet> description;
    if (FAILED(access.communication->get_AddressDescription(description.ReleaseAndGetAddressOf())) || !description)
      return false;

    const NamedVariable tagVariable = ModelVariable(access, tagName_);
    if (!tagVariable.variable) return false;
    std::string tag = *documentTag;
    // An empty tag needs no fitting. Any other is adapted to the type and size of the tag
    // variable, and one that can't be fitted refuses the document while nothing has been written
    // yet.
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
      // Passed over before its value is looked at, so a read-only variable without a variant
      // element does no harm, while a writable one without it refuses the document.
      if (!variable || !Writable(variable.Get())) continue;
      if (!element->Select(".//fdt:Variant")) return false;
      plan.value = ReadFdtVariantValue(*element);
      plan.password = IsPasswordVariable(variable.Get());
      // The plan keeps document order. If a variable appears twice, both entries are applied and
      // the later one is written last.
      planned.push_back(std::move(plan));
    }

    // The bus address and tag as they are before the document applies.
    const ComPtr<ICDDNamedVariant> addressItem = BusAddressItem(description.Get());
    const ComPtr<ICDDCommonVariant> addressValue = ValueOfItem(addressItem.Get());
    int32_t currentAddress = 0;
    // Without an address item, or with an unreadable one, the current address counts as 0, so a
    // document with address 0 then causes no address write.
    if (addressValue && FAILED(addressValue->get_Long(&currentAddress))) currentAddress = 0;
    std::string currentTag;
    ComPtr<ICDDCommonVariant> tagValue;
    if (SUCCEEDED(tagVariable.variable->get_Value(tagValue.ReleaseAndGetAddressOf())) && tagValue &&
        FAILED(tagValue->get_String(&currentTag)))
      currentTag.clear();

    // ---- apply
    busMasterConfigurationPart_ = *masterPart;
    for (const PlannedValue& plan : planned) {
      // Skips values that could not be read from the XML and passwords that still show their mask;
      // writing the mask would replace the real password with it.
      if (!plan.value || (plan.password && IsMaskedPassword(*plan.value))) continue;
      // Read anew rather than kept from the check, so each write starts from the status as the
      // preceding writes left it. A variable that can't be read now is skipped.
      const ComPtr<ICDDVariable> variable = ReadVariable(access.status.Get(), plan.definition.Get());
      if (!variable) continue;
      kv::IgnoreFailed(variable->put_ValueAsVariant(*plan.value),
                       "put_ValueAsVariant");  // a value the variable refuses is ignored
      bool done = false;
      kv::IgnoreFailed(access.status->WriteObject(variable.Get(), &done), "WriteObject");
    }

    // Written when it differs from the address read before applying: with 5 current and 7 in the
    // document, 7 goes to the variable here and to the address description below. Unlike the
    // planned values, a failure here is raised.
    if (newAddress != currentAddress)
      WriteVariableValue(access, ModelVariable(access, busAddressName_), Variant(newAddress));

    if (tag != currentTag) WriteVariableValue(access, tagVariable, Variant(tag));

    // This value object was obtained from the description, so it is changed before the description
    // is handed back. The hand-over takes place even when the address stays the same.
    if (addressValue && currentAddress != newAddress) Check(addressValue->put_ValueAsVariant(Variant(newAddress)));
    Check(access.communication->put_AddressDescription(description.Get()));
    return true;
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    return false;
  }
}

}  // namespace kv::fdtbusiness
