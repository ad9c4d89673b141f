#pragma once
// What the fuzz targets of the controls' property bags share: bags of random values of every
// variant kind read from the input, the round trip of a bag through a new control, and the
// report of the first difference between two saved bags.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "paramcontrols/testsupport/ProgramRig.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/PropertyBags.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace {

class Reader {
public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  template <class T>
  T Value() {
    T v{};
    uint8_t bytes[sizeof(T)] = {};
    for (auto& b : bytes) b = Byte();
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  std::string Text(size_t max) {
    const size_t n = std::min<size_t>(Byte(), max);
    std::string s;
    for (size_t i = 0; i < n && More(); ++i) s += char(Byte());
    return s;
  }

private:
  const uint8_t* p_;
  const uint8_t* end_;
};

Variant RandomValue(Reader& in) {
  switch (in.Byte() % 14) {
    case 0: return Variant();
    case 1: return Variant::Null();
    case 2: return Variant(in.Value<int16_t>());
    case 3: return Variant(in.Value<int32_t>());
    case 4: return Variant(in.Value<float>());
    case 5: return Variant(in.Value<double>());
    case 6: return Variant(bool(in.Byte() & 1));
    case 7: return Variant(in.Text(64));
    case 8: return Variant::FromCurrency(in.Value<int64_t>());
    case 9: return Variant::FromDate(in.Value<double>());
    case 10: {
      const size_t n = std::min<size_t>(in.Value<uint16_t>(), 512);
      SafeArray bytes(VT_UI1, uint32_t(n));
      for (size_t i = 0; i < n; ++i) (void)bytes.PutElement(int32_t(i), Variant(in.Byte()));
      return Variant(std::move(bytes));
    }
    case 11: return Variant(in.Value<int64_t>());
    case 12: return Variant(in.Value<uint32_t>());
    default: return Variant::FromError(in.Value<int32_t>());
  }
}

// A bag of random values under the control's own keys (or, now and then, random ones).
kv::ComPtr<IPropertyBag> RandomBag(Reader& in, const std::vector<std::string>& keys) {
  auto bag = kv::CreateMemoryPropertyBag();
  while (in.More()) {
    const uint8_t k = in.Byte();
    const std::string key = k < keys.size() * 4 ? keys[k % keys.size()] : in.Text(16);
    (void)bag->Write(key, RandomValue(in));
  }
  return bag;
}

// Restores bag into a new control of progId (none: the new-instance defaults) and saves it
// into a new bag.
kv::ComPtr<IPropertyBag> RoundTripControl(const char* progId, IPropertyBag* bag, HRESULT* loaded) {
  kv::brv::ProgramRig& g = kv::brv::ProgramRig::Get();
  auto out = kv::CreateMemoryPropertyBag();
  {
    kv::gui::ControlCollection controls(&g.host, &g.loop);
    kv::gui::ControlHost* control = controls.Add(progId, "control");
    KV_FUZZ_CHECK(control != nullptr);
    auto persist = control->As<IPersistPropertyBag>();
    *loaded = bag ? persist->Load(bag, nullptr) : persist->InitNew();
    KV_FUZZ_CHECK(SUCCEEDED(persist->Save(out.Get(), true, false)));
  }
  g.loop.RunPending();
  kv::gui::FlushDeferredDeletes();
  return out;
}

void ReportFirstDifference(const std::vector<std::pair<std::string, Variant>>& a,
                           const std::vector<std::pair<std::string, Variant>>& b) {
  if (a == b) return;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string ka = i < a.size() ? a[i].first : "-", kb = i < b.size() ? b[i].first : "-";
    Variant va = i < a.size() ? a[i].second : Variant(), vb = i < b.size() ? b[i].second : Variant();
    if (ka != kb || !(va == vb)) {
      (void)va.ChangeType(VT_BSTR);
      (void)vb.ChangeType(VT_BSTR);
      std::fprintf(stderr, "first difference: %s=%s / %s=%s\n", ka.c_str(),
                   va.Type() == VT_BSTR ? va.Bstr().c_str() : "?", kb.c_str(),
                   vb.Type() == VT_BSTR ? vb.Bstr().c_str() : "?");
      return;
    }
  }
}

// The bag restored into a new control (which may stop part way), what that saves restored into
// another: both must save the same.
void CheckRoundTrip(const char* progId, IPropertyBag* bag) {
  HRESULT hr = S_OK;
  const auto first = RoundTripControl(progId, bag, &hr);
  const auto second = RoundTripControl(progId, first.Get(), &hr);
  KV_FUZZ_CHECK(SUCCEEDED(hr));
  const auto a = kv::gui::BagContents(first.Get()), b = kv::gui::BagContents(second.Get());
  ReportFirstDifference(a, b);
  KV_FUZZ_CHECK(a == b);
}

}  // namespace
