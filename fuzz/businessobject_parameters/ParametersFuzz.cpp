// The parameter document import (SetParameters, also a download's document) into the offline data
// set of the real device package's model. A document it refuses changes nothing of the DTM's
// persistent data; one it takes, written out again by GetParameters, is taken again and written
// out the same. Only documents that parse are given (a document that does not parse is reported
// to the user, with a report file).

#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/testsupport/BusinessObjectTestAccess.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/common/RealDtmSetting.h"

namespace {

using kv::fdtbusiness::clsFDT12BusinessObject;
using kv::fdtbusiness::TestAccess;

// A configured business object (planning engineer) on the device package, its frame container,
// and its persistent data as configured.
struct Setting : kv::fuzzing::RealDtmSetting {
  kv::ComPtr<kv::fdtmain::testing::FakeFrameContainer> frame = kv::MakeCom<kv::fdtmain::testing::FakeFrameContainer>();
  kv::ComPtr<clsFDT12BusinessObject> bo = kv::MakeCom<clsFDT12BusinessObject>();
  std::vector<uint8_t> configured;
  Setting() {
    TestAccess(bo).SetDeviceName(kv::fuzzing::kRealDevice);
    KV_FUZZ_CHECK(bo->ComponentModel());
    TestAccess(bo).SetSystemTag("TAG");
    TestAccess(bo).SetContainerMember(frame.Get());
    Configure();
    configured = Persistent();
  }
  void Configure() {
    KV_FUZZ_CHECK(bo->put_FDTDTMState(5) == S_OK);
    TestAccess(bo).SetUserRoleMember(3);
  }
  std::vector<uint8_t> Persistent() {
    Variant data;
    KV_FUZZ_CHECK(bo->GetPersistentData(&data) == S_OK && data.Type() == (VT_ARRAY | VT_UI1));
    const auto bytes = data.Array().Bytes();
    return {bytes.begin(), bytes.end()};
  }
  bool Set(const std::string& document) {
    VARIANT_BOOL taken = VARIANT_FALSE;
    KV_FUZZ_CHECK(bo->SetParameters("", document, &taken) == S_OK);
    frame->events.clear();
    return taken != VARIANT_FALSE;
  }
  std::string Get() {
    std::string document;
    KV_FUZZ_CHECK(bo->GetParameters("", &document) == S_OK);
    KV_FUZZ_CHECK(!document.empty());
    return document;
  }
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!kv::fdtbusiness::clsXml().TryLoad(text)) return 0;
  Setting& s = TheSetting();
  const std::vector<uint8_t> before = s.Persistent();
  if (!s.Set(text)) {
    KV_FUZZ_CHECK(s.Persistent() == before);
    return 0;
  }
  const std::string written = s.Get();
  KV_FUZZ_CHECK(s.Set(written));
  KV_FUZZ_CHECK(s.Get() == written);
  // The next input starts from the configured data set again, restored as into a new DTM.
  KV_FUZZ_CHECK(s.bo->put_FDTDTMState(1) == S_OK);
  KV_FUZZ_CHECK(s.bo->SetPersistentData(Variant(SafeArray::FromBytes(s.configured))) == S_OK);
  s.Configure();
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const std::string document = TheSetting().Get();
  std::vector<std::vector<uint8_t>> seeds = {KvFuzzBytes(document)};
  // A value changed, and a name the device does not know.
  const std::string number = "number=\"";
  if (const std::size_t at = document.find(number); at != std::string::npos)
    seeds.push_back(KvFuzzBytes(document.substr(0, at + number.size()) + "7.25" +
                                document.substr(document.find('"', at + number.size()))));
  const std::string name = "<fdt:DtmVariable name=\"";
  if (const std::size_t at = document.find(name); at != std::string::npos)
    seeds.push_back(KvFuzzBytes(document.substr(0, at + name.size()) + "unknown_" + document.substr(at + name.size())));
  return seeds;
}
