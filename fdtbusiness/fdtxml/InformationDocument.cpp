/*
 * Builds the device information document by filling one XML template per registered device package
 * and joining the results into an outer template. GetInformation walks the registry subkeys, finds
 * the package file of each, and takes its entry from the cache or has Entry read it from a freshly
 * opened context. A package date runs through the loop: a package whose file has no date inherits
 * the one before it, so the order of the subkeys shapes the text. That is why the cache is keyed
 * by path and incoming date, and stores the outgoing date too.
 */
#include "fdtbusiness/fdtxml/InformationDocument.h"

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/Diagnosis.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kFamilyKey = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

// A registry value as text (empty when missing or not convertible).
std::string ValueText(const std::string& keyPath, const char* name) {
  Variant value = RegUtil::GetKeyValue(keyPath, name);
  if (value.Type() == VT_BSTR) return value.Bstr();
  // Values of another type, such as a number, go through a conversion; the type is checked again
  // before Bstr() is used, so a failed conversion reads like a missing value.
  Variant text;
  return SUCCEEDED(VariantChangeType(text, value, VT_BSTR)) && text.Type() == VT_BSTR ? text.Bstr() : std::string();
}

// The package file of a family subkey: its DLLPATH, else its DLL.
std::string PackagePath(const std::string& subKey) {
  const std::string keyPath = std::string(RegUtil::kDtmKey) + "\\" + subKey;
  std::string path = ValueText(keyPath, "DLLPATH");
  if (path.empty()) path = ValueText(keyPath, "DLL");
  return path;
}

bool BlankText(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Disconnects a package's context when its entry is done, also when it failed.
struct DisconnectOnExit {
  IDDContext* context;
  // The result is passed to IgnoreFailed because raising from a destructor while an exception from
  // Entry unwinds would end the process.
  ~DisconnectOnExit() { kv::IgnoreFailed(context->Disconnect(), "Disconnect"); }
};

}  // namespace

std::optional<InformationEntryCache::Entry> InformationEntryCache::Find(const std::string& packagePath,
                                                                        const std::string& packageDate) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find({packagePath, packageDate});
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void InformationEntryCache::Keep(const std::string& packagePath, const std::string& packageDate, Entry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Two threads that both missed the same key may both build it; the later one simply replaces the
  // earlier.
  entries_[{packagePath, packageDate}] = std::move(entry);
}

InformationEntryCache& InformationEntryCache::Process() {
  static InformationEntryCache cache;
  return cache;
}

// The cache is held as a plain pointer and not owned, so it must outlive this object; null turns
// caching off.
DtmInformationDocument::DtmInformationDocument(PackageOpener openPackage, LanguagesElement supportedLanguages,
                                               InformationEntryCache* cache)
    : openPackage_(std::move(openPackage)), supportedLanguages_(std::move(supportedLanguages)), cache_(cache) {}

std::string DtmInformationDocument::Entry(IDDContext* context, const std::string& packagePath,
                                          std::string& packageDate) const {
  ComPtr<IDDInformation> information;
  Check(context->get_Information(information.ReleaseAndGetAddressOf()));
  if (!information) RaiseError(E_FAIL);
  int32_t manufacturerId = 0;
  int32_t deviceId = 0;
  std::string manufacturer, name, description, version, ddlVersion, dataPath;
  Check(information->get_ManufacturerID(&manufacturerId));
  Check(information->get_DeviceID(&deviceId));
  Check(information->get_DeviceName(&name));
  Check(information->get_DeviceDescription(&description));
  Check(information->get_DDLVersion(&ddlVersion));
  Check(information->get_ManufacturerName(&manufacturer));
  Check(information->get_ProductVersion(&version));
  Check(information->get_DataPath(&dataPath));

  const std::string deviceInfo = name + ":" + description + "\r\nDD-Vers.:" + ddlVersion;
  // Without a file date the incoming date stays, and both this entry and the next package use it.
  // If A is dated D1 and B has no date, B's entry also gets D1.
  if (const std::optional<std::string> date = FileDate(packagePath)) packageDate = *date;
  const std::optional<std::string> icon = DataFolderIcon(dataPath);

  // From here on a package with a GSD file gives its entry whatever fails.
  const bool withGsd = !dataPath.empty() && !BlankText(FileUtil::FindFileName(dataPath + "/*.gsd"));
  std::string typeText = DeviceTypeFileText(dataPath);
  if (BlankText(typeText)) typeText = deviceInfo;
  std::string categories, languages;
  // Both reads share one try: if the categories fail, languages stays empty too, while a failure
  // in the languages keeps the categories already read. Without a GSD file the exception goes on
  // to the caller and ends the whole document.
  try {
    categories = ReadSupportedBusCategories(information.Get());
    languages = supportedLanguages_ ? supportedLanguages_(information.Get()) : std::string();
  } catch (const std::exception&) {
    if (!withGsd) throw;
  }

  // Free text is escaped before it goes into the template; the icon, categories and languages go
  // in as elements and must not be escaped again.
  const std::string escapedName = xmlTools::EscapeXmlText(name);
  const std::string manufacturerText = std::to_string(manufacturerId);
  const std::string deviceText = std::to_string(deviceId);
  const std::string deviceInfoText = xmlTools::EscapeXmlText(deviceInfo);
  const std::string classification = description.empty() ? "dtmSpecific" : GetDeviceClassification(description);
  const std::string vendor = xmlTools::EscapeXmlText(manufacturer);
  const std::string versionText = xmlTools::EscapeXmlText(version);
  const std::string iconElement = icon ? DeviceIconElement(*icon) : std::string();
  const std::string typeInformation = "deviceTypeInformation = \"" + xmlTools::EscapeXmlText(typeText) + "\"";
  const auto fill = [&](const std::string& part) {
    return STRING_UTIL::FillTemplate(part, {{"$(ManufacturerId)", manufacturerText},
                                            {"$(DeviceId)", deviceText},
                                            {"$(DeviceInfo)", deviceInfoText},
                                            {"$(Classification)", classification},
                                            {"$(DtmName)", escapedName},
                                            {"$(VendorName)", vendor},
                                            {"$(DtmVersion)", versionText},
                                            {"$(BusCategoryId)", kProfibusCategoryId},
                                            {"$(BusCategoryName)", kProfibusCategoryName},
                                            {"$(DtmDate)", packageDate},
                                            {"$(SubDeviceType)", escapedName},
                                            {"$(DeviceIconElement)", iconElement},
                                            {"$(DeviceTypeInformation)", typeInformation},
                                            {"$(SUPPORTED_LANGUAGES)", languages}});
  };
  // The package's own bus categories replace the template's block; the file's text is taken as it is.
  const BusCategoriesSplit split = SplitBusCategories(deviceTypeTemplate_);
  // The categories skip fill, so a placeholder inside them would stay as it is; the template's own
  // block is filled like the rest.
  return fill(split.before) + (categories.empty() ? fill(split.block) : categories) + fill(split.after);
}

std::string DtmInformationDocument::GetInformation(int32_t fdtState, IUnknown* frameContainer,
                                                   const std::string& systemTag) {
  if (fdtState == 0 || fdtState == 9 || fdtState == 11) return {};
  if (informationTemplate_.empty()) {
    informationTemplate_ = FDT12Utils::ReadTextFile("DtmInformation.XML");
    deviceTypeTemplate_ = FDT12Utils::ReadTextFile("DtmDeviceType.XML");
  }
  const LibraryIdentity library = BusinessLibrary();

  std::vector<std::string> subKeys;
  // An unreadable family key ends here without a message to the frame, unlike a readable one whose
  // packages give no entry.
  if (CurrentRegistry().SubKeys(RegRoot::LocalMachine, kFamilyKey, subKeys) != ERROR_SUCCESS) return {};

  std::string entries;
  bool added = false;
  std::string packageDate = kZeroDate;
  for (const std::string& subKey : subKeys) {
    const std::string packagePath = PackagePath(subKey);
    if (packagePath.empty()) continue;
    if (cache_) {
      if (std::optional<InformationEntryCache::Entry> kept = cache_->Find(packagePath, packageDate)) {
        entries += kept->text;
        // The stored date is restored so that the next package sees the same date, and thus the
        // same cache key, as if this entry had just been built.
        packageDate = kept->packageDate;
        added = true;
        continue;
      }
    }
    const ComPtr<IDDContext> context = openPackage_ ? openPackage_(packagePath) : nullptr;
    if (!context) continue;
    // Declared after context, so it is destroyed first and disconnects while the reference is
    // still held.
    DisconnectOnExit disconnect{context.Get()};
    // Entry may change packageDate, but the key must be the date it came in with, since that is
    // what Find is given next time. Nothing is kept when Entry raises.
    const std::string dateBefore = packageDate;
    std::string entry = Entry(context.Get(), packagePath, packageDate);
    if (cache_) cache_->Keep(packagePath, dateBefore, {entry, packageDate});
    entries += entry;
    added = true;
  }

  if (!added) {
    if (const ComPtr<IDtmEvents> events = QueryAs<IDtmEvents>(frameContainer))
      kv::IgnoreFailed(events->OnErrorMessage(systemTag, kNoDeviceSupport), "OnErrorMessage");
    return {};
  }
  // When the library has no date of its own, the software date is the one the last package handed
  // on.
  return STRING_UTIL::FillTemplate(informationTemplate_,
                                   {{"$(ComponentName)", xmlTools::EscapeXmlText(library.name)},
                                    {"$(SoftwareVendor)", xmlTools::EscapeXmlText(library.company)},
                                    {"$(SoftwareVersion)", xmlTools::EscapeXmlText(library.version)},
                                    {"$(SoftwareDate)", xmlTools::EscapeXmlText(library.date.value_or(packageDate))},
                                    {"$(DtmDeviceTypes)", entries}});
}

}  // namespace kv::fdtbusiness
