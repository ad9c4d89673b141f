/*
 * Hands out copies of values from a fixed list that is shared, read-only, between an enumerator
 * and its clones. Each enumerator carries its own position, which Next and Skip push towards the
 * end and Reset takes back to 0. CreateEnumVariant moves its list into the shared storage, so the
 * values live as long as the last enumerator that uses them.
 */
#include "platform/variant/EnumVariant.h"
#include "platform/trace/IgnoredFailure.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kv {
namespace {

class EnumVariant final : public ComObject<EnumVariant, IEnumVARIANT> {
public:
  EnumVariant(std::shared_ptr<const std::vector<Variant>> items, std::size_t position)
      : m_Items(std::move(items)), m_Position(position) {}

  HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    if (!fetched && count != 1) return E_INVALIDARG;
    if (!items && count != 0) return E_POINTER;
    // m_Position never passes the size, because Next and Skip both stop at the end, so this
    // unsigned subtraction cannot wrap.
    const std::size_t available = m_Items->size() - m_Position;
    const std::size_t n = std::min<std::size_t>(count, available);
    try {
      for (std::size_t i = 0; i < n; ++i) items[i] = (*m_Items)[m_Position + i];
    } catch (...) {
      kv::IgnoreFailure();
      // The position has not moved yet, so after a failed copy the caller can ask for the same
      // values again.
      for (std::size_t i = 0; i < n; ++i) items[i].Clear();
      return E_OUTOFMEMORY;
    }
    m_Position += n;
    if (fetched) *fetched = static_cast<uint32_t>(n);
    return n == count ? S_OK : S_FALSE;
  }

  HRESULT Skip(uint32_t count) override {
    const std::size_t available = m_Items->size() - m_Position;
    if (count > available) {
      m_Position = m_Items->size();
      return S_FALSE;
    }
    m_Position += count;
    return S_OK;
  }

  HRESULT Reset() override {
    m_Position = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumVARIANT** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    auto* clone = new (std::nothrow) EnumVariant(m_Items, m_Position);
    if (!clone) return E_OUTOFMEMORY;
    clone->AddRef();
    *result = clone;
    return S_OK;
  }

private:
  std::shared_ptr<const std::vector<Variant>> m_Items;
  std::size_t m_Position;
};

}  // namespace

ComPtr<IEnumVARIANT> CreateEnumVariant(std::vector<Variant> items) {
  auto snapshot = std::make_shared<const std::vector<Variant>>(std::move(items));
  return ComPtr<IEnumVARIANT>(new EnumVariant(std::move(snapshot), 0));
}

}  // namespace kv
