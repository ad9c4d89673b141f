/*
 * Turns the GSD variables of a device into one hexadecimal text and writes such a text back into
 * them. Both ways go through the GsdVariables interface; the implementation here reads an
 * object-model context and caches what it looks up. Build joins the fields in a fixed order and
 * puts a length in front of the variable-long ones; Parse walks the same order, so a change to one
 * needs the same change in the other. Parse collects and fits the values before it writes. The two
 * exported functions make a fresh variable source per call and turn failures into an HRESULT
 * through Guarded.
 */
#include "fdtbusiness/businessobject/BusMasterPart.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/text/Trim.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

namespace {

constexpr int32_t kKindInteger = 2;
constexpr int32_t kKindAscii = 7;
// A PROFIBUS station has at most this many module slots; a larger slot count is cut to it.

constexpr const char* kSiFlag = "_BRVGSD_SIFlag";
constexpr const char* kSlaveType = "_BRVGSD_SlaveType";
constexpr const char* kOctetReserved = "_BRVGSD_OctetReserved";
// The array order is the byte order in the part: Build joins the values in this order and Parse
// reads one byte for each name.
constexpr const char* kDpV1Octets[] = {"_BRVGSD_Max_Diag_Data_Len",    "_BRVGSD_Max_Alarm_Len",
                                       "_BRVGSD_Max_Channel_Data_Len", "_BRVGSD_Diag_Upd_Delay",
                                       "_BRVGSD_Alarm_Mode",           "_BRVGSD_Add_SI_Flag"};
constexpr const char* kReservedSix = "_BRVGSD_1_6_OctetReserverd";
// The fixed numbers of the parameter data with their byte counts in the part.
constexpr std::pair<const char*, int32_t> kParameterNumbers[] = {{"_BRVGSD_ParamFlags", 1},
                                                                 {"_BRVGSD_WatchDogZeit", 2},
                                                                 {"_BRVGSD_minTsdr", 1},
                                                                 {"_BRVGSD_identNumber", 2},
                                                                 {"_BRVGSD_groupIdent", 1}};
constexpr const char* kUserPrm = "_BRVGSD_userPrm";
constexpr const char* kMaxModule = "_BRVGSD_MaxModule";
constexpr const char* kAddTab = "_BRVGSD_AddTab";
constexpr const char* kSlaveUserData = "_BRVGSD_SlaveUserData";
// Bytes of the parameter data before the user parameter data, its length field included.
constexpr int32_t kParameterHead = 9;

[[noreturn]] void Refuse(const std::string& why) {
  throw AutomationError(E_INVALIDARG, kErrorSource, "Invalid bus master configuration part: " + why);
}

// Half a hexadecimal text's length as the automation run time rounds it (half to even).
int32_t ByteCount(std::size_t digits) {
  // Whole pairs count as they are; an odd digit rounds to the even neighbour: 3 digits (1.5) give
  // 2, 5 digits (2.5) give 2, 7 digits (3.5) give 4.
  std::size_t bytes = digits / 2;
  if (digits % 2 != 0 && bytes % 2 != 0) ++bytes;
  return static_cast<int32_t>(bytes);
}

// A length field (2 bytes) for a field of that many hexadecimal digits, followed by the field.
std::string WithLength(const std::string& field) {
  // The length counts its own 2 bytes, so "0A0B" becomes "00040A0B" and an empty field becomes
  // "0002". A field of more than 65533 bytes is refused by ToHexBytes, as the sum no longer fits 2
  // bytes.
  return BusMasterPart::ToHexBytes(ByteCount(field.size()) + 2, 2) + field;
}

// The slot number is padded to two digits, so slot 3 gives "_BRVGSD_ChannelSetup03"; the result
// must match the model's item name exactly.
std::string SlotName(int32_t slot) {
  char text[48];
  std::snprintf(text, sizeof text, "_BRVGSD_ChannelSetup%02d", static_cast<int>(slot));
  return text;
}

// One GSD variable's hexadecimal text; orMask is combined into an integer's value.
std::string GsdHex(GsdVariables& variables, const std::string& name, int32_t orMask = 0) {
  // A variable that is missing or of another kind adds no digits, which shortens the part instead
  // of raising an error. An integer's width comes from its type's size, while Parse reads fixed
  // byte counts, so a text can be read back only where the two agree. Ascii variables must already
  // hold hexadecimal digits, since their text is passed on unchanged and the mask is not applied
  // to it.
  const auto shape = variables.Find(name);
  if (!shape) return {};
  if (shape->kind == kKindInteger) return BusMasterPart::ToHexBytes(variables.LongValue(name) | orMask, shape->size);
  if (shape->kind == kKindAscii) return variables.TextValue(name);
  return {};
}

// The reserved octets come either from one variable or, when the model lacks it, from six single
// octets and a six-byte text. Parse decides by the same Find and expects 12 bytes in both cases,
// so the two choices must stay alike.
std::string ReservedOctetsHex(GsdVariables& variables) {
  if (variables.Find(kOctetReserved)) return GsdHex(variables, kOctetReserved);
  std::string out;
  for (const char* name : kDpV1Octets) out += GsdHex(variables, name);
  return out + GsdHex(variables, kReservedSix);
}

// Only the names of kParameterNumbers are used here; its byte counts serve Parse. The length put
// in front covers the fixed numbers and the user parameter data together.
std::string ParameterPartHex(GsdVariables& variables) {
  std::string data;
  for (const auto& [name, bytes] : kParameterNumbers) data += GsdHex(variables, name);
  return WithLength(data + GsdHex(variables, kUserPrm));
}

// The configuration bytes of the plugged modules, slot 1 first; trailing empty modules ("00")
// are left out, empty modules between used slots stay.
std::string ModulePartHex(GsdVariables& variables) {
  // The variable for the slot count is read without a Find before it, so in a context that lacks
  // it LongValue raises and the whole build fails. A count of zero or less skips the loop and
  // leaves the bare length "0002".
  const int32_t slots = std::min(variables.LongValue(kMaxModule), kMaxModuleSlots);
  std::string modules;
  bool onlyEmpty = true;
  // Running from the last slot down lets trailing empty modules be recognised before a used one is
  // met. With slots 1 to 4 holding "11", "00", "22", "00", slot 4 is dropped, slot 3 gives "22",
  // slot 2 is now kept as "0022", and slot 1 makes "110022", returned as "0005110022".
  for (int32_t slot = slots; slot >= 1; --slot) {
    const std::string name = SlotName(slot);
    if (!variables.Find(name)) {
      variables.ShowCriticalMessage("Channel Module Error", "Channel Variable not exists: " + name);
      continue;
    }
    // The module's configuration bytes are kept in the model as the help text of the selected
    // enumerator, not as the variable's value.
    std::string module = variables.SelectedEnumeratorHelp(name);
    if (module != "00" || !onlyEmpty) {
      modules = module + modules;
      onlyEmpty = false;
    }
  }
  return WithLength(modules);
}

// Reads fields off a part that was checked to be hexadecimal digits of even length.
class FieldReader {
public:
  // Only a view is kept, so the text must outlive the reader; Parse holds it in a local string
  // declared before the reader.
  explicit FieldReader(std::string_view text) : text_(text) {}

  int32_t Number(int32_t bytes, const char* field) {
    const int32_t value = FDT12Utils::HexToLong(Take(bytes, field));
    if (value < 0) Refuse(std::string("the field ") + field + " is no number");
    return value;
  }
  std::string Text(int32_t bytes, const char* field) { return std::string(Take(bytes, field)); }
  // A length field that counts itself (2 bytes) and `fixed` more bytes at least.
  int32_t Length(const char* field, int32_t least) {
    const int32_t length = Number(2, field);
    // Callers subtract the least length from the result to get the byte count of the data that
    // follows; this check keeps that difference from going negative.
    if (length < least) Refuse(std::string("the length ") + field + " is too small");
    return length;
  }
  bool AtEnd() const { return position_ == text_.size(); }

private:
  std::string_view Take(int32_t bytes, const char* field) {
    // Positions count digits, two to a byte. The position never passes the end, so the subtraction
    // in the next check cannot wrap.
    const std::size_t digits = static_cast<std::size_t>(bytes) * 2;
    if (digits > text_.size() - position_) Refuse(std::string("the text ends inside ") + field);
    const std::string_view out = text_.substr(position_, digits);
    position_ += digits;
    return out;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// The value as the variable's kind stores it: integers as numbers (a text field's digits read as
// hexadecimal), ascii variables as text (a number as its decimal text). Nullopt: nothing written.
std::optional<Variant> ValueForKind(const GsdVariables::Shape& shape, const Variant& value, const std::string& name) {
  // Numbers pass through as they are; only text is converted and checked against the variable's
  // width.
  if (shape.kind == kKindInteger) {
    if (value.Type() != VT_BSTR) return value;
    const int32_t number = FDT12Utils::HexToLong(value.Bstr());
    // Two digits are allowed per byte, so a 2-byte variable takes at most 4. The clamp to 0 keeps
    // a negative size from turning into a huge unsigned limit.
    if (number < 0 || value.Bstr().size() > 2 * static_cast<std::size_t>(std::max(shape.size, 0)))
      Refuse("the field " + name + " does not fit its integer variable");
    return Variant(number);
  }
  if (shape.kind == kKindAscii) {
    if (value.Type() == VT_BSTR) return value;
    return Variant(std::to_string(value.I4()));
  }
  return std::nullopt;
}

// ---- the context's variables

class ContextGsdVariables final : public GsdVariables {
public:
  // Both the offline status, which finds definitions by name, and the processing model, which
  // gives and writes the variables, are needed by the other methods, so construction fails without
  // either.
  explicit ContextGsdVariables(IDDContext* context) : context_(context) {
    if (!context) throw AutomationError(E_POINTER, kErrorSource, "no object-model context");
    Check(context->get_Status(kOffline, status_.ReleaseAndGetAddressOf()));
    Check(context->get_ProcessingModel(model_.ReleaseAndGetAddressOf()));
    if (!status_ || !model_) throw AutomationError(E_FAIL, kErrorSource, "the context has no processing model");
  }

  std::optional<Shape> Find(const std::string& name) override {
    const Entry* entry = Lookup(name);
    if (!entry) return std::nullopt;
    return entry->shape;
  }

  int32_t LongValue(const std::string& name) override {
    int32_t value = 0;
    Check(Value(name)->get_Long(&value));
    return value;
  }

  std::string TextValue(const std::string& name) override {
    std::string value;
    Check(Value(name)->get_String(&value));
    return value;
  }

  std::string SelectedEnumeratorHelp(const std::string& name) override {
    // The variable's number is the key into its type's enumerator set. A type without a set and a
    // number without an enumerator end in the same error.
    const int32_t value = LongValue(name);
    ComPtr<ICDDEnumeratorSet> set;
    Check(Existing(name).type->get_EnumeratorSet(set.ReleaseAndGetAddressOf()));
    ComPtr<ICDDEnumerator> enumerator;
    if (set) Check(set->get_Item(value, enumerator.ReleaseAndGetAddressOf()));
    if (!enumerator)
      throw AutomationError(E_INVALIDARG, kErrorSource,
                            "The value " + std::to_string(value) + " of " + name + " is no enumerator");
    std::string help;
    Check(enumerator->get_Help(&help));
    return help;
  }

  void Write(const std::string& name, const Variant& value) override {
    const Entry& entry = Existing(name);
    // The value goes into the variable first and is then read back, because the processing model
    // takes the variable's own value object and not the Variant.
    Check(entry.variable->put_ValueAsVariant(value));
    ComPtr<ICDDCommonVariant> stored;
    Check(entry.variable->get_Value(stored.ReleaseAndGetAddressOf()));
    i_enumDDBuiltinResponses response{};
    Check(model_->WriteVariableValue(kOffline, entry.definition.Get(), stored.Get(), &response));
  }

  void ShowCriticalMessage(const std::string& title, const std::string& text) override {
    ComPtr<IDDGUI> gui;
    // Showing the message is best effort: without a user interface, or when the call fails, the
    // build goes on.
    if (FAILED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) || !gui) return;
    i_enumDDBuiltinResponses result{};
    kv::IgnoreFailed(gui->ShowUserMessage(i_ddmICritical, title, text, nullptr, "", -1, &result), "ShowUserMessage");
  }

private:
  struct Entry {
    ComPtr<ICDDDefinition> definition;
    ComPtr<ICDDVariable> variable;
    ComPtr<ICDDType> type;
    Shape shape;
  };

  const Entry* Lookup(const std::string& name) {
    auto found = entries_.find(name);
    // A name that was not found is cached too, as an empty entry, so it is not asked for again
    // while this object lives.
    if (found != entries_.end()) return found->second ? &*found->second : nullptr;
    std::optional<Entry> entry;
    ComPtr<ICDDDefinition> definition;
    // A failing get_Definition counts as a missing variable, and so does a definition without a
    // variable. Failures after that raise, and nothing is cached for the name then.
    if (SUCCEEDED(status_->get_Definition(name, definition.ReleaseAndGetAddressOf())) && definition) {
      Entry e;
      e.definition = definition;
      Check(model_->get_Variable(kOffline, definition.Get(), e.variable.ReleaseAndGetAddressOf()));
      if (e.variable) {
        Check(e.variable->get_TypeInfo(e.type.ReleaseAndGetAddressOf()));
        if (!e.type) throw AutomationError(E_FAIL, kErrorSource, "The variable " + name + " has no type");
        i_enumDDVariableType kind{};
        Check(e.type->get_Kind(&kind));
        e.shape.kind = static_cast<int32_t>(kind);
        Check(e.type->get_Size(&e.shape.size));
        entry = std::move(e);
      }
    }
    // The returned pointer stays valid while further names are looked up, since a std::map does
    // not move its elements on insertion.
    auto& slot = entries_[name];
    slot = std::move(entry);
    return slot ? &*slot : nullptr;
  }

  const Entry& Existing(const std::string& name) {
    const Entry* entry = Lookup(name);
    if (!entry) throw AutomationError(E_FAIL, kErrorSource, "The variable " + name + " does not exist");
    return *entry;
  }

  // Asked from the variable on every call; the cache holds the definition, variable and type but
  // not the value.
  ComPtr<ICDDCommonVariant> Value(const std::string& name) {
    ComPtr<ICDDCommonVariant> value;
    Check(Existing(name).variable->get_Value(value.ReleaseAndGetAddressOf()));
    if (!value) throw AutomationError(E_FAIL, kErrorSource, "The variable " + name + " has no value");
    return value;
  }

  ComPtr<IDDContext> context_;
  ComPtr<IDDStatus> status_;
  ComPtr<IDDProcessingModel> model_;
  std::map<std::string, std::optional<Entry>> entries_;
};

}  // namespace

std::unique_ptr<GsdVariables> MakeContextGsdVariables(IDDContext* context) {
  return std::make_unique<ContextGsdVariables>(context);
}

namespace BusMasterPart {

std::string ToHexBytes(int32_t value, int32_t byteCount) {
  // No field of the part is longer than its 2-byte length fields can count.
  if (byteCount <= 0 || byteCount > 0xFFFF) Refuse("a number of " + std::to_string(byteCount) + " bytes");
  const int32_t digits = 2 * byteCount;
  uint32_t bits = static_cast<uint32_t>(value);
  if (byteCount < 4) {
    // Below four bytes both signed and unsigned readings are accepted: one byte takes -128 to 255,
    // so -1 gives "FF" and 300 is refused. From four bytes on every int32_t fits, and the shift is
    // not needed.
    const int64_t span = int64_t{1} << (8 * byteCount);
    if (value < -span / 2 || value >= span) Refuse("the number " + std::to_string(value) + " does not fit its bytes");
    bits &= static_cast<uint32_t>(span - 1);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", bits);
  const std::string text = hex;
  // Beyond four bytes a negative value extends its sign.
  const char fill = value < 0 && byteCount > 4 ? 'F' : '0';
  // The mask above keeps the text within the digit count, so only padding is added: 10 in 2 bytes
  // gives "000A", and -1 in 5 bytes gets "FF" in front of its eight digits.
  return std::string(static_cast<std::size_t>(digits) - std::min<std::size_t>(text.size(), digits), fill) + text;
}

std::string Build(GsdVariables& variables) {
  // Bit 0x80 is set in the text whatever an integer variable holds: 0x01 is written as "81". The
  // variable itself is not changed.
  std::string part = GsdHex(variables, kSiFlag, 0x80);
  if (part.empty()) return {};
  part += GsdHex(variables, kSlaveType);
  part += ReservedOctetsHex(variables);
  part += ParameterPartHex(variables);
  part += ModulePartHex(variables);
  part += WithLength(GsdHex(variables, kAddTab));
  part += WithLength(GsdHex(variables, kSlaveUserData));
  // The total length is added last, as it counts all the fields and itself. With Parse's byte
  // counts and no variable-long data that is 2 + 1 + 1 + 12 + 9 + 2 + 2 + 2 = 31 bytes, so the
  // text starts with "001F".
  return WithLength(part);
}

void Parse(GsdVariables& variables, std::string_view part) {
  const std::string text = kv::Trim(part);
  if (text.empty()) return;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) Refuse("it holds a character that is no hexadecimal digit");
  if (text.size() % 2 != 0) Refuse("it has an odd number of digits");

  FieldReader read(text);
  std::vector<std::pair<std::string, Variant>> values;
  const int32_t total = read.Number(2, "total length");
  // The total counts its own 2 bytes as well, so a text starting with "001F" must have 62 digits.
  if (static_cast<std::size_t>(total) * 2 != text.size()) Refuse("the total length does not match the text");
  values.emplace_back(kSiFlag, Variant(read.Number(1, "station flags")));
  values.emplace_back(kSlaveType, Variant(read.Number(1, "slave type")));
  if (variables.Find(kOctetReserved)) {
    values.emplace_back(kOctetReserved, Variant(read.Text(12, "reserved octets")));
  } else {
    for (const char* name : kDpV1Octets) values.emplace_back(name, Variant(read.Number(1, name)));
    values.emplace_back(kReservedSix, Variant(read.Text(6, "reserved octets")));
  }
  // The head of 9 is the 2 length bytes plus 1 + 2 + 1 + 2 + 1 for the fixed numbers. A length of
  // 12 thus leaves 3 bytes, or 6 digits, of user parameter data.
  const int32_t parameterLength = read.Length("parameter data length", kParameterHead);
  for (const auto& [name, bytes] : kParameterNumbers) values.emplace_back(name, Variant(read.Number(bytes, name)));
  values.emplace_back(kUserPrm, Variant(read.Text(parameterLength - kParameterHead, "user parameter data")));
  // The module configuration is read over; the slots keep their modules.
  kv::Discard(read.Text(read.Length("configuration data length", 2) - 2, "configuration data"));
  // The inner Length call is an argument, so it runs before Text and moves the reader past the
  // length field to the data.
  values.emplace_back(kAddTab, Variant(read.Text(read.Length("additional table length", 2) - 2, "additional table")));
  values.emplace_back(kSlaveUserData,
                      Variant(read.Text(read.Length("slave user data length", 2) - 2, "slave user data")));
  if (!read.AtEnd()) Refuse("bytes follow the slave user data");

  // Every value is fitted to its variable before the first write, so a refused part changes nothing.
  std::vector<std::pair<std::string, Variant>> writes;
  for (auto& [name, value] : values) {
    const auto shape = variables.Find(name);
    // A variable the model lacks is passed over, though its bytes were still read, so the fields
    // behind it keep their place.
    if (!shape) continue;
    if (auto fitted = ValueForKind(*shape, value, name)) writes.emplace_back(name, std::move(*fitted));
  }
  for (const auto& [name, value] : writes) variables.Write(name, value);
}

}  // namespace BusMasterPart

HRESULT BuildBusMasterConfigurationPart(IDDContext* context, std::string* part) noexcept {
  if (!part) return E_POINTER;
  part->clear();
  // The part is assigned only once Build has returned, and a null context is refused inside the
  // guard by the constructor of the variables.
  const HRESULT hr = Guarded([&] {
    *part = BusMasterPart::Build(*MakeContextGsdVariables(context));
    return S_OK;
  });
  if (FAILED(hr)) {
    part->clear();
    // The error record may be missing; the trace line then ends without a description.
    const auto record = PeekErrorInfo();
    TraceToContext(context, "clsFDT12BusinessObject: ",
                   "BuildBusMasterConfigurationPart failed, the part is left empty: " +
                       (record ? record->description : std::string()));
  }
  return hr;
}

HRESULT ParseBusMasterConfigurationPart(IDDContext* context, const std::string& part) noexcept {
  // The variables are made before the text is looked at, so even a blank text fails without a
  // usable context.
  return Guarded([&] {
    BusMasterPart::Parse(*MakeContextGsdVariables(context), part);
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness
