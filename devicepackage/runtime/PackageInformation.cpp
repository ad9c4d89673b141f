/*
 * Answers questions about the device and its package with fixed texts, looked up by number in a
 * switch, by name in a pair of parallel lists, or given as constants. The module and data paths
 * come from the package module, which works them out once and keeps them. The object holds no
 * state of its own, so the methods can be called in any order.
 */
#include "devicepackage/runtime/PackageInformation.h"

#include "devicepackage/runtime/PackageModule.h"

namespace devicepackage {
namespace {

// Two parallel lists ended by an empty name; this package has no additional menus.
const char* const kAdditionalMenuNames[] = {""};
// A name and its value share one index, so both lists must grow together. The empty name must stay
// last, because the loops below have no other end.
const char* const kAdditionalMenuValues[] = {""};

}  // namespace

IPackageInformation* CreatePackageInformation() { return new PackageInformation(); }

CStrPP PackageInformation::ManufacturerName() const { return CStrPP("TALVERINE"); }
CStrPP PackageInformation::DeviceName() const { return CStrPP(kDeviceName); }
CStrPP PackageInformation::DeviceDescription() const { return CStrPP(kDeviceDescription); }

CStrPP PackageInformation::StandardMenuEntry(int32_t menuId) const {
  switch (menuId) {
    case 0: return CStrPP("download_variables");  // the Upload list is read from the device
    case 1: return CStrPP("upload_variables");    // the Download list is written to it
    case 2: return CStrPP("DTM_ONLINE_MENU");
    case 4: return CStrPP("DTM_OFFLINE_MENU");
    case 6: return CStrPP("DTM_Observe");
    case 8: return CStrPP("DTM_Simulation_menu");
    case 9: return CStrPP("DTM_Diagnosis");
    // Two menu numbers lead to the same trend menu, so a change here affects both.
    case 14:
    case 10007: return CStrPP("DTM_Observe_Trend");
    default: return CStrPP();
  }
}

CStrPP PackageInformation::AdditionalMenuEntryList() const {
  CStrPP result;
  for (size_t i = 0; kAdditionalMenuNames[i][0] != '\0'; ++i) {
    // A name without a value is left out of the list, although AdditionalMenuEntry would still
    // find it and return its empty value.
    if (kAdditionalMenuValues[i][0] == '\0') continue;
    if (result.Len() > 0) result << ",";
    result << kAdditionalMenuNames[i];
  }
  return result;
}

CStrPP PackageInformation::AdditionalMenuEntry(const CStrPP& name) const {
  for (size_t i = 0; kAdditionalMenuNames[i][0] != '\0'; ++i) {
    if (CStrPP::strCompare(kAdditionalMenuNames[i], name) == 0) return CStrPP(kAdditionalMenuValues[i]);
  }
  return CStrPP();
}

CStrPP PackageInformation::StandardAttributeName(int32_t nameId) const {
  switch (nameId) {
    case DD_STANDARD_ATTRIBUTE_COMMUNICATION_MENU: return CStrPP("__BRV__CommunicationMenu");
    case DD_STANDARD_ATTRIBUTE_BUS_ADDRESS: return CStrPP("__BRV__BusAddress");
    case DD_STANDARD_ATTRIBUTE_TAG: return CStrPP("phys_tag_desc");
    default: return CStrPP();
  }
}

// The namespace must be written out: inside this class a bare DataPath() would find this very
// method, which would then call itself without end.
CStrPP PackageInformation::DataPath() const { return CStrPP(devicepackage::DataPath()); }
CStrPP PackageInformation::ServerName() const { return CStrPP(ModulePath()); }
CStrPP PackageInformation::CompilerVersion() const { return CStrPP("Version:"); }
CStrPP PackageInformation::ProductVersion() const { return CStrPP("1.5.129.31"); }
CStrPP PackageInformation::DDLVersion() const { return CStrPP("1.0.1"); }
CStrPP PackageInformation::TechnicalDescription() const { return CStrPP("1:38;18530,1,1"); }
CStrPP PackageInformation::CompilationTime() const { return CStrPP("Fri May 29 11:04:04 2009"); }

}  // namespace devicepackage
