#pragma once
// VariantCollection and ChannelCollection, the keyed collections of KvFdtTools.

#include <optional>
#include <string>
#include <vector>

#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/variant/Variant.h"

namespace kv::fdttools {

// A key as the collections keep it: lower-cased per code point (ASCII and Latin-1 letters).
std::string LowerKey(const std::string& key);

class VariantCollection final : public ComObject<VariantCollection, IVariantCollection> {
public:
  HRESULT get_Item(const Variant& key, Variant* value) override;
  HRESULT putref_Item(const Variant& key, const Variant& value) override;
  HRESULT put_Item(const Variant& key, const Variant& value) override;
  HRESULT get_Count(int32_t* count) override;
  HRESULT get_NewEnum(IUnknown** enumerator) override;
  HRESULT Add(const Variant& value, const Variant& key) override;
  HRESULT Remove(const Variant& key) override;
  HRESULT RemoveAll() override;
  HRESULT Exists(const Variant& key, VARIANT_BOOL* exists) override;

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  struct Pair {
    std::optional<std::string> key;  // lower-cased; none for a pair added without key
    Variant value;
  };
  // The position of the pair a key finds.
  std::optional<std::size_t> Find(const Variant& key) const;

  std::vector<Pair> pairs_;
};

class ChannelCollection final : public ComObject<ChannelCollection, IChannelCollection, ChannelCollectionFdtView> {
public:
  ChannelCollection();

  // IChannelCollection; Item, Count and NewEnum also serve the frame's view.
  HRESULT get_Item(const Variant& key, IFdtChannel** channel) override;
  HRESULT putref_Item(const Variant& key, IUnknown* channel) override;
  HRESULT get_Count(int32_t* count) override;
  HRESULT get_NewEnum(IUnknown** enumerator) override;
  HRESULT Add(IUnknown* channel, const Variant& key) override;
  HRESULT Remove(const Variant& key) override;
  HRESULT RemoveAll() override;
  HRESULT Exists(const Variant& key, VARIANT_BOOL* exists) override;

protected:
  // Empties the inner collection, releasing every channel, before it goes.
  ~ChannelCollection() override;
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  ComPtr<IVariantCollection> inner_;
};

}  // namespace kv::fdttools
