// The frame's documents that the business object reads itself: the user information of Config
// and the function call of GetActiveXProgId and InvokeFunctionRequest. Accepted user information,
// written back as a document and read by a fresh object, gives the same fields; a function
// identifier that names a control, written back, names the same control. Only documents that
// parse are given to Config (a document that does not parse is reported to the user).
#include <string>

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/shared/Xml.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/loop/MessageLoop.h"
#include "platform/xml/XmlDocument.h"

using kv::fdtbusiness::clsFDT12BusinessObject;

namespace {

void UseLoop() {
  static kv::VirtualLoop loop;
  static kv::ScopedCurrentLoop scoped{loop};
}

kv::ComPtr<clsFDT12BusinessObject> InState(int32_t state) {
  auto bo = kv::MakeCom<clsFDT12BusinessObject>();
  (void)bo->put_FDTDTMState(state);
  return bo;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + kv::xml::Escape(value) + "\"";
}

const char* Level(int32_t role) {
  static const char* const kLevels[] = {"observer", "operator", "maintenance", "planningEngineer"};
  return role >= 0 && role <= 3 ? kLevels[role] : "observer";
}

std::string Document(const clsFDT12BusinessObject::UserInformation& u) {
  return "<FDT><FDTUserInformation" + Attribute("userLevel", Level(u.role)) + Attribute("projectName", u.projectName) +
         Attribute("userName", u.userName) + Attribute("administrator", u.administrator ? "True" : "False") +
         Attribute("oemService", u.oemService ? "True" : "False") + Attribute("loginLocation", u.loginLocation) +
         Attribute("sessionDescription", u.sessionDescription) + "/></FDT>";
}

std::string FunctionCall(const std::string& id) {
  return "<FDT><FDTFunctionCall" + Attribute("func:functionId", id) + "/></FDT>";
}

void UserInformation(const std::string& text) {
  kv::fdtbusiness::clsXml probe;
  if (!probe.TryLoad(text)) return;
  auto bo = InState(kv::fdtbusiness::fdtRunning);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = bo->Config(text, &accepted);
  KV_FUZZ_CHECK(SUCCEEDED(hr) || accepted == VARIANT_FALSE);
  if (accepted == VARIANT_FALSE) {
    KV_FUZZ_CHECK(bo->FDTDTMState() == kv::fdtbusiness::fdtRunning);
    KV_FUZZ_CHECK(!bo->UserInformationPending());
    return;
  }
  const auto& first = bo->UserInfo();
  auto again = InState(kv::fdtbusiness::fdtRunning);
  VARIANT_BOOL reread = VARIANT_FALSE;
  KV_FUZZ_CHECK(again->Config(Document(first), &reread) == S_OK && reread != VARIANT_FALSE);
  const auto& second = again->UserInfo();
  KV_FUZZ_CHECK(second.role == first.role && second.projectName == first.projectName &&
                second.userName == first.userName && second.administrator == first.administrator &&
                second.oemService == first.oemService && second.loginLocation == first.loginLocation &&
                second.sessionDescription == first.sessionDescription);
}

void FunctionCallDocument(const std::string& text) {
  auto bo = InState(kv::fdtbusiness::fdtConfigured);
  std::string progId;
  const HRESULT hr = bo->GetActiveXProgId(text, &progId);
  KV_FUZZ_CHECK(hr == S_OK || hr == DISP_E_TYPEMISMATCH);
  if (!progId.empty()) {
    // The identifier as a number names the same control.
    kv::fdtbusiness::clsXml xml;
    KV_FUZZ_CHECK(xml.TryLoad(text));
    Variant id(*xml.GetFirstElement("FDT/FDTFunctionCall")->FindAttribute("func:functionId"));
    KV_FUZZ_CHECK(SUCCEEDED(id.ChangeType(VT_I4)));
    std::string again;
    KV_FUZZ_CHECK(bo->GetActiveXProgId(FunctionCall(std::to_string(id.I4())), &again) == S_OK && again == progId);
  }
  // Without a model nothing is queued.
  VARIANT_BOOL invoked = VARIANT_TRUE;
  KV_FUZZ_CHECK(bo->InvokeFunctionRequest("F", text, &invoked) == S_OK && invoked == VARIANT_FALSE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseLoop();
  const std::string text(reinterpret_cast<const char*>(data), size);
  UserInformation(text);
  FunctionCallDocument(text);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  clsFDT12BusinessObject::UserInformation user;
  user.role = 2;
  user.projectName = "Plant <A> & \"B\"";
  user.userName = "Ann";
  user.administrator = true;
  user.loginLocation = "Hall 3";
  return {KvFuzzBytes(Document(user)), KvFuzzBytes(FunctionCall("10000")), KvFuzzBytes(FunctionCall(" 10010 ")),
          KvFuzzBytes(FunctionCall("3")), KvFuzzBytes("<FDT><FDTUserInformation userLevel=\"Operator\"/></FDT>")};
}
