#pragma once
// The device package's information object, made by the package's exported GetInformation. The
// engine hub owns it and deletes it through the virtual destructor before the package is unloaded.
// The declaration order of the accessors is a binary contract with every device package.

#include <cstdint>

#include "ddmodel/engine/PackageOwedItem.h"
#include "ddmodel/foundation/CStrPP.h"

// Identifiers of StandardAttributeName.
constexpr int32_t DD_STANDARD_ATTRIBUTE_COMMUNICATION_MENU = 0;
constexpr int32_t DD_STANDARD_ATTRIBUTE_BUS_ADDRESS = 1;
constexpr int32_t DD_STANDARD_ATTRIBUTE_TAG = 2;

class IPackageInformation {
public:
  virtual ~IPackageInformation() = default;
  virtual int32_t EDDType() const = 0;
  virtual int32_t ManufacturerID() const = 0;
  virtual int32_t ManufacturerIconID() const = 0;
  virtual int32_t ManufacturerLogoID() const = 0;
  virtual CStrPP ManufacturerName() const = 0;
  virtual int32_t DeviceID() const = 0;
  virtual int32_t DeviceIconID() const = 0;
  virtual int32_t DeviceIconImage() const = 0;
  virtual CStrPP DeviceName() const = 0;
  virtual CStrPP DeviceDescription() const = 0;
  virtual int32_t DeviceVersion() const = 0;
  virtual CStrPP ExternalHelpFile() const = 0;
  virtual CStrPP StandardMenuEntry(int32_t menuId) const = 0;
  virtual CStrPP AdditionalMenuEntryList() const = 0;
  virtual CStrPP AdditionalMenuEntry(const CStrPP& name) const = 0;
  virtual CStrPP StandardAttributeName(int32_t nameId) const = 0;
  virtual CStrPP DataPath() const = 0;
  virtual CStrPP ServerName() const = 0;
  virtual CStrPP CompilerVersion() const = 0;
  virtual CStrPP ProductVersion() const = 0;
  virtual CStrPP DDLVersion() const = 0;
  virtual CStrPP TechnicalDescription() const = 0;
  virtual CStrPP CompilationTime() const = 0;
};

class IBRVAttributeCalculation;

// Signatures of the device package's exports that the engine binds by name (C linkage).
using GetInformationFunc = IPackageInformation* (*)();
using GetAttributeCalculationFunc = IBRVAttributeCalculation* (*)();
// Hands out the package's data-category table (owned by the package) and its entry count.
using GetAttributeCalcDataCategoryFunc = void (*)(uint16_t** table, int32_t* count);

// Optional export "GetOwedItems": the package's owed items (PackageOwedItem.h; the table is owned by the
// package) and their count. A package without it owes the device nothing.
using GetOwedItemsFunc = void (*)(const PackageOwedItem** items, int32_t* count);
// Optional export "GetPutBackMethod", beside GetOwedItems: the item ID of the method that writes
// back everything owed (0: none).
using GetPutBackMethodFunc = int32_t (*)();
