// The business object's readers of the device package's data files. SDKConf.xml: the printable
// flag of a function survives writing that configuration back, and the SDK functions read from a
// text, written back as a configuration, read back the same. DtmSupportedLanguages.xml: the
// language identifiers read from a text, written back as such a file, read back the same.

#include <string>

#include "fdtbusiness/businessobject/FunctionList.h"
#include "fdtbusiness/businessobject/Language.h"
#include "fdtbusiness/businessobject/SupportProcedures.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fuzz/common/FuzzSupport.h"

using kv::fdtbusiness::clsDTMFunction;
using kv::fdtbusiness::clsXmlConverter;
using kv::fdtbusiness::SdkConfPrintable;

namespace {

std::string Attribute(const char* name, const std::string& value) {
  return clsXmlConverter::xmlConvertAttribute(name, Variant(value));
}

// A configuration's GUI element for each function, with the fields the reader takes.
std::string SdkConf(const std::vector<clsDTMFunction>& functions) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SDKConf>";
  for (const clsDTMFunction& f : functions) {
    out += "<GUI" + Attribute("id", f.ID) + Attribute("functionID", std::to_string(f.FunctionID)) + ">";
    out += "<Label" + Attribute("value", f.FuncLabel) + "/>";
    out += std::string("<IsPrintable value=\"") + (f.Printable ? "1" : "0") + "\"/>";
    out += std::string("<RequiresOnline value=\"") + (f.RequiresOnline ? "1" : "0") + "\"/>";
    out += std::string("<Modal value=\"") + (f.Modal ? "1" : "0") + "\"/></GUI>";
  }
  return out + "</SDKConf>";
}

bool Same(const std::vector<clsDTMFunction>& a, const std::vector<clsDTMFunction>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].FunctionID != b[i].FunctionID || a[i].ID != b[i].ID || a[i].FuncLabel != b[i].FuncLabel ||
        a[i].Printable != b[i].Printable || a[i].RequiresOnline != b[i].RequiresOnline || a[i].Modal != b[i].Modal)
      return false;
  }
  return true;
}

std::string LanguagesFile(const std::vector<int32_t>& ids) {
  std::string out = "<?xml version=\"1.0\"?><DtmSupportedLanguages>";
  for (const int32_t id : ids) out += "<LanguageId languageId=\"" + std::to_string(id) + "\"/>";
  return out + "</DtmSupportedLanguages>";
}

void CheckPrintable(const uint8_t* data, size_t size, const std::string& text) {
  // The function id is taken from the input's first bytes, so that it can match.
  const int32_t id = 20000 + static_cast<int32_t>(size > 1 ? (data[0] | (data[1] << 8)) % 3001 : 1);
  const auto [found, printable] = SdkConfPrintable(text, id);
  KV_FUZZ_CHECK(found || !printable);
  if (found) {
    const std::string written = "<SDKConf><GUI functionID=\"" + std::to_string(id) + "\">" +
                                (printable ? "<IsPrintable value=\"1\"/>" : "") + "</GUI></SDKConf>";
    const auto back = SdkConfPrintable(written, id);
    KV_FUZZ_CHECK(back.first && back.second == printable);
  }
}

void CheckSdkFunctions(const std::string& text) {
  const std::vector<clsDTMFunction> first = kv::fdtbusiness::ReadSdkFunctions(text);
  // What was read once is in the reader's terms (blanks for line ends in attributes); written
  // again it reads the same.
  const std::vector<clsDTMFunction> second = kv::fdtbusiness::ReadSdkFunctions(SdkConf(first));
  KV_FUZZ_CHECK(second.size() == first.size());
  for (std::size_t i = 0; i < first.size(); ++i) KV_FUZZ_CHECK(second[i].FunctionID == first[i].FunctionID);
  KV_FUZZ_CHECK(Same(kv::fdtbusiness::ReadSdkFunctions(SdkConf(second)), second));
}

void CheckLanguages(const std::string& text) {
  const auto ids = kv::fdtbusiness::Language::ReadDeclaredLanguageIds(text);
  if (!ids) return;
  KV_FUZZ_CHECK(kv::fdtbusiness::Language::ReadDeclaredLanguageIds(LanguagesFile(*ids)) == ids);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckPrintable(data, size, text);
  CheckSdkFunctions(text);
  CheckLanguages(text);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  clsDTMFunction special;
  special.FunctionID = 20000;
  special.ID = "GenericSpecialist";
  special.FuncLabel = "Specialist|de|Spezialist \"&<\"";
  special.RequiresOnline = true;
  clsDTMFunction parameter;
  parameter.FunctionID = 20001;
  parameter.ID = "GenericParameter";
  parameter.FuncLabel = "Parameter";
  parameter.Printable = true;
  parameter.Modal = true;
  return {
      KvFuzzBytes("<SDKConf><GUI functionID=\"20001\"><IsPrintable value=\"1\"/></GUI><GUI functionID=\"20001\"/>"
                  "</SDKConf>"),
      // "<S" selects the function 20301.
      KvFuzzBytes("<SDKConf><GUI functionID=\"20301\"><IsPrintable value=\"-1\"/></GUI><Other/></SDKConf>"),
      KvFuzzBytes(SdkConf({special, parameter})),
      KvFuzzBytes(LanguagesFile({1031, 1033, 1036})),
      KvFuzzBytes("<DtmSupportedLanguages><LanguageId languageId=\" 2057 \"/><LanguageId/><x><LanguageId "
                  "languageId=\"abc\"/></x></DtmSupportedLanguages>"),
  };
}
