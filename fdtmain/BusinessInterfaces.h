#pragma once
// The interfaces of a business object that the main object keeps: IDtm first (the business object
// exists exactly while it is held), then the further FDT interfaces and IInternalFDT12Util, each
// asked from it once; a refused interface leaves its place empty.

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fdtmain/FdtMainInterfaces.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtmain {

template <class... I>
class InterfaceSet {
public:
  static constexpr std::size_t kCount = sizeof...(I);
  using First = std::tuple_element_t<0, std::tuple<I...>>;

  InterfaceSet() = default;
  InterfaceSet(const InterfaceSet&) = delete;
  InterfaceSet& operator=(const InterfaceSet&) = delete;
  ~InterfaceSet() { Release(); }

  // Releases what is held, keeps `first` (one added reference) and asks it for the first `count`
  // places of the set. An exception from the object leaves the place empty.
  void Cache(First* first, std::size_t count = kCount) {
    Release();
    if (!first) return;
    first->AddRef();
    slots_[0] = first;
    CacheEach(first, count, std::make_index_sequence<kCount>());
  }

  // Empties the places in order, first place first; an exception from a release is ignored.
  void Release() noexcept {
    for (IUnknown*& slot : slots_) {
      IUnknown* p = std::exchange(slot, nullptr);
      if (!p) continue;
      try {
        p->Release();
      } catch (...) {
        kv::IgnoreFailure();
      }
    }
  }

  bool Held() const { return slots_[0] != nullptr; }

  template <class T>
  T* Get() const {
    static_assert(SlotOf<T>() < kCount, "not an interface of the set");
    return static_cast<T*>(slots_[SlotOf<T>()]);
  }

  template <class T>
  static constexpr std::size_t SlotOf() {
    constexpr bool match[] = {std::is_same_v<T, I>...};
    for (std::size_t i = 0; i < kCount; ++i)
      if (match[i]) return i;
    return kCount;
  }

private:
  template <std::size_t... N>
  void CacheEach(First* first, std::size_t count, std::index_sequence<N...>) {
    (CacheOne<N>(first, count), ...);
  }
  template <std::size_t N>
  void CacheOne(First* first, std::size_t count) {
    using T = std::tuple_element_t<N, std::tuple<I...>>;
    if (N == 0 || N >= count) return;
    void* p = nullptr;
    try {
      if (FAILED(first->QueryInterface(T::kIid, &p))) p = nullptr;
    } catch (...) {
      kv::IgnoreFailure();
      p = nullptr;
    }
    slots_[N] = static_cast<T*>(p);
  }

  std::array<IUnknown*, kCount> slots_{};
};

// The business object's thirteen places; a family's temporary object uses the first twelve.
using BusinessInterfaces = InterfaceSet<IDtm, IDtmActiveXInformation, IDtmChannel, IDtmDiagnosis, IDtmDocumentation,
                                        IDtmImportExport, IDtmInformation, IDtmOnlineDiagnosis, IDtmOnlineParameter,
                                        IDtmParameter, IInternalFDT12Util, IFdtEvents, IFdtCommunicationEvents>;
inline constexpr std::size_t kFamilyInterfaceCount = 12;

}  // namespace kv::fdtmain
