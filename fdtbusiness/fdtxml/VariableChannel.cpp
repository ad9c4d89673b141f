/*
 * Describes one device variable as an FDT channel and produces its channel parameter XML from text
 * templates. InitNew supplies the model, variable, name and command numbers, and the putref
 * methods attach the channels that hold its range limits and unit; both have to happen before
 * parameters are requested. GetChannelParameters then checks the protocol and lets BuildDocument
 * read the model afresh, fill the command templates and insert them into the channel template.
 * Parameters can't be set through this class.
 */
#include "fdtbusiness/fdtxml/VariableChannel.h"

#include <memory>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/ModelReads.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdttools/FdtToolsInterfaces.h"

namespace kv::fdtbusiness {

namespace {

// The text of a command template, its placeholders filled from the same table; one blank when
// there is no command.
template <class Table>
std::string CommandText(int16_t command, const Table& table) {
  // -1 stands for no command and gives a single blank. Any other number selects a template file by
  // name, so 3 reads "fdtpb_command3.xml".
  if (command == -1) return " ";
  const std::string text = FDT12Utils::ReadTextFile("fdtpb_command" + std::to_string(command) + ".xml");
  return STRING_UTIL::FillTemplate(text, table);
}

// Fetches the name through the interface and raises a failure, which then ends the document being
// built.
std::string ChannelNameOf(IFDT12Channel* channel) {
  std::string name;
  Check(channel->get_ChannelName(&name));
  return name;
}

}  // namespace

// The building block of the three range helpers below: each wraps such a reference, so the XML
// points to another channel by its id instead of carrying a value.
std::string clsXmlChannelConverter::xmlConvertChannelReference(const std::string& reference) {
  return "<fdt:ChannelReference" + clsXmlConverter::xmlConvertAttribute("idref", Variant(reference)) + "/>";
}
std::string clsXmlChannelConverter::xmlConvertLowerRange(const std::string& reference) {
  return "<fdt:LowerRange>" + xmlConvertChannelReference(reference) + "</fdt:LowerRange>";
}
std::string clsXmlChannelConverter::xmlConvertUpperRange(const std::string& reference) {
  return "<fdt:UpperRange>" + xmlConvertChannelReference(reference) + "</fdt:UpperRange>";
}
std::string clsXmlChannelConverter::xmlConvertUnit(const std::string& reference) {
  return "<fdt:Unit>" + xmlConvertChannelReference(reference) + "</fdt:Unit>";
}

clsFDT12Channel::clsFDT12Channel() = default;
clsFDT12Channel::~clsFDT12Channel() = default;

HRESULT clsFDT12Channel::get_ChannelName(std::string* name) {
  if (!name) return E_POINTER;
  *name = channelName_;
  return S_OK;
}
// Any value other than VARIANT_FALSE switches protection on, so both VARIANT_TRUE, which is -1,
// and a plain 1 work. BuildDocument writes the flag as "1" or "0".
HRESULT clsFDT12Channel::put_Protected(VARIANT_BOOL value) {
  protected_ = value != VARIANT_FALSE;
  return S_OK;
}
HRESULT clsFDT12Channel::putref_AlarmCode(IFDT12Channel* channel) {
  alarmCode_ = channel;
  return S_OK;
}
HRESULT clsFDT12Channel::putref_LowerRange(IFDT12Channel* channel) {
  lowerRange_ = channel;
  return S_OK;
}
HRESULT clsFDT12Channel::putref_UpperRange(IFDT12Channel* channel) {
  upperRange_ = channel;
  return S_OK;
}
// The unit decides whether ranges are written. Once it is set, the lower and upper channels must
// be set too or BuildDocument raises an error; without a unit, the limits are left out of the
// document.
HRESULT clsFDT12Channel::putref_UnitRange(IFDT12Channel* channel) {
  unitRange_ = channel;
  return S_OK;
}

// Stores its arguments without checking them, so a null model or variable shows up later, when
// BuildDocument raises an error. Calling it again replaces the converter and these values but
// leaves the range channels and the protection flag as they were.
HRESULT clsFDT12Channel::InitNew(const std::string& channelName, IDDContext* model, IFdtModelProvider* modelProvider,
                                 ICDDVariable* variable, int16_t readCommand, int16_t writeCommand) {
  model_ = model;
  variable_ = variable;
  converter_ = std::make_unique<clsXmlChannelConverter>();
  converter_->ComponentModel(model);
  provider_ = modelProvider;
  channelName_ = channelName;
  writeCommand_ = writeCommand;
  readCommand_ = readCommand;
  return S_OK;
}

HRESULT clsFDT12Channel::GetChannelParameters(const std::string&, const std::string& protocolId, std::string* result) {
  if (!result) return E_POINTER;
  // Cleared up front and assigned again after BuildDocument has returned, so a failed build leaves
  // an empty text and not a partial document.
  result->clear();
  // Another protocol is not an error: the caller gets an empty FDT element and S_OK, and the model
  // is not touched.
  if (protocolId != kProfibusProtocolId) {
    *result = "<FDT/>";
    return S_OK;
  }
  return Guarded([&] {
    *result = BuildDocument();
    return S_OK;
  });
}

// Collects all values first, then fills the command templates, then the channel template. Missing
// required parts raise an error; a missing definition or model provider just leaves the variable
// name or the tag empty.
std::string clsFDT12Channel::BuildDocument() {
  if (!variable_ || !model_ || !converter_) RaiseError(E_FAIL, "The channel has no variable");
  if (unitRange_ && (!lowerRange_ || !upperRange_)) RaiseError(E_FAIL, "The channel's range channels are missing");
  const std::string document = FDT12Utils::ReadTextFile(kVariableChannelTemplate);

  ComPtr<ICDDType> type = ReadObject<ICDDType>(variable_.Get(), &ICDDVariable::get_TypeInfo);
  if (!type) RaiseError(E_FAIL, "The channel's variable has no type");
  const int32_t kind = static_cast<int32_t>(Read<i_enumDDVariableType>(type.Get(), &ICDDType::get_Kind));
  // These defaults stay in force for enumerators and bit enumerators, whatever size their type
  // reports. Other kinds take both from the type, so a size of 4 gives the byte length "4".
  std::string dataType = "byte";
  std::string byteLength = "1";
  std::string enumeratorEntries;
  if (kind == i_ddvTEnumerator) {
    ComPtr<ICDDEnumeratorSet> set = ReadObject<ICDDEnumeratorSet>(type.Get(), &ICDDType::get_EnumeratorSet);
    // An enumerator without a set is accepted and leaves the entries empty.
    if (set) enumeratorEntries = clsXmlConverter::xmlConvertEnumeratorEntries(set.Get());
  } else if (kind != i_ddvTBitEnumerator) {
    dataType = clsXmlConverter::ConvertTypeToString(kind);
    byteLength = std::to_string(Read<int32_t>(type.Get(), &ICDDType::get_Size));
  }

  // Stays a single blank when no unit channel is set, which removes the placeholder without adding
  // an element. The null checks at the top guarantee that all three channels exist when the unit
  // does.
  std::string ranges = " ";
  if (unitRange_)
    ranges = "<fdt:Ranges><fdt:Range>" +
             clsXmlChannelConverter::xmlConvertLowerRange(ChannelNameOf(lowerRange_.Get())) +
             clsXmlChannelConverter::xmlConvertUpperRange(ChannelNameOf(upperRange_.Get())) +
             clsXmlChannelConverter::xmlConvertUnit(ChannelNameOf(unitRange_.Get())) + "</fdt:Range></fdt:Ranges>";

  ComPtr<ICDDDefinition> definition = ReadObject<ICDDDefinition>(variable_.Get(), &ICDDVariable::get_Definition);
  const std::string variableName = definition ? Read<std::string>(definition.Get(), &ICDDDefinition::get_Name) : "";
  std::string tag;
  if (provider_) Check(provider_->get_systemTag(&tag));
  ComPtr<IDDInformation> information = ReadObject<IDDInformation>(model_.Get(), &IDDContext::get_Information);
  if (!information) RaiseError(E_FAIL);
  const std::string vendor = Read<std::string>(information.Get(), &IDDInformation::get_ManufacturerName);
  const std::string version = Read<std::string>(information.Get(), &IDDInformation::get_ProductVersion);

  // The values of the placeholders; outside texts escaped. Each text is filled in one pass, so a
  // value is never scanned for placeholders again.
  const std::string escapedName = xmlTools::EscapeXmlText(variableName);
  const std::string escapedTag = xmlTools::EscapeXmlText(tag);
  const std::string escapedVendor = xmlTools::EscapeXmlText(vendor);
  const std::string escapedVersion = xmlTools::EscapeXmlText(version);
  const std::string escapedId = xmlTools::EscapeXmlText(channelName_);
  const std::string today = TodayText();
  const std::string isProtected = protected_ ? "1" : "0";
  // The table holds string views, so each value has to be a named string that outlives both
  // command fills. An escape call placed directly in the list would leave a view to a destroyed
  // temporary.
  const auto values = {std::pair<std::string_view, std::string_view>{"$(CHANNEL_NAME)", escapedName},
                       {"$(TAG)", escapedTag},
                       {"$(VENDOR)", escapedVendor},
                       {"$(VERSION)", escapedVersion},
                       {"$(DATE)", today},
                       {"$(ID)", escapedId},
                       {"$(DATA_TYPE)", dataType},
                       {"$(BYTE_LENGTH)", byteLength},
                       {"$(PROTECTED)", isProtected}};
  // Both commands are filled before they go into the channel template, because placeholders inside
  // inserted text would not be replaced there.
  const std::string readCommand = CommandText(readCommand_, values);
  const std::string writeCommand = CommandText(writeCommand_, values);
  return STRING_UTIL::FillTemplate(document, {{"$(ENUMERATOR_ENTRIES)", enumeratorEntries},
                                              {"$(READ_COMMAND)", readCommand},
                                              {"$(WRITE_COMMAND)", writeCommand},
                                              {"$(ALARM)", " "},
                                              {"$(RANGES)", ranges},
                                              {"$(CHANNEL_NAME)", escapedName},
                                              {"$(TAG)", escapedTag},
                                              {"$(VENDOR)", escapedVendor},
                                              {"$(VERSION)", escapedVersion},
                                              {"$(DATE)", today},
                                              {"$(ID)", escapedId},
                                              {"$(DATA_TYPE)", dataType},
                                              {"$(BYTE_LENGTH)", byteLength},
                                              {"$(PROTECTED)", isProtected}});
}

// Joins a fixed prefix and the channel name with one backslash, so a channel named "Ch1" has the
// path "FDT\Ch1".
HRESULT clsFDT12Channel::GetChannelPath(std::string* result) {
  if (!result) return E_POINTER;
  *result = "FDT\\" + channelName_;
  return S_OK;
}

// Refuses each document by setting the result to VARIANT_FALSE while the call itself succeeds, so
// callers have to look at the result and not just at the HRESULT.
HRESULT clsFDT12Channel::SetChannelParameters(const std::string&, const std::string&, const std::string&,
                                              VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return S_OK;
}

}  // namespace kv::fdtbusiness
