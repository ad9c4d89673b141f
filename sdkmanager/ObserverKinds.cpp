/*
 * Computes what an observer of a device-description object is told, for 21 numbered kinds of
 * information. FindObserverKind turns a kind's number into a table row that names the object kinds
 * served, the delivery and replay rules and the function that reads the data. Such a function
 * casts the object to the interface it needs, fills a KindResult and returns true, or returns
 * false when it has no result to give. Most read afresh on every call; the status and enumerator
 * kinds also use and update the observer's held state. HeldValuesEqual is the comparison for
 * values held between calls.
 */
#include "sdkmanager/ObserverKinds.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ddmodel/automation/ModelAccess.h"
#include "ddmodel/context/ShownUnit.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/EnumVariant.h"
#include "sdkmanager/Scaling.h"

namespace kv::sdk {

// Types must match before contents are compared, so a VT_I2 1 and a VT_I4 1 differ. Types without
// a case, arrays among them, are unequal even to themselves.
bool HeldValuesEqual(const Variant& a, const Variant& b) {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2: return a.I2() == b.I2();
    case VT_BOOL: return a.BoolValue() == b.BoolValue();
    case VT_I4: return a.I4() == b.I4();
    case VT_ERROR: return a.Error() == b.Error();
    case VT_UNKNOWN: return a.Unknown() == b.Unknown();
    case VT_UI1: return a.UI1() == b.UI1();
    // Floating-point values are compared exactly, without a tolerance, and a NaN is unequal to
    // itself.
    case VT_R4: return a.R4() == b.R4();
    case VT_R8: return a.R8() == b.R8();
    case VT_BSTR: return a.Bstr() == b.Bstr();
    default: return false;
  }
}

namespace {

using Lenient = kv::automation::LenientModelCalls;

using Held = CSDKObserver::Held;

// Builds a mask with one bit per object kind, so kinds 1 and 3 would give 2 + 8 = 10. Each kind
// must lie between 0 and 31 to fit the 32-bit shift.
constexpr uint32_t Served(std::initializer_list<int32_t> kinds) {
  uint32_t mask = 0;
  for (int32_t k : kinds) mask |= 1u << k;
  return mask;
}
constexpr uint32_t kVariable = 1u << i_ddoKVariableDef;
constexpr uint32_t kMenu = 1u << i_ddoKMenuDef;

// Booleans are reported as a VT_I2 of -1 or 0, not as VT_BOOL.
Variant Flag16(bool value) { return Variant(static_cast<int16_t>(value ? -1 : 0)); }

// Null means that the item is not a variable. The item itself must not be null, as it is called
// without a test.
kv::ComPtr<ICDDVariable> AsVariable(ICDDObject* item) {
  kv::ComPtr<ICDDVariable> variable;
  if (FAILED(item->get_CastToVariable(variable.ReleaseAndGetAddressOf()))) return nullptr;
  return variable;
}

// Accepts a null variable, so it can be chained directly onto AsVariable and one test of the type
// covers both failures.
kv::ComPtr<ICDDType> TypeOf(ICDDVariable* variable) {
  kv::ComPtr<ICDDType> type;
  if (!variable || FAILED(variable->get_TypeInfo(type.ReleaseAndGetAddressOf()))) return nullptr;
  return type;
}

// Keeps the "en" part of a text that may hold several languages.
std::string English(const std::string& text) { return FilterLanguageText(CStrPP(text), CStrPP("en")).str(); }

// The elements of an enumeration in order; an element that is missing or lacks Itf stays null.
template <class Itf, class Container>
std::vector<kv::ComPtr<Itf>> Elements(Container* container, int32_t count) {
  // The result has its full length from the start, and stopping early leaves the rest null.
  // Callers can therefore use the position in it as a row number.
  std::vector<kv::ComPtr<Itf>> out(count > 0 ? static_cast<std::size_t>(count) : 0);
  kv::ComPtr<IUnknown> unknown;
  if (!container || FAILED(container->get__NewEnum(unknown.ReleaseAndGetAddressOf()))) return out;
  kv::ComPtr<IEnumVARIANT> enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get());
  if (!enumerator) return out;
  kv::IgnoreFailed(enumerator->Reset(), "Reset");
  for (auto& slot : out) {
    Variant item;
    uint32_t fetched = 0;
    if (enumerator->Next(1, &item, &fetched) != S_OK || fetched == 0) break;
    if (item.Type() == VT_UNKNOWN) slot = kv::QueryAs<Itf>(item.Unknown());
  }
  return out;
}

// A null container and a failed count both read as 0.
template <class Container>
int32_t CountOf(Container* container) {
  int32_t count = 0;
  if (!container || FAILED(container->get_Count(&count))) return 0;
  return count;
}

// ---- values ------------------------------------------------------------------------------------------

enum class ValueSource { Value, Default, Initial };

// Shared by the three value kinds. It needs both the variable and its type, because the type
// supplies the numeric kind, the scaling factor and the initial value.
bool ScaledValue(ICDDObject* item, ValueSource source, bool convertToType, KindResult& out) {
  kv::ComPtr<ICDDVariable> variable = AsVariable(item);
  kv::ComPtr<ICDDType> type = TypeOf(variable.Get());
  if (!variable || !type) return false;
  kv::ComPtr<ICDDCommonVariant> value;
  HRESULT hr = E_FAIL;
  switch (source) {
    case ValueSource::Value: hr = variable->get_Value(value.ReleaseAndGetAddressOf()); break;
    case ValueSource::Default: hr = variable->get_DefaultValue(value.ReleaseAndGetAddressOf()); break;
    // The initial value is read from the type, the other two from the variable.
    case ValueSource::Initial: hr = type->get_InitialValue(value.ReleaseAndGetAddressOf()); break;
  }
  if (FAILED(hr) || !value || FAILED(value->get_ValueAsVariant(&out.value))) return false;
  i_enumDDVariableType kind = i_ddvTUndefined;
  kv::IgnoreFailed(type->get_Kind(&kind), "get_Kind");
  // Values that are not numeric leave here as they were read, without scaling or conversion.
  if (kind != i_ddvTFloat && kind != i_ddvTDouble && kind != i_ddvTInt && kind != i_ddvTUnsigned) return true;
  const VARTYPE vt = out.value.Type();
  // NaN and the infinities are marked special and skip the scaling below.
  out.special = (vt == VT_R4 && !std::isfinite(out.value.R4())) || (vt == VT_R8 && !std::isfinite(out.value.R8()));
  if (!out.special) {
    // When the factor cannot be read, the value stays unscaled and is still reported.
    double factor = 1.0;
    if (SUCCEEDED(type->get_ScalingFactor(&factor))) out.value = ScaleForDisplay(out.value, factor);
  }
  // Done after scaling, so that a float variable ends as VT_R4 and a double as VT_R8 whatever type
  // the scaled value had. Integers keep the type they have at this point.
  if (convertToType && (kind == i_ddvTFloat || kind == i_ddvTDouble))
    kv::IgnoreFailed(out.value.ChangeType(kind == i_ddvTFloat ? VT_R4 : VT_R8), "ChangeType");
  // Only the current value reports the special mark. A default or initial value that is not finite
  // still went unscaled, but its mark is cleared.
  if (!convertToType) out.special = false;
  return true;
}

bool ValueKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  return ScaledValue(item, ValueSource::Value, true, out);
}
bool DefaultValueKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  return ScaledValue(item, ValueSource::Default, false, out);
}
bool InitialValueKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  return ScaledValue(item, ValueSource::Initial, false, out);
}

// ---- texts -------------------------------------------------------------------------------------------

// The unit the variable shows (kv::context::ShownUnit), in English or whole.
bool UnitText(ICDDObject* item, bool english, IDDStatus* online, KindResult& out) {
  kv::ComPtr<ICDDVariable> variable = AsVariable(item);
  if (!variable) return false;
  const std::string unit = kv::context::ShownUnit(variable.Get(), online);
  out.value = Variant(english ? English(unit) : unit);
  return true;
}
bool UnitKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus* online) {
  return UnitText(item, true, online, out);
}
bool UnitXLangKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus* online) {
  return UnitText(item, false, online, out);
}

// A text that could not be read is delivered as an empty text and differs from the held one.
bool HeldText(HRESULT hr, std::string text, KindResult& out) {
  out.force = FAILED(hr);
  out.value = Variant(out.force ? std::string() : std::move(text));
  return true;
}
bool FormatStringKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDType> type = TypeOf(AsVariable(item).Get());
  std::string text;
  // A missing type counts as a failed read, so the result is a forced empty text. LabelKind
  // differs here: without a variable it gives no result at all.
  const HRESULT hr = type ? type->get_DisplayFormat(&text) : E_FAIL;
  return HeldText(hr, text, out);
}
bool LabelKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDVariable> variable = AsVariable(item);
  if (!variable) return false;
  std::string text;
  const HRESULT hr = variable->get_Label(&text);
  return HeldText(hr, SUCCEEDED(hr) ? English(text) : text, out);
}

// ---- states ------------------------------------------------------------------------------------------

bool StatusKind(ICDDObject* item, Held& held, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDVariable> variable = AsVariable(item);
  if (!variable) return false;
  // These starting values stand in for each property that cannot be read, so one failing getter
  // does not stop the status from being worked out.
  bool toBeWritten = false, isDefault = false, available = false, dynamic = false, local = false;
  int32_t errorCode = 0, setTime = 0;
  i_enumDDResponseCodeType response = i_ddrcTSUCCESS;
  kv::IgnoreFailed(variable->get_ToBeWritten(&toBeWritten), "get_ToBeWritten");
  kv::IgnoreFailed(variable->get_IsDefaultValue(&isDefault), "get_IsDefaultValue");
  kv::IgnoreFailed(variable->get_Available(&available), "get_Available");
  kv::IgnoreFailed(variable->get_ErrorCode(&errorCode), "get_ErrorCode");
  kv::ComPtr<ICDDResponseCode> last;
  if (SUCCEEDED(variable->get_LastResponseCode(last.ReleaseAndGetAddressOf())) && last)
    kv::IgnoreFailed(last->get_Kind(&response), "get_Kind");
  kv::IgnoreFailed(variable->get_LastSetTime(&setTime), "get_LastSetTime");
  kv::ComPtr<ICDDVariableClass> klass;
  if (SUCCEEDED(variable->get_Class(klass.ReleaseAndGetAddressOf())) && klass) {
    kv::IgnoreFailed(klass->get_ClassInfo(i_ddvCDynamic, &dynamic), "get_ClassInfo");
    kv::IgnoreFailed(klass->get_ClassInfo(i_ddvCLocal, &local), "get_ClassInfo");
  }
  // A held value of another type, such as the empty one before the first status, counts as code 0.
  const int32_t heldCode = held.value.Type() == VT_I4 ? held.value.I4() : 0;
  int32_t code;
  // The order of the branches is the order of precedence: an error hides a pending write, a
  // pending write hides the dynamic codes, and those hide availability. A dynamic variable
  // therefore never reports 0, 3 or 4.
  if (errorCode != 0 || response > i_ddrcTSUCCESS) {
    // An error code without a failing response gives 1, the two warning responses give 9 and other
    // responses above success give 8.
    code = response <= i_ddrcTSUCCESS                                                 ? 1
           : response == i_ddrcTDATA_ENTRY_WARNING || response == i_ddrcTMISC_WARNING ? 9
                                                                                      : 8;
  } else if (toBeWritten) {
    code = 2;
  } else if (dynamic) {
    // Codes 6 and 7 alternate so that each new set time yields a changed value. With 6 held for
    // time 100, a reading at time 250 gives 7 and the next one at 300 gives 6 again; an unchanged
    // time repeats the held code.
    code = 6;
    if (heldCode == 6 || heldCode == 7) {
      code = heldCode;
      if (setTime != held.statusTime) {
        held.statusTime = setTime;
        code = heldCode == 6 ? 7 : 6;
      }
    }
  } else if (!available) {
    code = 0;
  } else {
    // An available variable reports 3 while it has its default value and 4 otherwise.
    code = isDefault ? 3 : 4;
  }
  out.value = Variant(code);
  // A local variable or a pending write is forced, so the status counts as different even when its
  // code equals the held one.
  out.force = local || code == 2;
  return true;
}

// Tries the item as a variable, then as a menu, then as a method. The first cast that works
// decides: if its validity cannot be read, the others are not tried and there is no result.
bool ValidityKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  bool valid = false;
  HRESULT hr = E_FAIL;
  if (kv::ComPtr<ICDDVariable> variable = AsVariable(item)) {
    hr = variable->get_Validity(&valid);
  } else {
    kv::ComPtr<ICDDMenu> menu;
    kv::ComPtr<ICDDMethod> method;
    if (SUCCEEDED(item->get_CastToMenu(menu.ReleaseAndGetAddressOf())) && menu)
      hr = menu->get_Validity(&valid);
    else if (SUCCEEDED(item->get_CastToMethod(method.ReleaseAndGetAddressOf())) && method)
      hr = method->get_Validity(&valid);
  }
  if (FAILED(hr)) return false;
  out.value = Flag16(valid);
  return true;
}

// Adds 1 for read and 2 for write, so a variable that allows both gives 3. A handling that cannot
// be read counts as not allowed.
bool HandlingKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDVariable> variable = AsVariable(item);
  if (!variable) return false;
  bool read = false, write = false;
  kv::IgnoreFailed(variable->get_Handling(i_ddvhTRead, &read), "get_Handling");
  kv::IgnoreFailed(variable->get_Handling(i_ddvhTWrite, &write), "get_Handling");
  out.value = Variant(static_cast<int32_t>((read ? 1 : 0) + (write ? 2 : 0)));
  return true;
}

// Combines the type's kind and size into one code. A failed read of either passes on the undefined
// kind or size 0 instead of giving up.
bool TypeKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDType> type = TypeOf(AsVariable(item).Get());
  if (!type) return false;
  i_enumDDVariableType kind = i_ddvTUndefined;
  int32_t size = 0;
  kv::IgnoreFailed(type->get_Kind(&kind), "get_Kind");
  kv::IgnoreFailed(type->get_Size(&size), "get_Size");
  out.value = Variant(kv::guixml::VarTypeOf(kind, size));
  return true;
}

bool AvailableKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDVariable> variable = AsVariable(item);
  bool available = false;
  if (!variable || FAILED(variable->get_Available(&available))) return false;
  out.value = Flag16(available);
  // The replay value differs from the delivered one: an available variable is -1 in value but 1 in
  // replay, and an unavailable one is 0 in both.
  out.replay = Variant(static_cast<int16_t>(available ? 1 : 0));
  return true;
}

// ---- lists -------------------------------------------------------------------------------------------

kv::ComPtr<ICDDMenuItemList> MenuItemsOf(ICDDObject* item) {
  kv::ComPtr<ICDDMenu> menu;
  kv::ComPtr<ICDDMenuItemList> items;
  if (FAILED(item->get_CastToMenu(menu.ReleaseAndGetAddressOf())) || !menu ||
      FAILED(menu->get_MenuItems(items.ReleaseAndGetAddressOf())))
    return nullptr;
  return items;
}

// A null entry or a failed read counts as not qualified, so an entry that cannot be read is not
// treated as hidden.
bool Qualified(ICDDMenuItem* entry, i_enumDDMenuItemQualificationType which) {
  bool value = false;
  return entry && SUCCEEDED(entry->get_Qualification(which, &value)) && value;
}

// An entry that cannot be read stays in the list as null, which keeps every later entry at its own
// menu index.
std::vector<kv::ComPtr<ICDDMenuItem>> MenuEntries(ICDDMenuItemList* items) {
  std::vector<kv::ComPtr<ICDDMenuItem>> out;
  for (int32_t i = 0, n = CountOf(items); i < n; ++i) {
    kv::ComPtr<ICDDMenuItem> entry;
    if (FAILED(items->get_Item(i, entry.ReleaseAndGetAddressOf()))) entry = nullptr;
    out.push_back(std::move(entry));
  }
  return out;
}

// Lists names only and leaves hidden entries out, so positions can differ from the menu's own: for
// A, hidden B and C the array is A, C, and C moves from index 2 to 1.
bool MenuItemsKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDMenuItemList> items = MenuItemsOf(item);
  if (!items) return false;
  std::vector<std::string> names;
  for (auto& entry : MenuEntries(items.Get()))
    if (!Qualified(entry.Get(), i_ddmiqTHidden))
      names.push_back(Lenient::NameOf(Lenient::DefinitionOf(entry.Get()).Get()));
  SafeArray array(VT_VARIANT, static_cast<uint32_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i)
    kv::IgnoreFailed(array.PutElement(static_cast<int32_t>(i), Variant(names[i])), "PutElement");
  out.value = Variant(std::move(array));
  return true;
}

// Keeps hidden entries, so row i is the menu's entry i. Each row holds the name, the qualification
// flags and a code for the kind of object.
bool MenuItemsExtKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDMenuItemList> items = MenuItemsOf(item);
  if (!items) return false;
  const auto entries = MenuEntries(items.Get());
  SafeArray array(VT_VARIANT, {static_cast<uint32_t>(entries.size()), 0}, {3, 0});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto row = static_cast<int32_t>(i);
    ICDDMenuItem* entry = entries[i].Get();
    kv::ComPtr<ICDDDefinition> definition = Lenient::DefinitionOf(entry);
    // The flags add up: an entry that is both read-only and hidden gives 1 + 4 = 5.
    const int16_t flags =
        static_cast<int16_t>((Qualified(entry, i_ddmiqTReadOnly) ? 1 : 0) + (Qualified(entry, i_ddmiqTReview) ? 2 : 0) +
                             (Qualified(entry, i_ddmiqTHidden) ? 4 : 0));
    i_enumDDObjectKind kind = i_ddoKUndefined;
    if (definition) kv::IgnoreFailed(definition->get_Kind(&kind), "get_Kind");
    // Anything but a variable, method or menu gives -1, including an entry without a definition,
    // whose kind stays undefined.
    const int16_t code = kind == i_ddoKVariableDef ? 0 : kind == i_ddoKMethodDef ? 1 : kind == i_ddoKMenuDef ? 2 : -1;
    kv::IgnoreFailed(array.PutElement(row, 0, Variant(Lenient::NameOf(definition.Get()))), "PutElement");
    kv::IgnoreFailed(array.PutElement(row, 1, Variant(flags)), "PutElement");
    kv::IgnoreFailed(array.PutElement(row, 2, Variant(code)), "PutElement");
  }
  out.value = Variant(std::move(array));
  return true;
}

// The shape of the answer depends on the type: text types give a size, numeric types give pairs of
// limits, and the remaining types give no result.
bool RangesKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDType> type = TypeOf(AsVariable(item).Get());
  if (!type) return false;
  i_enumDDVariableType kind = i_ddvTUndefined;
  kv::IgnoreFailed(type->get_Kind(&kind), "get_Kind");
  if (kind == i_ddvTASCII || kind == i_ddvTPackedASCII) {
    int32_t size = 0;
    kv::IgnoreFailed(type->get_Size(&size), "get_Size");
    // Only the second of the two elements is set, to the size; the first is left as the array
    // created it.
    SafeArray array(VT_VARIANT, 2);
    kv::IgnoreFailed(array.PutElement(1, Variant(size)), "PutElement");
    out.value = Variant(std::move(array));
    return true;
  }
  if (kind != i_ddvTFloat && kind != i_ddvTDouble && kind != i_ddvTInt && kind != i_ddvTUnsigned) return false;
  // This is the index of the last range, not a count, so 0 means one range and a negative number
  // none. Without ranges the result is an empty value, not an empty array.
  int32_t last = -1;
  if (FAILED(type->get_MaxRangeNo(&last)) || last < 0) {
    out.value = Variant();
    return true;
  }
  double factor = 1.0;
  kv::IgnoreFailed(type->get_ScalingFactor(&factor), "get_ScalingFactor");
  // Minimum and maximum alternate. With last = 1 the array has 2 * 1 + 2 = 4 elements: the limits
  // of range 0 at 0 and 1, those of range 1 at 2 and 3.
  SafeArray array(VT_VARIANT, 2u * static_cast<uint32_t>(last) + 2u);
  for (int32_t i = 0; i <= last; ++i) {
    for (int32_t side = 0; side < 2; ++side) {
      kv::ComPtr<ICDDCommonVariant> bound;
      const HRESULT hr = side == 0 ? type->get_MinValues(i, bound.ReleaseAndGetAddressOf())
                                   : type->get_MaxValues(i, bound.ReleaseAndGetAddressOf());
      // A limit that cannot be read leaves its element unset, so the limits after it keep their
      // places. The others are scaled by the same factor as the displayed value.
      Variant value;
      if (SUCCEEDED(hr) && bound && SUCCEEDED(bound->get_ValueAsVariant(&value)))
        kv::IgnoreFailed(array.PutElement(2 * i + side, ScaleForDisplay(value, factor)), "PutElement");
    }
  }
  out.value = Variant(std::move(array));
  return true;
}

// Serves both enumerator kinds; withText chooses between strings and plain numbers.
bool Enumerators(ICDDObject* item, Held& held, bool hasValue, bool withText, KindResult& out) {
  kv::ComPtr<ICDDType> type = TypeOf(AsVariable(item).Get());
  i_enumDDVariableType kind = i_ddvTUndefined;
  if (!type || FAILED(type->get_Kind(&kind)) || kind != i_ddvTEnumerator) return false;
  kv::ComPtr<ICDDEnumeratorSet> set;
  if (FAILED(type->get_EnumeratorSet(set.ReleaseAndGetAddressOf())) || !set) return false;
  bool same = false;
  // An enumerator set equal to the held one gives no result, but only once the observer has a
  // value. Without that condition, a first request could go unanswered because a set was already
  // held. A failed comparison counts as a change.
  if (held.enumerators && hasValue && SUCCEEDED(set->CompareToCDDEnumeratorSet(held.enumerators.Get(), &same)) && same)
    return false;
  // Stored before the list is built, so the next call compares against this set even when it turns
  // out to be empty.
  held.enumerators = set;
  const int32_t count = CountOf(set.Get());
  if (count <= 0) {
    out.value = Variant();
    return true;
  }
  SafeArray array(withText ? VT_BSTR : VT_I4, static_cast<uint32_t>(count));
  int32_t i = 0;
  for (auto& entry : Elements<ICDDEnumerator>(set.Get(), count)) {
    int32_t value = 0;
    // An enumerator that is missing or has no readable value leaves its element unset, while the
    // index still advances below.
    if (entry && SUCCEEDED(entry->get_Value(&value))) {
      if (withText) {
        std::string description;
        kv::IgnoreFailed(entry->get_Description(&description), "get_Description");
        char number[16];
        // Sixteen characters are enough: the longest 32-bit number, -2147483648, takes 11 and the
        // closing zero byte.
        std::snprintf(number, sizeof number, "%i", value);
        // Value 2 described as "Open" becomes "2:Open". If the description cannot be read, the
        // number and colon remain.
        kv::IgnoreFailed(array.PutElement(i, Variant(std::string(number) + ":" + English(description))), "PutElement");
      } else {
        kv::IgnoreFailed(array.PutElement(i, Variant(value)), "PutElement");
      }
    }
    ++i;
  }
  out.value = Variant(std::move(array));
  return true;
}
bool ValidEnumsKind(ICDDObject* item, Held& held, bool hasValue, KindResult& out, IDDStatus*) {
  return Enumerators(item, held, hasValue, false, out);
}
bool ValidEnums2Kind(ICDDObject* item, Held& held, bool hasValue, KindResult& out, IDDStatus*) {
  return Enumerators(item, held, hasValue, true, out);
}

// Elements are passed on as stored, without the scaling that single values get. One that cannot be
// read leaves its place unset, and a count of 0 or less gives an empty array.
bool ArrayKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDArray> array;
  if (FAILED(item->get_CastToArray(array.ReleaseAndGetAddressOf())) || !array) return false;
  int32_t count = 0;
  kv::IgnoreFailed(array->get_NumberOfElements(&count), "get_NumberOfElements");
  SafeArray values(VT_VARIANT, count > 0 ? static_cast<uint32_t>(count) : 0u);
  for (int32_t i = 0; i < count; ++i) {
    kv::ComPtr<ICDDCommonVariant> element;
    Variant value;
    if (SUCCEEDED(array->get_Item(i, element.ReleaseAndGetAddressOf())) && element &&
        SUCCEEDED(element->get_ValueAsVariant(&value)))
      kv::IgnoreFailed(values.PutElement(i, value), "PutElement");
  }
  out.value = Variant(std::move(values));
  return true;
}

bool ItemArrayKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDItemArray> array;
  if (FAILED(item->get_CastToItemArray(array.ReleaseAndGetAddressOf())) || !array) return false;
  // The number of rows comes from the item array, the rows' contents from its element set. If the
  // set is missing or shorter, the remaining rows stay unset.
  const int32_t count = CountOf(array.Get());
  kv::ComPtr<ICDDElementSet> set;
  kv::IgnoreFailed(array->get_ElementSet(set.ReleaseAndGetAddressOf()), "get_ElementSet");
  SafeArray rows(VT_VARIANT, {static_cast<uint32_t>(count > 0 ? count : 0), 0}, {2, 0});
  int32_t row = 0;
  for (auto& element : Elements<ICDDElement>(set.Get(), count)) {
    // Each row pairs the element's value with its definition's name. An element without a
    // definition leaves its row blank but still uses it up.
    if (kv::ComPtr<ICDDDefinition> definition = Lenient::DefinitionOf(element.Get())) {
      int32_t value = 0;
      kv::IgnoreFailed(element->get_Value(&value), "get_Value");
      kv::IgnoreFailed(rows.PutElement(row, 0, Variant(value)), "PutElement");
      kv::IgnoreFailed(rows.PutElement(row, 1, Variant(Lenient::NameOf(definition.Get()))), "PutElement");
    }
    ++row;
  }
  out.value = Variant(std::move(rows));
  return true;
}

// Null covers both an item that is not a collection and a collection whose members cannot be read.
kv::ComPtr<ICDDMemberSet> MembersOf(ICDDObject* item) {
  kv::ComPtr<ICDDCollection> collection;
  kv::ComPtr<ICDDMemberSet> members;
  if (FAILED(item->get_CastToCollection(collection.ReleaseAndGetAddressOf())) || !collection ||
      FAILED(collection->get_MemberSet(members.ReleaseAndGetAddressOf())))
    return nullptr;
  return members;
}

bool CollectionTypeKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDMemberSet> members = MembersOf(item);
  if (!members) return false;
  // The first member alone decides the reported type; the others are not looked at.
  const auto first = Elements<ICDDMember>(members.Get(), 1);
  kv::ComPtr<ICDDDefinition> definition = first.empty() ? nullptr : Lenient::DefinitionOf(first.front().Get());
  i_enumDDObjectKind kind = i_ddoKUndefined;
  if (!definition || FAILED(definition->get_Kind(&kind))) return false;
  // Kinds outside the span from variable to collection are reported as -1. A first member without
  // a definition has already ended with no result.
  out.value = Variant(static_cast<int32_t>(kind >= i_ddoKVariableDef && kind <= i_ddoKCollectionDef ? kind : -1));
  return true;
}

bool CollectionItemsKind(ICDDObject* item, Held&, bool, KindResult& out, IDDStatus*) {
  kv::ComPtr<ICDDMemberSet> members = MembersOf(item);
  kv::ComPtr<IUnknown> enumeration;
  // Unlike the type above, a collection without a usable enumeration still gives a result, an
  // empty value. The enumeration fetched here serves only as this test, since Elements asks for
  // its own.
  if (!members || FAILED(members->get__NewEnum(enumeration.ReleaseAndGetAddressOf())) || !enumeration) {
    out.value = Variant();
    return true;
  }
  const int32_t count = CountOf(members.Get());
  // The four columns are the member's identifier, its definition's name, its description and its
  // help. The texts are passed on as read, without the English filter.
  SafeArray rows(VT_VARIANT, {static_cast<uint32_t>(count > 0 ? count : 0), 0}, {4, 0});
  int32_t row = 0;
  for (auto& member : Elements<ICDDMember>(members.Get(), count)) {
    // A member without a definition leaves its whole row unset, even where its own texts could be
    // read.
    if (kv::ComPtr<ICDDDefinition> definition = Lenient::DefinitionOf(member.Get())) {
      std::string ident, description, help;
      kv::IgnoreFailed(member->get_Ident(&ident), "get_Ident");
      kv::IgnoreFailed(member->get_Description(&description), "get_Description");
      kv::IgnoreFailed(member->get_Help(&help), "get_Help");
      kv::IgnoreFailed(rows.PutElement(row, 0, Variant(ident)), "PutElement");
      kv::IgnoreFailed(rows.PutElement(row, 1, Variant(Lenient::NameOf(definition.Get()))), "PutElement");
      kv::IgnoreFailed(rows.PutElement(row, 2, Variant(description)), "PutElement");
      kv::IgnoreFailed(rows.PutElement(row, 3, Variant(help)), "PutElement");
    }
    ++row;
  }
  out.value = Variant(std::move(rows));
  return true;
}

using D = KindDelivery;
using R = KindReplay;
// Validity is the one kind served for several object kinds, matching the three casts that
// ValidityKind tries.
const uint32_t kValidityItems = Served({i_ddoKVariableDef, i_ddoKMenuDef, i_ddoKMethodDef});

// Row n - 1 must hold kind n, because the lookup below indexes by number and does not search. A
// new kind therefore goes at the end with the next number. The trailing true marks the two unit
// kinds, whose functions are the ones that use the online status argument.
const ObserverKindRow kKinds[] = {
    {1, kVariable, D::Changed, R::UnlessEmpty, ValueKind},
    {2, kMenu, D::Always, R::Always, MenuItemsKind},
    {3, kVariable, D::Changed, R::Always, UnitKind, true},
    {4, kVariable, D::Forced, R::Always, StatusKind},
    {5, kValidityItems, D::Changed, R::Always, ValidityKind},
    {6, kVariable, D::Changed, R::Always, HandlingKind},
    {7, kVariable, D::Always, R::Always, RangesKind},
    {8, kVariable, D::Always, R::UnlessEmpty, ValidEnumsKind},
    {9, kVariable, D::Always, R::UnlessEmpty, ValidEnums2Kind},
    {10, kVariable, D::Forced, R::Always, FormatStringKind},
    {11, kVariable, D::Forced, R::Always, LabelKind},
    {12, kMenu, D::Always, R::Always, MenuItemsExtKind},
    {13, kVariable, D::Changed, R::Always, TypeKind},
    {14, kVariable, D::Changed, R::Always, AvailableKind},
    {15, kVariable, D::Changed, R::Always, UnitXLangKind, true},
    {16, 1u << i_ddoKArrayDef, D::Always, R::Always, ArrayKind},
    {17, 1u << i_ddoKItemArrayDef, D::Always, R::Always, ItemArrayKind},
    {18, 1u << i_ddoKCollectionDef, D::Changed, R::Always, CollectionTypeKind},
    {19, 1u << i_ddoKCollectionDef, D::FirstOnly, R::Always, CollectionItemsKind},
    {20, kVariable, D::Changed, R::Always, DefaultValueKind},
    {21, kVariable, D::Changed, R::Always, InitialValueKind},
};

}  // namespace

// Kinds 1 to 21 map to rows 0 to 20, and any other number gives null. The row belongs to a
// constant table, so the pointer stays valid and must not be freed.
const ObserverKindRow* FindObserverKind(int32_t kind) {
  if (kind < 1 || kind > static_cast<int32_t>(std::size(kKinds))) return nullptr;
  return &kKinds[kind - 1];
}

}  // namespace kv::sdk
