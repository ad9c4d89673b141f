#pragma once
// The package's information object: the device's identity, its standard menus and attribute names,
// its paths and version texts. Every object answers the same constants.

#include "ddmodel/engine/IPackageInformation.h"

namespace devicepackage {

class PackageInformation : public IPackageInformation {
public:
  int32_t EDDType() const override { return 1; }
  int32_t ManufacturerID() const override { return 38; }
  int32_t ManufacturerIconID() const override { return 101; }
  int32_t ManufacturerLogoID() const override { return 103; }
  CStrPP ManufacturerName() const override;
  int32_t DeviceID() const override { return 18530; }
  int32_t DeviceIconID() const override { return 102; }
  int32_t DeviceIconImage() const override { return 104; }
  CStrPP DeviceName() const override;
  CStrPP DeviceDescription() const override;
  int32_t DeviceVersion() const override { return 11; }
  CStrPP ExternalHelpFile() const override { return CStrPP(); }
  CStrPP StandardMenuEntry(int32_t menuId) const override;
  CStrPP AdditionalMenuEntryList() const override;
  CStrPP AdditionalMenuEntry(const CStrPP& name) const override;
  CStrPP StandardAttributeName(int32_t nameId) const override;
  CStrPP DataPath() const override;
  CStrPP ServerName() const override;
  CStrPP CompilerVersion() const override;
  CStrPP ProductVersion() const override;
  CStrPP DDLVersion() const override;
  CStrPP TechnicalDescription() const override;
  CStrPP CompilationTime() const override;
};

// A new information object (what the export GetInformation hands out).
IPackageInformation* CreatePackageInformation();

}  // namespace devicepackage
