/*
 * Implements the two kinds of channel a frame application sees, the simple channel of a module
 * slot and the dummy channel, with the text parsing both rely on. A channel loads its XML document
 * from a template, hands it out through GetChannelParameters and accepts a changed one through
 * SetChannelParameters. From a changed document only the protection flag is evaluated; it is kept
 * in the channel and written to the offline data set. The frame's calls first ask
 * ChannelAccessAllowed, and when access is denied they return S_OK with an empty or false result.
 */
#include "fdtbusiness/fdtxml/Channels.h"

#include <cstdio>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/fdtxml/ChannelModel.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/text/Trim.h"
#include "platform/variant/Variant.h"
#include "platform/xml/XmlDocument.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kSource = "clsFDT12SimpleChannel";

// The quoted value of the first attribute named `name` from its first occurrence on: the text
// after the next "=", blanks removed, up to the repeat of its first character.
std::optional<std::string> QuotedValueAfter(std::string_view text, std::string_view name) {
  // Example: in the text fdt:id = "AI1" bitLength="8" the part after the equals sign, trimmed,
  // starts with a double quote. That character is taken as the delimiter, its next occurrence ends
  // the value, and the result is AI1. Single quotes work the same way.
  const std::size_t at = text.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t equals = text.find('=', at + name.size());
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string rest = kv::Trim(text.substr(equals + 1), kv::kBlankOrLineBreak);
  if (rest.empty()) return std::nullopt;
  const std::string_view value = std::string_view(rest).substr(1);
  const std::size_t end = value.find(rest.front());
  // A value whose quote is never closed counts as missing.
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(value.substr(0, end));
}

// The protection a frame's document asks for: "1" protects, any other number releases; unset
// when the document has no FDTChannel element or its protectedByChannelAssignment is no number.
struct RequestedProtection {
  bool found = false;         // the document has an FDTChannel element
  std::string text;           // the attribute as written
  std::optional<bool> value;  // unset when it is no number
};

RequestedProtection ReadRequestedProtection(const std::string& document) {
  RequestedProtection requested;
  const std::optional<xml::Document> parsed = xml::Document::Parse(document);
  const xml::Element* channel = parsed ? parsed->Select("//FDTChannel") : nullptr;
  // A text that cannot be parsed and a document without the element look the same to the caller:
  // found stays false.
  if (!channel) return requested;
  requested.found = true;
  const std::string* attribute = channel->FindAttribute("protectedByChannelAssignment");
  // Here found is true while value stays unset, which callers treat as a refusal.
  if (!attribute) return requested;
  requested.text = *attribute;
  Variant number{std::string(kv::Trim(*attribute, kv::kBlankOrLineBreak))};
  // "1" and " 1 " protect, "0" and "2" release, and "abc" leaves value unset. A blank attribute is
  // ruled out first, so its meaning does not depend on the conversion.
  if (!kv::Trim(*attribute, kv::kBlankOrLineBreak).empty() && SUCCEEDED(number.ChangeType(VT_R8)))
    requested.value = number.R8() == 1.0;
  return requested;
}

HRESULT SetResult(VARIANT_BOOL* result, bool value) {
  *result = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

ChannelTemplateFields ParseChannelTemplate(std::string_view text) {
  ChannelTemplateFields fields;
  fields.id = QuotedValueAfter(text, "fdt:id");
  // Looked for only when there is an identifier. The search starts again at the beginning of the
  // text, so the order of the two attributes does not matter.
  if (fields.id) fields.bitLength = QuotedValueAfter(text, "bitLength");
  return fields;
}

std::optional<ChannelReference> ParseChannelReference(std::string_view line) {
  const std::size_t firstComma = line.find(',');
  // Without a comma firstComma is npos and substr takes the whole line, which then is the name of
  // an output.
  const std::string name = kv::Trim(line.substr(0, firstComma), kv::kBlankOrLineBreak);
  if (name.empty()) return std::nullopt;
  ChannelReference reference{std::string(name), false};
  if (firstComma != std::string_view::npos) {
    // The direction follows the last comma, whatever stands between. "AI1, x, input" gives the
    // name AI1 and an input; any word other than INPUT, in whatever case, gives an output.
    std::string direction(kv::Trim(line.substr(line.rfind(',') + 1), kv::kBlankOrLineBreak));
    for (char& c : direction) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    reference.isInput = direction == "INPUT";
  }
  return reference;
}

std::string TwoDigitNumber(int32_t value) {
  char text[16];
  // Pads only: 7 becomes "07", 12 stays "12" and 123 keeps its three digits. File names and
  // variable names are built with it, so the format must match theirs.
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
  return text;
}

bool ChannelAccessAllowed(IDDContext* context) {
  const std::optional<int32_t> state = channelmodel::ReadOfflineLong(context, "__BRV__FDTDTMState");
  // A state that cannot be read does not block: a missing context or a model without this variable
  // leaves the channels accessible.
  if (!state) return true;
  switch (*state) {
    case fdtRunning:
    case fdtConfigured:
    case fdtOnline:
    case fdtGoingOnline:
    case fdtCommunicationSet: return true;
    default: return false;
  }
}

// ---- clsFDT12SimpleChannel

clsFDT12SimpleChannel::clsFDT12SimpleChannel() = default;
clsFDT12SimpleChannel::~clsFDT12SimpleChannel() = default;

void clsFDT12SimpleChannel::SetComponentModel(IDDContext* context) { context_ = context; }

void clsFDT12SimpleChannel::Trace(const std::string& text) const {
  if (context_) TraceToContext(context_.Get(), "FDT-Call: ", text);
}

bool clsFDT12SimpleChannel::InitFromTemplate(const std::string& templateFile, const std::string& folder,
                                             const std::string& parentPath, bool isInput, int32_t slot, int32_t module,
                                             bool isProtected) {
  // Direction, slot and module are set before the template is looked at, so they hold even when
  // the template is incomplete.
  input_ = isInput;
  slot_ = slot;
  module_ = module;
  document_ = FDT12Utils::ReadTextFile(templateFile, folder);
  const ChannelTemplateFields fields = ParseChannelTemplate(document_);
  // Without an identifier the channel gets no path and no protection either, since both are set
  // below this line.
  if (!fields.id) return false;
  id_ = *fields.id;
  protected_ = isProtected;
  // The parent path "TAG" and the identifier "AI1" give "TAG/AI1".
  path_ = parentPath + "/" + id_;
  if (!fields.bitLength) return false;
  Variant length{*fields.bitLength};
  // A missing bitLength returns false, but one that is present and no number is raised as an
  // error.
  if (FAILED(length.ChangeType(VT_I4))) throw AutomationError(13, kSource, "Type mismatch");
  bitLength_ = length.I4();
  return true;
}

void clsFDT12SimpleChannel::SetBitPosition(int32_t position) {
  bitPosition_ = position;
  // The placeholder is gone after the first call. A second call would change bitPosition_ but no
  // longer the document, so the position must be final when it is set.
  document_ = STRING_UTIL::ReplaceAll(document_, "$(BITPOSITION)", std::to_string(position));
}

void clsFDT12SimpleChannel::SetChannelProtected(bool value) {
  protected_ = value;
  const channelmodel::Tracer trace = [this](const std::string& text) { Trace(text); };
  // The flag goes into the slot's own variable, "_BRVGSD_ChannelProtectionSlot03" for slot 3, as 1
  // or 0. It is written before the set-up variable is marked below, so that a new evaluation finds
  // the new flag. Only the set-up variable is shown.
  channelmodel::AssignInteger2DDVar(context_.Get(), "_BRVGSD_ChannelProtectionSlot" + TwoDigitNumber(slot_),
                                    value ? 1 : 0, false, trace);
  channelmodel::SetAttributesAvailable(context_.Get(), "_BRVGSD_ChannelSetup" + TwoDigitNumber(slot_), true, trace);
}

HRESULT clsFDT12SimpleChannel::GetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                                                    std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  return Guarded([&] {
    Trace("IFdtChannel_GetChannelParameters: parameterPath = " + parameterPath + ", protocolId = " + protocolId +
          ", Result = ");
    HRESULT hr = S_OK;
    // When access is denied the caller gets S_OK and an empty text, not an error.
    if (ChannelAccessAllowed(context_.Get())) {
      std::optional<xml::Document> document = xml::Document::Parse(document_);
      // The cast removes a const that only Select adds; the document is a local one, parsed anew
      // for this call, so document_ is not changed.
      auto* channel = document ? const_cast<xml::Element*>(document->Select("//FDTChannel")) : nullptr;
      if (channel) {
        // Protection is taken from protected_ and overrides what the stored text says, so the
        // answer fits the channel even where the template states something else.
        channel->SetAttribute("protectedByChannelAssignment", protected_ ? "1" : "0");
        *result = document->ToText();
      } else {
        hr = ReportError(E_FAIL, kSource, "The channel document holds no FDTChannel element.");
      }
    }
    Trace("IFdtChannel_GetChannelParameters: Result = " + *result);
    return hr;
  });
}

HRESULT clsFDT12SimpleChannel::GetChannelPath(std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  return Guarded([&] {
    if (ChannelAccessAllowed(context_.Get())) *result = path_;
    return S_OK;
  });
}

HRESULT clsFDT12SimpleChannel::SetChannelParameters(const std::string& parameterPath, const std::string& protocolId,
                                                    const std::string& xmlDocument, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return Guarded([&] {
    Trace("IFdtChannel_SetChannelParameters: parameterPath = " + parameterPath + ", protocolId = " + protocolId +
          ", xmlDocument = " + xmlDocument);
    if (!ChannelAccessAllowed(context_.Get())) return S_OK;
    // The document is checked before it replaces the channel's: a refused one changes nothing.
    const RequestedProtection requested = ReadRequestedProtection(xmlDocument);
    if (!requested.found) {
      Trace("IFdtChannel_SetChannelParameters: XMLNode not found.");
      return S_OK;
    }
    Trace("IFdtChannel_SetChannelParameters: protectedByChannelAssignment.Value = " + requested.text);
    // The attribute is missing or no number: the call ends with S_OK and a false result, and
    // document and flag stay as they were.
    if (!requested.value) return S_OK;
    // Identifier, path, bit length and bit position are not read from the new document; they keep
    // the values set at start-up.
    document_ = xmlDocument;
    SetChannelProtected(*requested.value);
    // Reached only when the model writes raised nothing, so true means that the protection was
    // passed on.
    return SetResult(result, true);
  });
}

// ---- clsDummyChannel

clsDummyChannel::clsDummyChannel() = default;
clsDummyChannel::~clsDummyChannel() = default;

void clsDummyChannel::InitFromTemplate(IDDContext* context, const std::string& folder, const std::string& systemTag,
                                       bool isProtected) {
  context_ = context;
  // The text is kept as read, with its placeholder; document_ below is the filled copy that is
  // handed out.
  rawTemplate_ = FileUtil::ReadFileInFolder(folder, kDummyChannelTemplate);
  path_ = systemTag + "/" + kDummyChannelId;
  protected_ = isProtected;
  // The placeholder is filled once, at set-up. Later changes of protection reach the text only
  // through a new document from the frame.
  document_ = STRING_UTIL::ReplaceAll(rawTemplate_, "$(PROTECTED)", isProtected ? "1" : "0");
}

void clsDummyChannel::SetChannelProtected(bool value) {
  protected_ = value;
  // The model holds this flag as an enumerator: an int-only write would never store it.
  channelmodel::AssignInteger2DDVar(context_.Get(), kDummyProtectionVariable, value ? 1 : 0, false, {},
                                    channelmodel::IntegerKinds::WholeNumbers);
}

HRESULT clsDummyChannel::GetChannelParameters(const std::string&, const std::string&, std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  return Guarded([&] {
    // The stored text goes out as it is, without setting the attribute from protected_ as the
    // simple channel does. It still fits, because a document is stored only together with the
    // protection it asks for.
    if (ChannelAccessAllowed(context_.Get())) *result = document_;
    return S_OK;
  });
}

HRESULT clsDummyChannel::GetChannelPath(std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  return Guarded([&] {
    if (ChannelAccessAllowed(context_.Get())) *result = path_;
    return S_OK;
  });
}

HRESULT clsDummyChannel::SetChannelParameters(const std::string&, const std::string&, const std::string& xmlDocument,
                                              VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  return Guarded([&] {
    if (!ChannelAccessAllowed(context_.Get())) return S_OK;
    const RequestedProtection requested = ReadRequestedProtection(xmlDocument);
    // Either gap refuses the document before anything is changed, and the result stays false.
    if (!requested.found || !requested.value) return S_OK;
    // Document and flag must change together, since GetChannelParameters returns this text without
    // comparing it with protected_.
    document_ = xmlDocument;
    SetChannelProtected(*requested.value);
    return SetResult(result, true);
  });
}

}  // namespace kv::fdtbusiness
