// SDKConf.xml: the tables the manager builds from a document (first entry per id and table) are
// written as SDKConf text and read back; the tables must be equal.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "sdkmanager/SDKConf.h"

namespace {

using kv::sdk::SDKConfEntry;

// The manager's two tables in one list: duplicates of an id per table dropped, and the fields the
// tables keep (an SDK module's function id is 0, a GUI function's launch is 2 and it never takes
// part in persistence).
struct Tables final : kv::sdk::SDKConfSink {
  std::vector<SDKConfEntry> entries;
  bool AddModule(const SDKConfEntry& entry) override {
    const bool duplicate = std::any_of(entries.begin(), entries.end(), [&](const SDKConfEntry& e) {
      return e.isGui == entry.isGui && e.id == entry.id;
    });
    if (duplicate) return false;
    SDKConfEntry kept = entry;
    if (kept.isGui) {
      kept.launch = kv::sdk::kLaunchOnDemand;
      kept.importExport = false;
    } else {
      kept.functionId = 0;
    }
    entries.push_back(std::move(kept));
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tables first;
  (void)kv::sdk::SDKConfHandler::ParseText(std::string_view(reinterpret_cast<const char*>(data), size), first);
  const std::string written = kv::sdk::WriteSDKConf(first.entries);
  Tables second;
  (void)kv::sdk::SDKConfHandler::ParseText(written, second);
  KV_FUZZ_CHECK(second.entries == first.entries);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  SDKConfEntry module;
  module.id = "Labels";
  module.progId = kv::sdk::kApartmentProgId;
  module.initialization = "|Mode=1|Text=a||b|";
  module.moduleType = "PrintModule";
  module.launch = kv::sdk::kLaunchStartUp;
  module.printable = module.sdkPrintable = module.importExport = true;
  SDKConfEntry gui;
  gui.isGui = true;
  gui.id = "GenericSpecialist";
  gui.functionId = 20000;
  gui.progId = "ORVGui.VQGenericDtmGui";
  gui.initialization = "|DuvoveName=duvove.xml|DuvoveLocName=dianavloc.xml|";
  SDKConfEntry onDemand;
  onDemand.id = "Other";
  onDemand.launch = kv::sdk::kLaunchDelayed;
  onDemand.apartment = true;
  return {
      KvFuzzBytes(kv::sdk::WriteSDKConf({module, gui, onDemand})),
      KvFuzzBytes("<?xml version=\"1.0\"?><SDKConf><x:G xmlns:x=\"urn:x\"><x:SDKModule id=\"A\" launch=\"startup\">"
                  "<x:GUI id=\"G\" functionID=\"12abc\"><UsesImportExport value=\"1\"/></x:GUI></x:SDKModule></x:G>"
                  "<GUI id=\"G\"><SDKModule id=\"M\"><UsesImportExport value=\"1\"/></SDKModule></GUI></SDKConf>"),
      KvFuzzBytes("<SDKConf><SDKModule id=\"A\"/><SDKModule id=\"B\"/><SDKModule id=C/>"),
  };
}
