/*
 * Turns a property bag into one byte array and back. Writing asks the bag for its names, reads
 * each value and appends it through Writer to a local vector, which replaces the caller's only
 * after the last value was encoded. Reading moves a Reader cursor over the input and fills a new
 * bag, handed out only once the whole input is consumed. WriteValue and ReadValue are mirrored
 * switches over the type tag, so a type added to one needs the same payload layout in the other.
 */
#include "platform/com/BagBytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/variant/Variant.h"

namespace kv {

namespace {

constexpr uint8_t kMagic[4] = {'K', 'V', 'P', 'B'};
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

class Writer {
public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void Raw(const void* p, std::size_t n) {
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (n == 0) return;
    const std::size_t at = out_.size();
    out_.resize(at + n);
    std::memcpy(out_.data() + at, p, n);
  }
  template <class T>
  void Num(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    // Reversing on a big-endian host keeps the output little-endian everywhere: a uint32_t 1
    // becomes 01 00 00 00.
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
    Raw(b, sizeof(T));
  }
  void Bytes(std::span<const uint8_t> b) {
    Num(static_cast<uint32_t>(b.size()));
    Raw(b.data(), b.size());
  }

private:
  std::vector<uint8_t>& out_;
};

class Reader {
public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool Raw(void* p, std::size_t n) {
    // Compares with the remainder because at_ + n could wrap; at_ never passes the size, so the
    // subtraction cannot. With 10 bytes and at_ at 8, n = 3 is refused and the cursor stays put.
    if (n > in_.size() - at_) return false;
    if (n) std::memcpy(p, in_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <class T>
  bool Num(T& v) {
    uint8_t b[sizeof(T)];
    if (!Raw(b, sizeof(T))) return false;
    if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return true;
  }
  // A length-prefixed run of bytes, no longer than what is left.
  bool Run(std::span<const uint8_t>& run, uint32_t limit) {
    uint32_t n = 0;
    if (!Num(n) || n > limit || n > in_.size() - at_) return false;
    // A view into the input, not a copy: callers build their own string or array from it.
    run = in_.subspan(at_, n);
    at_ += n;
    return true;
  }
  bool AtEnd() const { return at_ == in_.size(); }

private:
  std::span<const uint8_t> in_;
  std::size_t at_ = 0;
};

bool WriteValue(Writer& w, const Variant& v) {
  const VARTYPE vt = v.Type();
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I1: w.Num(v.I1()); break;
    case VT_UI1: w.Num(v.UI1()); break;
    case VT_I2: w.Num(v.I2()); break;
    case VT_UI2: w.Num(v.UI2()); break;
    case VT_BOOL: w.Num(static_cast<int16_t>(v.BoolValue())); break;
    case VT_I4: w.Num(v.I4()); break;
    case VT_UI4: w.Num(v.UI4()); break;
    case VT_INT: w.Num(v.Int()); break;
    case VT_UINT: w.Num(v.UInt()); break;
    case VT_ERROR: w.Num(v.Error()); break;
    case VT_R4: w.Num(v.R4()); break;
    case VT_I8: w.Num(v.I8()); break;
    case VT_UI8: w.Num(v.UI8()); break;
    case VT_R8: w.Num(v.R8()); break;
    case VT_CY: w.Num(v.Currency()); break;
    case VT_DATE: w.Num(static_cast<double>(v.Date())); break;
    case VT_BSTR: w.Bytes({reinterpret_cast<const uint8_t*>(v.Bstr().data()), v.Bstr().size()}); break;
    default:
      // Just one lower bound is stored, so an array with more dimensions could not be rebuilt and
      // is refused.
      if (vt != kByteArray || v.Array().Dimensions() != 1) return false;
      w.Num(v.Array().LowerBound());
      w.Bytes(v.Array().Bytes());
      break;
  }
  return true;
}

// T decides both how many bytes are consumed and which Variant constructor runs, so each case must
// name the exact type behind its tag.
template <class T>
bool ReadNum(Reader& r, Variant& out) {
  T value{};
  if (!r.Num(value)) return false;
  out = Variant(value);
  return true;
}

bool ReadValue(Reader& r, VARTYPE vt, Variant& out) {
  switch (vt) {
    case VT_EMPTY: out = Variant(); return true;
    case VT_NULL: out = Variant::Null(); return true;
    case VT_I1: return ReadNum<int8_t>(r, out);
    case VT_UI1: return ReadNum<uint8_t>(r, out);
    case VT_I2: return ReadNum<int16_t>(r, out);
    case VT_UI2: return ReadNum<uint16_t>(r, out);
    case VT_I4: return ReadNum<int32_t>(r, out);
    case VT_UI4: return ReadNum<uint32_t>(r, out);
    case VT_R4: return ReadNum<float>(r, out);
    case VT_I8: return ReadNum<int64_t>(r, out);
    case VT_UI8: return ReadNum<uint64_t>(r, out);
    case VT_R8: return ReadNum<double>(r, out);
    case VT_BOOL: {
      int16_t b = 0;
      // Accepts only the two values a VARIANT_BOOL takes: FF FF reads as true, 00 00 as false, and
      // 01 00 is refused.
      if (!r.Num(b) || (b != 0 && b != -1)) return false;
      out = Variant(b != 0);
      return true;
    }
    case VT_INT: {
      int32_t n = 0;
      if (!r.Num(n)) return false;
      out = Variant::FromInt(n);
      return true;
    }
    case VT_UINT: {
      uint32_t n = 0;
      if (!r.Num(n)) return false;
      out = Variant::FromUInt(n);
      return true;
    }
    case VT_ERROR: {
      int32_t n = 0;
      if (!r.Num(n)) return false;
      out = Variant::FromError(n);
      return true;
    }
    case VT_CY: {
      int64_t n = 0;
      if (!r.Num(n)) return false;
      out = Variant::FromCurrency(n);
      return true;
    }
    case VT_DATE: {
      double d = 0;
      if (!r.Num(d)) return false;
      out = Variant::FromDate(d);
      return true;
    }
    case VT_BSTR: {
      std::span<const uint8_t> run;
      // UINT32_MAX sets no limit of its own here; Run still refuses a length beyond the remaining
      // input.
      if (!r.Run(run, UINT32_MAX)) return false;
      out = Variant(std::string(run.begin(), run.end()));
      return true;
    }
    // The bound check adds in 64 bits so that it cannot overflow itself: lower bound 2147483647
    // with one byte passes, with two bytes it fails.
    case kByteArray: {
      int32_t lower = 0;
      std::span<const uint8_t> run;
      if (!r.Num(lower) || !r.Run(run, UINT32_MAX)) return false;
      // The upper bound must stay representable.
      if (!run.empty() && static_cast<int64_t>(lower) + static_cast<int64_t>(run.size()) - 1 > INT32_MAX) return false;
      out = Variant(SafeArray::FromBytes(run, lower));
      return true;
    }
    default: return false;
  }
}

}  // namespace

HRESULT BagToBytes(IPropertyBag* bag, std::vector<uint8_t>* bytes) {
  if (!bag || !bytes) return E_POINTER;
  ComPtr<IPropertyBagContents> contents = QueryAs<IPropertyBagContents>(bag);
  if (!contents) return E_NOINTERFACE;
  try {
    std::vector<std::string> names;
    HRESULT hr = contents->Names(&names);
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> out;
    Writer w(out);
    // An empty bag yields just these header fields, ten bytes: four magic, two version, four
    // count.
    w.Raw(kMagic, sizeof kMagic);
    w.Num(kBagBytesVersion);
    w.Num(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
      Variant value;
      hr = bag->Read(name, value, nullptr);
      if (FAILED(hr)) return hr;
      // A value named "A" holding a VT_I4 takes 11 bytes: 4 for the length, 1 for the name, 2 for
      // the tag, 4 for the number.
      w.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
      w.Num(static_cast<uint16_t>(value.Type()));
      if (!WriteValue(w, value)) return DISP_E_TYPEMISMATCH;
    }
    *bytes = std::move(out);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT BagFromBytes(std::span<const uint8_t> bytes, ComPtr<IPropertyBag>* bag) {
  // The result is cleared before any parsing, so a failed call leaves null and not the caller's
  // earlier bag.
  if (!bag) return E_POINTER;
  *bag = nullptr;
  try {
    Reader r(bytes);
    uint8_t magic[4] = {};
    uint16_t version = 0;
    uint32_t count = 0;
    if (!r.Raw(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return E_FAIL;
    if (!r.Num(version) || version != kBagBytesVersion) return E_FAIL;
    if (!r.Num(count) || count > kBagBytesMaxValues) return E_FAIL;
    ComPtr<IPropertyBag> made = CreateMemoryPropertyBag();
    for (uint32_t i = 0; i < count; ++i) {
      std::span<const uint8_t> name;
      uint16_t tag = 0;
      Variant value;
      // The operands run in layout order and stop at the first failure; the tag must be read
      // before ReadValue can choose the payload.
      if (!r.Run(name, kBagBytesMaxName) || !r.Num(tag) || !ReadValue(r, tag, value)) return E_FAIL;
      const std::string key(name.begin(), name.end());
      Variant existing;
      // Names compare as the bag compares them: a repeat would silently replace a value.
      if (SUCCEEDED(made->Read(key, existing, nullptr))) return E_FAIL;
      const HRESULT hr = made->Write(key, value);
      if (FAILED(hr)) return hr;
    }
    if (!r.AtEnd()) return E_FAIL;
    *bag = std::move(made);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kv
