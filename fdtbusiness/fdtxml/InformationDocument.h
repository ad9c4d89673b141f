#pragma once
// The DTM information document (IDtmInformation::GetInformation): the library's own version
// information and one device-type entry per device package registered for the DTM family, each
// read from a context of its own. The business object owns one builder, which keeps the two
// templates once read.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/com/ComBase.h"

struct IDDContext;
struct IDDInformation;

namespace kv::fdtbusiness {

// Device-type entries already built, by package file and the package date handed on to the entry:
// an entry comes from a context opened on its package, which costs about as much as a DTM's own
// start, and it does not change while a process holds the package. Shared by the DTMs of a process
// (Process()); safe to use from any thread.
class InformationEntryCache {
public:
  struct Entry {
    std::string text;
    std::string packageDate;  // the date handed on to the next package's entry
  };
  std::optional<Entry> Find(const std::string& packagePath, const std::string& packageDate) const;
  void Keep(const std::string& packagePath, const std::string& packageDate, Entry entry);
  // The cache of this process.
  static InformationEntryCache& Process();

private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Entry> entries_;
};

class DtmInformationDocument {
public:
  // Opens a device package in a context of its own, initialised; null when that fails (the
  // package then gives no entry). The builder disconnects it after the entry.
  using PackageOpener = std::function<ComPtr<IDDContext>(const std::string& packagePath)>;
  // The "fdt:SupportedLanguages" element for a package's information.
  using LanguagesElement = std::function<std::string(IDDInformation* information)>;

  // With a cache, a package whose entry the cache holds is not opened again (the builders sharing a
  // cache give the same languages element for the same package).
  DtmInformationDocument(PackageOpener openPackage, LanguagesElement supportedLanguages,
                         InformationEntryCache* cache = nullptr);

  // The document; empty in the FDT states Up, Destroyed and Zombie, when the DTM key is missing,
  // and when no package gives an entry (then the frame container's IDtmEvents, when it offers
  // them, hears why with the system tag). Failures of a package's information are raised
  // (AutomationError).
  std::string GetInformation(int32_t fdtState, IUnknown* frameContainer, const std::string& systemTag);

  // The message to the frame when no device package gives an entry.
  static constexpr const char* kNoDeviceSupport =
      "There is currently no device support installed for the Kelvarion runtime environment!";

private:
  std::string Entry(IDDContext* context, const std::string& packagePath, std::string& packageDate) const;

  PackageOpener openPackage_;
  LanguagesElement supportedLanguages_;
  InformationEntryCache* cache_;
  std::string informationTemplate_;
  std::string deviceTypeTemplate_;
};

}  // namespace kv::fdtbusiness
