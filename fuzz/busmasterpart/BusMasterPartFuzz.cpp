// The parser of the bus master configuration part. The first byte chooses the variables (the
// reserved octets as one text and the user parameters as text, or the six DP-V1 octets and the
// user parameters as a 3-byte number), the rest is the part. A refused part writes nothing; an
// accepted one, built again and parsed into fresh variables, gives the same variables (the
// station flags with bit 7 set).
#include <string>

#include "fdtbusiness/businessobject/BusMasterPart.h"
#include "fdtbusiness/businessobject/tests/BusinessPartsFixture.h"
#include "fuzz/common/FuzzSupport.h"

using namespace kv::fdtbusiness;
using businessparts::FakeGsdVariables;

namespace {

FakeGsdVariables Variables(bool dpV1) {
  FakeGsdVariables v = FakeGsdVariables::Complete();
  if (!dpV1) return v;
  v.items.erase("_BRVGSD_OctetReserved");
  for (const char* name : {"_BRVGSD_Max_Diag_Data_Len", "_BRVGSD_Max_Alarm_Len", "_BRVGSD_Max_Channel_Data_Len",
                           "_BRVGSD_Diag_Upd_Delay", "_BRVGSD_Alarm_Mode", "_BRVGSD_Add_SI_Flag"})
    v.Number(name, 0);
  v.Text("_BRVGSD_1_6_OctetReserverd", "000000000000");
  v.Number("_BRVGSD_userPrm", 0, 3);
  return v;
}

bool Parsed(FakeGsdVariables& v, const std::string& part) {
  try {
    BusMasterPart::Parse(v, part);
    return true;
  } catch (const AutomationError& e) {
    KV_FUZZ_CHECK(e.Number() == E_INVALIDARG);
    return false;
  }
}

bool SameVariables(FakeGsdVariables& a, FakeGsdVariables& b) {
  for (const auto& [name, item] : a.items) {
    if (name.rfind("_BRVGSD_ChannelSetup", 0) == 0 || name == "_BRVGSD_MaxModule") continue;
    // The station flags come back with bit 7 set.
    if (name == "_BRVGSD_SIFlag") {
      if ((a.LongValue(name) | 0x80) != b.LongValue(name)) return false;
      continue;
    }
    if (a.TextValue(name) != b.TextValue(name)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool dpV1 = (data[0] & 1) != 0;
  const std::string part(reinterpret_cast<const char*>(data) + 1, size - 1);
  FakeGsdVariables first = Variables(dpV1);
  if (!Parsed(first, part)) {
    KV_FUZZ_CHECK(first.writes.empty());
    return 0;
  }
  std::string built;
  try {
    built = BusMasterPart::Build(first);
  } catch (const AutomationError& e) {
    // Only a part near the largest total length can outgrow it when numbers take their full size.
    KV_FUZZ_CHECK(e.Number() == E_INVALIDARG && part.size() > 2 * 0xFFF0);
    return 0;
  }
  FakeGsdVariables second = Variables(dpV1);
  KV_FUZZ_CHECK(Parsed(second, built));
  KV_FUZZ_CHECK(SameVariables(first, second));
  KV_FUZZ_CHECK(BusMasterPart::Build(second) == built);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const bool dpV1 : {false, true}) {
    FakeGsdVariables v = Variables(dpV1);
    v.Text(dpV1 ? "_BRVGSD_SlaveUserData" : "_BRVGSD_userPrm", "0A0B0C");
    v.Slots({"9F", "00", "42840805", "00"});
    std::string seed(1, dpV1 ? '1' : '0');
    seed += BusMasterPart::Build(v);
    seeds.push_back(KvFuzzBytes(seed));
  }
  return seeds;
}
