/*
 * Turns what the presentation model says of a parameter into fields and an entry list, then uses
 * them to show values as text and to send edited ones. The loaders fill the fields that
 * FormatValue, GetValueState and WriteText read, so they have to run first. CDtmEntryList keeps a
 * full list and a valid subset copied out of it; GetText, GetKey, GetTextByKey and GetKeyByText
 * read the subset, the FindIndex methods the full list. Loading entries makes the full list valid
 * again and raises a changed flag, which tells CDtmListObject to measure its width anew.
 */
#include "displaycontrols/dtmobjects/DtmItemObject.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "displaycontrols/dtmobjects/TextMeasure.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/text/CharacterCount.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::dtm {

using kv::guixml::IGuiXmlModel;

namespace {

// The model interface of p; null (and *refused set) when p does not answer it.
kv::ComPtr<IGuiXmlModel> ModelOf(IUnknown* p) {
  kv::ComPtr<IGuiXmlModel> model;
  if (!p) return model;
  const HRESULT hr = p->QueryInterface(IidOf<IGuiXmlModel>(), model.ReleaseAndGetVoidAddressOf());
  // E_NOINTERFACE is an ordinary answer: the caller gets null and its loader returns S_FALSE.
  // Every other failure is thrown.
  if (FAILED(hr) && hr != E_NOINTERFACE) throw ComCallError(hr);
  return model;
}

// A failed hr thrown, else hr (a plain int32_t: a call that is only checked stands alone).
std::int32_t Checked(HRESULT hr) {
  if (FAILED(hr)) throw ComCallError(hr);
  return hr;
}

// Relies on the order of the type constants: plain and bit enumerations lie in one span, which
// FormatListValue splits into its two halves.
bool IsEnumeration(int32_t t) { return t >= kv::guixml::TYPE_DD_ENUM8 && t <= kv::guixml::TYPE_DD_BIT_ENUM32; }

}  // namespace

// ---------------------------------------------------------------- entry list

int32_t CDtmEntryList::SetEntries(const Variant& entries, int32_t mode) {
  changed_ = true;
  all_.clear();
  valid_.clear();
  const int32_t rows = TableRows(entries);
  for (int32_t i = 0; i < rows; ++i) {
    Variant cell[4];
    for (int32_t j = 0; j < 4; ++j) (void)TableCell(entries, i, j, &cell[j]);
    CDtmTextTriple entry;
    const std::string text = VariantText(cell[0]);
    entry.secondText = VariantText(cell[2]);
    entry.thirdText = VariantText(cell[3]);
    entry.key = VariantInt32(cell[1]);
    // With second text "A" and text "Run", mode 1 gives " A Run" and mode 0 gives " Run"; an empty
    // second text adds no extra blank.
    entry.displayText = " " + (mode != 0 && !entry.secondText.empty() ? entry.secondText + " " + text : text);
    all_.push_back(entry);
  }
  valid_ = all_;
  return 1;
}

int32_t CDtmEntryList::SetValidEntries(const Variant& valid, int32_t mode) {
  // Rejected before anything is touched, so the previous subset and the changed flag survive a
  // wrong argument.
  if (!valid.IsArray() || valid.Array().Dimensions() != 1) return 1;
  const SafeArray& array = valid.Array();
  if (mode == 1 && valid.Type() == (VT_ARRAY | VT_I4)) {
    changed_ = true;
    valid_.clear();
    for (CDtmTextTriple& entry : all_) entry.selected = 0;
    int32_t result = 0;
    for (uint32_t i = 0; i < array.Count(); ++i) {
      Variant element;
      // The index is offset by the array's lower bound: with a lower bound of 1, the first pass
      // reads element 1.
      const HRESULT hr = array.GetElement(array.LowerBound() + static_cast<int32_t>(i), element);
      result = FAILED(hr) ? hr : S_OK;
      int32_t position = 0;
      if (SUCCEEDED(hr) && FindIndexByKey(element.I4(), &position) == 0) {
        all_[static_cast<std::size_t>(position)].selected = 1;
        // Copied after selected is set, so the copy carries the mark too. A key that the full list
        // lacks is skipped.
        valid_.push_back(all_[static_cast<std::size_t>(position)]);
      }
    }
    return result;
  }
  if (mode == 2 && valid.Type() == (VT_ARRAY | VT_BSTR)) {
    changed_ = true;
    valid_.clear();
    for (CDtmTextTriple& entry : all_) entry.selected = 0;
    for (uint32_t i = 0; i < array.Count(); ++i) {
      Variant element;
      int32_t position = 0;
      if (SUCCEEDED(array.GetElement(array.LowerBound() + static_cast<int32_t>(i), element)) &&
          FindIndexByText(element.Bstr(), &position) == 0)
        all_[static_cast<std::size_t>(position)].selected = 1;
    }
    // Collecting from the full list gives entry order and drops repeats: items for keys 3, 1, 3
    // yield 1, 3, while the same keys in mode 1 yield 3, 1, 3.
    for (const CDtmTextTriple& entry : all_)
      if (entry.selected) valid_.push_back(entry);
    return 0;
  }
  return 1;
}

int32_t CDtmEntryList::GetText(int32_t position, std::string* text) const {
  // Positions here count in the valid subset; one returned by FindIndexByKey or FindIndexByText
  // counts in the full list and must not be passed in.
  if (position < 0 || position >= GetCount()) return 1;
  *text = valid_[static_cast<std::size_t>(position)].displayText;
  return 0;
}

int32_t CDtmEntryList::GetKey(int32_t position, int32_t* key) const {
  if (position < 0 || position >= GetCount()) return 1;
  *key = valid_[static_cast<std::size_t>(position)].key;
  return 0;
}

int32_t CDtmEntryList::GetLongestText(std::string* text) const {
  const CDtmTextTriple* longest = nullptr;
  for (const CDtmTextTriple& entry : valid_)
    if (!longest || kv::CharacterCount(entry.displayText) > kv::CharacterCount(longest->displayText)) longest = &entry;
  *text = longest ? longest->displayText : std::string();
  return 1;
}

// Reading clears the flag, so a second reader besides GetMaxEntryWidth would make that method keep
// an outdated width.
bool CDtmEntryList::TakeChanged() { return std::exchange(changed_, false); }

int32_t CDtmEntryList::FindIndexByKey(int32_t key, int32_t* position) const {
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (all_[i].key == key) {
      *position = static_cast<int32_t>(i);
      return 0;
    }
  return 1;
}

int32_t CDtmEntryList::FindIndexByText(const std::string& text, int32_t* position) const {
  if (all_.empty() || text.empty()) return 1;
  // The search starts at 1 because at least one character of key must come before the colon; "5:"
  // fails as well, having no name after it.
  const std::size_t colon = text.find(':', 1);
  if (colon == std::string::npos || colon + 1 >= text.size()) return 1;
  // The key as "%d" reads it: blanks, a sign, at least one digit; the rest before the colon ignored.
  std::size_t at = 0;
  while (at < colon && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  // std::from_chars takes a minus sign but no plus, so the plus is skipped by hand.
  if (at < colon && text[at] == '+') ++at;
  int32_t key = 0;
  // Parsing stops at the first character that is no digit: " +7x:Open " gives key 7 and, once
  // trimmed, the name "Open". No digits at all, or a number beyond int32_t, sets ec and ends the
  // search.
  const auto parsed = std::from_chars(text.data() + at, text.data() + colon, key);
  if (parsed.ec != std::errc()) return 1;
  std::string name = text.substr(colon + 1);
  while (!name.empty() && (name.back() == ' ' || (name.back() >= '\t' && name.back() <= '\r'))) name.pop_back();
  for (std::size_t i = 0; i < all_.size(); ++i)
    if (all_[i].key == key && all_[i].thirdText == name) {
      *position = static_cast<int32_t>(i);
      return 0;
    }
  return 1;
}

int32_t CDtmEntryList::GetTextByKey(int32_t key, std::string* text) const {
  // Searches the valid subset, so a key that is known but not valid at present returns 1 and
  // leaves the text as it was.
  for (const CDtmTextTriple& entry : valid_)
    if (entry.key == key) {
      *text = entry.displayText;
      return 0;
    }
  return 1;
}

int32_t CDtmEntryList::GetKeyByText(const std::string& text, int32_t* key) const {
  int32_t result = 1;
  for (const CDtmTextTriple& entry : valid_)
    if (entry.displayText == text) {
      *key = entry.key;
      result = 0;
    }
  return result;
}

// ---------------------------------------------------------------- item object

HRESULT CDtmItemObject::LoadParameterDatatype(const std::string& name, kv::guixml::ParType parType, IUnknown* model) {
  const kv::ComPtr<IGuiXmlModel> m = ModelOf(model);
  if (!m) return S_FALSE;
  kv::guixml::VarType type = kv::guixml::TYPE_UNKNOWN;
  const HRESULT hr =
      Checked(m->GetParameterDatatype(name, parType, &type, &sizeInBits, &conditionalAttribute, &storage, &handling));
  // Reached only when the model call succeeded, since Checked throws otherwise; varType then keeps
  // its former value.
  varType = type;
  return hr;
}

HRESULT CDtmItemObject::LoadParameterFormat(const std::string& name, kv::guixml::ParType parType, IUnknown* model) {
  const kv::ComPtr<IGuiXmlModel> m = ModelOf(model);
  if (!m) return S_FALSE;
  kv::guixml::DisplayCondition condition = kv::guixml::kDISPLAYALWAYS;
  const HRESULT hr =
      Checked(m->GetParameterFormat(name, parType, &format, &alignment, &condition, &style, &conditionalFormat));
  displayCondition = condition;
  return hr;
}

HRESULT CDtmItemObject::LoadEnumItems(const std::string& name, kv::guixml::ParType parType, IUnknown* model) {
  const kv::ComPtr<IGuiXmlModel> m = ModelOf(model);
  if (!m) return S_FALSE;
  return Checked(m->GetParameterEnumItems(name, parType, &enumItems_));
}

void CDtmItemObject::LoadLanguage(IUnknown* model) {
  // Set first, so "en" remains when there is no model or GetLanguage returns anything but S_OK.
  language = "en";
  const kv::ComPtr<IGuiXmlModel> m = ModelOf(model);
  std::string text;
  if (m && m->GetLanguage(&text) == S_OK) language = text;
}

HRESULT CDtmItemObject::WriteDouble(double value, int32_t index, IUnknown* status) {
  const Variant v(value);
  return SendValue(&v, index, status);
}

HRESULT CDtmItemObject::WriteUInt(uint32_t value, int32_t index, IUnknown* status) {
  const Variant v(value);
  return SendValue(&v, index, status);
}

HRESULT CDtmItemObject::WriteInt(int32_t value, int32_t index, IUnknown* status) {
  const Variant v(value);
  return SendValue(&v, index, status);
}

HRESULT CDtmItemObject::WriteText(const std::string& text, int32_t index, IUnknown* status) {
  if (varType == kv::guixml::TYPE_DD_FLOAT || varType == kv::guixml::TYPE_DD_DOUBLE) {
    double number = 0;
    // Parsed before SetValue, so text that is no number leaves the stored value alone. Valid text
    // is stored even if no edit is open and SendValue then returns S_FALSE.
    if (!ParseNumberText(text, &number)) return S_FALSE;
    SetValue(Variant(number));
  } else {
    SetValue(Variant(text));
  }
  return SendValue(&GetValue(), index, status);
}

HRESULT CDtmItemObject::GetValueState(int32_t* state, const Variant& value) {
  // The namespace is spelled out to reach the free function; the bare name would find this class's
  // own methods.
  return kv::dtm::GetValueState(varType, value, state);
}

HRESULT CDtmItemObject::FormatValue(std::string* text, const Variant& value, int32_t /*flag*/) {
  return kv::dtm::FormatValue(ValueFormat{varType, format, conditionalFormat}, value, text);
}

HRESULT CDtmItemObject::GetMaxEntryWidth(TextMeasurer* /*measurer*/, int32_t* width) {
  *width = 0;
  return S_OK;
}

// ---------------------------------------------------------------- list object

HRESULT CDtmListObject::LoadParameterInfo(const std::string& name, kv::guixml::ParType parType, IUnknown* model) {
  const kv::ComPtr<IGuiXmlModel> m = ModelOf(model);
  if (!m) return S_FALSE;
  kv::guixml::VarType type = kv::guixml::TYPE_UNKNOWN;
  kv::guixml::HandlingType handlingKind = kv::guixml::kREADONLY;
  const HRESULT hr = m->GetParameterType(name, parType, &type, &handlingKind);
  // Returned rather than thrown, unlike in the other loaders, and before varType and handlingType
  // change.
  if (FAILED(hr)) return hr;
  varType = type;
  handlingType = handlingKind;
  if (IsEnumeration(varType)) {
    // Enumerations are looked up as PAR_VARIABLE whatever parType the caller gave. Dropping the
    // result does not stop a ComCallError, which still leaves this method.
    kv::IgnoreFailed(LoadParameterDatatype(name, kv::guixml::PAR_VARIABLE, model), "LoadParameterDatatype");
    const HRESULT loaded = LoadEnumItems(name, kv::guixml::PAR_VARIABLE, model);
    ReloadEntries();
    return loaded;
  }
  kv::IgnoreFailed(LoadParameterFormat(name, parType, model), "LoadParameterFormat");
  return hr;
}

void CDtmListObject::ReloadEntries() {
  const Variant copy = enumItems_;
  // SetEntries makes every entry valid, so a subset chosen with SetValidEntries has to be applied
  // again after this.
  kv::Discard(entries.SetEntries(copy, 1));
}

HRESULT CDtmListObject::GetValueState(int32_t* state, const Variant& value) {
  using namespace kv::guixml;
  // Plain enumerations are judged by zero or not: 3 gives state 14, 0 gives 12. Bit enumerations
  // go to the base class with all other types.
  if (varType == TYPE_DD_ENUM8 || varType == TYPE_DD_ENUM16 || varType == TYPE_DD_ENUM32) {
    Variant v = value;
    const HRESULT hr = v.ChangeType(VT_I4);
    if (FAILED(hr)) return hr;
    *state = v.I4() != 0 ? 14 : 12;
    return S_OK;
  }
  return CDtmItemObject::GetValueState(state, value);
}

HRESULT CDtmListObject::GetMaxEntryWidth(TextMeasurer* measurer, int32_t* width) {
  // Measures once per change of the entries and answers from maxEntryWidth afterwards. The flag is
  // cleared here, so the measurer passed in this call decides the width until the entries change
  // again.
  if (entries.TakeChanged()) {
    int32_t widest = 0;
    int32_t height = 0;
    if (entries.GetCount() <= 16) {
      for (const CDtmTextTriple& entry : entries.ValidEntries()) {
        int32_t w = 0;
        if (measurer) (void)measurer->MeasureText(&w, &height, entry.displayText);
        widest = std::max(widest, w);
      }
    } else {
      std::string longest;
      kv::Discard(entries.GetLongestText(&longest));
      int32_t w = 0;
      if (measurer) (void)measurer->MeasureText(&w, &height, longest);
      // Beyond 16 entries one text is measured instead of all. The text with the most characters
      // need not be the widest, so 15 percent is added: 100 becomes 115, and 33 becomes 37 after
      // truncation. The 64-bit product keeps w * 23 from overflowing.
      widest = static_cast<int32_t>(static_cast<int64_t>(w) * 23 / 20);
    }
    maxEntryWidth = widest;
  }
  *width = maxEntryWidth;
  return S_OK;
}

HRESULT CDtmListObject::FormatListValue(std::string* text, const Variant& value) {
  using namespace kv::guixml;
  try {
    // Cleared first, so a failed conversion or an unknown key leaves an empty text, not the
    // previous one.
    text->clear();
    if (varType >= TYPE_DD_ENUM8 && varType <= TYPE_DD_ENUM32) {
      Variant v = value;
      const HRESULT hr = v.ChangeType(VT_I4);
      if (FAILED(hr)) return hr;
      return GetEntryText(v.I4(), text);
    }
    if (varType >= TYPE_DD_BIT_ENUM8 && varType <= TYPE_DD_BIT_ENUM32) {
      Variant v = value;
      const HRESULT hr = v.ChangeType(VT_I4);
      if (FAILED(hr)) return hr;
      const uint32_t bits = static_cast<uint32_t>(v.I4());
      uint32_t best = 0;
      for (const CDtmTextTriple& entry : entries.ValidEntries()) {
        const uint32_t shared = bits & static_cast<uint32_t>(entry.key);
        // Picks the entry whose key shares the highest value with the bits: for 5, key 1 shares 1
        // and key 4 shares 4, so key 4 wins. The first entry wins a tie, and no shared bit leaves
        // the text empty with S_OK. Unsigned comparison ranks bit 31 highest.
        if (shared > best) {
          best = shared;
          *text = entry.displayText;
        }
      }
      return S_OK;
    }
    return FormatValue(text, value, 1);
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
}

}  // namespace kv::dtm
