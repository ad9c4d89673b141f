/*
 * Holds the parts of the keyed sets that don't depend on the element type: the text hash, the list
 * of table sizes and the functions that throw the sets' errors. A text-keyed table takes its size
 * from NextBucketCount and picks a bucket as hash modulo that size.
 */
#include "ddmodel/foundation/CDDCommonSet.h"

#include "ddmodel/foundation/Exceptions.h"

#include <iterator>

uint32_t make_hash_id::hash(const char* text) {
  uint32_t h = 0;
  // "ab" gives 5 * 97 + 98 = 583, which is bucket 4 of 193.
  for (; *text; ++text) h = 5u * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
  return h;
}

namespace kvlists {

namespace {
constexpr uint32_t kBucketCounts[] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u,
};
}  // namespace

// A request above the last size gets that last size.
uint32_t NextBucketCount(uint64_t atLeast) {
  for (uint32_t n : kBucketCounts)
    if (n >= atLeast) return n;
  return kBucketCounts[std::size(kBucketCounts) - 1];
}

void ThrowDuplicateKey() {
  throw ECommonException(DD_E_INVALIDARG, CStrPP("DDCommonSet.Add"), CStrPP("Set Required unique key value!"));
}

void ThrowSetSignatureError() {
  throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, CStrPP("Deserialize"),
                            CStrPP("CDDCommonSet::Read(istream& stream)"));
}

void ThrowKeyGivenByCaller() {
  throw ECommonException(DD_E_ACCESSDENIED, CStrPP("ExtractKey"), CStrPP("Use function Add(key, value)."));
}

}  // namespace kvlists
