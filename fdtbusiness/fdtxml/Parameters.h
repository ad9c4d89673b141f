#pragma once
// clsParameters: the parameter document of IDtmParameter, written from the offline data set
// (GetParameters) and applied to it (SetParameters). The whole document is checked before anything
// is written, so a refused document changes nothing.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

struct IDDContext;
struct ICDDMenu;
struct ICDDVariable;

namespace kv::fdtbusiness {

// What the parameter document asks of the business object that owns it. Failures are raised
// (AutomationError) and end the document.
class IParametersOwner {
public:
  // __BRV__STORAGESTATE: transient 0, persistent 1.
  virtual int32_t StorageState() = 0;
  // __BRV__DATASETSTATE: default 0, valid-modified 1, invalid-modified 2, all-data-loaded 3, zombie 4.
  virtual int32_t DataSetState() = 0;

protected:
  ~IParametersOwner() = default;
};

class clsParameters {
public:
  clsParameters();
  ~clsParameters();
  clsParameters(const clsParameters&) = delete;
  clsParameters& operator=(const clsParameters&) = delete;

  // The export menu (__BRV__ExportedVariables), or null when the device has none.
  void DDMenu(ICDDMenu* menu);
  void FDTBusinessObject(IParametersOwner* owner) { owner_ = owner; }
  // The object-model context; the tag and bus-address variable names come from its information.
  void DDComponents(IDDContext* context);
  void SetSchemaPath(std::string path) { schemaPath_ = std::move(path); }
  const std::string& BusMasterConfigurationPart() const { return busMasterConfigurationPart_; }
  void SetBusMasterConfigurationPart(std::string part) { busMasterConfigurationPart_ = std::move(part); }

  // The parameter document: storage and data-set state, the device-type entry of the template
  // "DtmDeviceType.XML" (its bus categories and "$(SUPPORTED_LANGUAGES)" left for the business
  // object), the tag, the channel references, the bus information and, when the DTM setting
  // GetExportedVariables is 1, the export menu's variables. Writes nothing into the model.
  // Failures of the model are raised (AutomationError).
  std::string GetParameters(const std::string& parameterPath);
  // Always null.
  ICDDVariable* x() const { return nullptr; }

  // Applies the document: the values of its fdt:DtmVariable elements (variables that are not
  // writable are passed over, a password's mask leaves it unchanged), the bus address and the
  // tag (fitted to the tag variable), and takes over its bus master configuration part. False,
  // with nothing changed, for a document that does not parse, lacks its bus information, device
  // or tag, or names a variable the device does not know.
  bool SetParameters(const std::string& parameterPath, const std::string& document);

private:
  ComPtr<IDDContext> context_;
  ComPtr<ICDDMenu> menu_;
  IParametersOwner* owner_ = nullptr;
  std::string schemaPath_;
  std::string busMasterConfigurationPart_;
  std::string tagName_;
  std::string busAddressName_;
};

}  // namespace kv::fdtbusiness
