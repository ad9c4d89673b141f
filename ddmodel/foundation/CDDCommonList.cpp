#include "ddmodel/foundation/CDDCommonList.h"

#include "ddmodel/foundation/Exceptions.h"

namespace kvlists {

void ThrowListSignatureError() {
    throw ESerializeException(DD_E_SERIALIZE_SIGNATURE, CStrPP("Deserialize"), CStrPP("CDDCommonList::Read(istream& stream)"));
}

}  // namespace kvlists
