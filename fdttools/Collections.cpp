/*
 * Implements two ordered collections whose entries are reached by text key or by 1-based position.
 * Text keys are folded by LowerKey both on storing and on lookup, so matching is a plain byte
 * comparison. Find alone turns a key into an index, and reading, replacing, removing and the
 * duplicate check in Add rely on it. ChannelCollection holds no pairs itself: it wraps objects in
 * a Variant, delegates to an inner collection and asks for IFdtChannel when an item is read.
 */
#include "fdttools/Collections.h"

#include <new>

#include "platform/variant/EnumVariant.h"

namespace kv::fdttools {

namespace {

// A VT_ERROR with any other code does not count as omitted, so Add rejects it as a key.
bool IsOmitted(const Variant& key) {
  return key.Type() == VT_EMPTY || (key.Type() == VT_ERROR && key.Error() == DISP_E_PARAMNOTFOUND);
}

}  // namespace

// Works on UTF-8 bytes in place, so the length never changes: C3 84 (Ä) becomes C3 A4 (ä). Letters
// beyond Latin-1 keep their case and stay distinct keys.
std::string LowerKey(const std::string& key) {
  std::string lower = key;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const auto c = static_cast<unsigned char>(lower[i]);
    if (c >= 'A' && c <= 'Z') {
      lower[i] = static_cast<char>(c + 0x20);
    } else if (c == 0xC3 && i + 1 < lower.size()) {
      // U+00C0 ... U+00DE but U+00D7 (the multiplication sign): the Latin-1 capitals.
      const auto d = static_cast<unsigned char>(lower[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) lower[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return lower;
}

// ---------------------------------------------------------------- VariantCollection

HRESULT VariantCollection::OnQueryInterface(REFIID iid, void** ppv) {
  // For any other id *ppv stays untouched.
  if (iid != kIidDispatch) return S_FALSE;
  *ppv = static_cast<IVariantCollection*>(this);
  AddRef();
  return S_OK;
}

// A text is compared with stored keys only, so the text "2" never selects position 2, and pairs
// without a key are reachable by position alone.
std::optional<std::size_t> VariantCollection::Find(const Variant& key) const {
  if (key.Type() == VT_BSTR) {
    const std::string lower = LowerKey(key.Bstr());
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      if (pairs_[i].key && *pairs_[i].key == lower) return i;
    return std::nullopt;
  }
  Variant position;
  if (FAILED(VariantChangeType(position, key, VT_I4))) return std::nullopt;
  const int32_t p = position.I4();
  // With three pairs, 1 to 3 give indexes 0 to 2, while 0, 4 and negatives find nothing.
  if (p < 1 || static_cast<std::size_t>(p) > pairs_.size()) return std::nullopt;
  return static_cast<std::size_t>(p - 1);
}

HRESULT VariantCollection::get_Item(const Variant& key, Variant* value) {
  if (!value) return E_POINTER;
  const auto at = Find(key);
  if (!at) return E_FAIL;
  *value = pairs_[*at].value;
  return S_OK;
}

// The pair keeps its key and its position.
HRESULT VariantCollection::putref_Item(const Variant& key, const Variant& value) {
  const auto at = Find(key);
  if (!at) return E_FAIL;
  pairs_[*at].value = value;
  return S_OK;
}

HRESULT VariantCollection::put_Item(const Variant& key, const Variant& value) { return putref_Item(key, value); }

HRESULT VariantCollection::get_Count(int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<int32_t>(pairs_.size());
  return S_OK;
}

HRESULT VariantCollection::get_NewEnum(IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  try {
    // Copying the values keeps a running enumeration independent of later changes to pairs_.
    std::vector<Variant> values;
    values.reserve(pairs_.size());
    for (const Pair& p : pairs_) values.push_back(p.value);
    *enumerator = CreateEnumVariant(std::move(values)).Detach();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT VariantCollection::Add(const Variant& value, const Variant& key) {
  if (Find(key)) return E_INVALIDARG;  // also a number that is a valid position
  // Catches numbers that are no position yet: with two pairs, 2 already fails above and 7 fails
  // here.
  if (key.Type() != VT_BSTR && !IsOmitted(key)) return E_INVALIDARG;
  // Keeps the count and every position representable as int32_t.
  if (pairs_.size() >= static_cast<std::size_t>(INT32_MAX)) return E_OUTOFMEMORY;
  try {
    pairs_.push_back({key.Type() == VT_BSTR ? std::optional<std::string>(LowerKey(key.Bstr())) : std::nullopt, value});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT VariantCollection::Remove(const Variant& key) {
  const auto at = Find(key);
  if (!at) return E_FAIL;
  // Later pairs move down, so after removing position 1 the former position 2 answers to 1.
  pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(*at));
  return S_OK;
}

HRESULT VariantCollection::RemoveAll() {
  std::vector<Pair> gone;
  gone.swap(pairs_);  // values released after the collection is consistent again
  return S_OK;
}

// A key that finds nothing is a normal answer here, not a failure.
HRESULT VariantCollection::Exists(const Variant& key, VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  *exists = Find(key) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------- ChannelCollection

ChannelCollection::ChannelCollection() : inner_(MakeCom<VariantCollection>()) {}

ChannelCollection::~ChannelCollection() {
  kv::IgnoreFailed(inner_->RemoveAll(), "RemoveAll");
  inner_ = nullptr;
}

HRESULT ChannelCollection::OnQueryInterface(REFIID iid, void** ppv) {
  if (iid != kIidDispatch) return S_FALSE;
  *ppv = static_cast<IChannelCollection*>(this);
  AddRef();
  return S_OK;
}

HRESULT ChannelCollection::get_Item(const Variant& key, IFdtChannel** channel) {
  if (!channel) return E_POINTER;
  *channel = nullptr;
  Variant value;
  const HRESULT hr = inner_->get_Item(key, &value);
  if (FAILED(hr)) return hr;
  // Detach hands the queried reference to the caller, who must check for null even on S_OK.
  if (value.Type() == VT_UNKNOWN && value.Unknown()) *channel = QueryAs<IFdtChannel>(value.Unknown()).Detach();
  return S_OK;
}

HRESULT ChannelCollection::putref_Item(const Variant& key, IUnknown* channel) {
  if (!channel) return E_POINTER;
  return inner_->putref_Item(key, Variant(channel));
}

HRESULT ChannelCollection::get_Count(int32_t* count) { return inner_->get_Count(count); }

// Yields the stored objects as they were added, without the IFdtChannel query that get_Item makes.
HRESULT ChannelCollection::get_NewEnum(IUnknown** enumerator) { return inner_->get_NewEnum(enumerator); }

// Null is refused here and in putref_Item, so each stored value wraps a real object.
HRESULT ChannelCollection::Add(IUnknown* channel, const Variant& key) {
  if (!channel) return E_POINTER;
  return inner_->Add(Variant(channel), key);
}

HRESULT ChannelCollection::Remove(const Variant& key) { return inner_->Remove(key); }

HRESULT ChannelCollection::RemoveAll() { return inner_->RemoveAll(); }

HRESULT ChannelCollection::Exists(const Variant& key, VARIANT_BOOL* exists) { return inner_->Exists(key, exists); }

}  // namespace kv::fdttools
