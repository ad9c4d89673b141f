#pragma once
// clsParameters: the parameter document of IDtmParameter applied to the offline data set
// (SetParameters). The whole document is checked before anything is written, so a refused
// document changes nothing.

#include <string>

#include "platform/com/ComBase.h"

struct IDDContext;

namespace kv::fdtbusiness {

class clsParameters {
public:
  // The object-model context; the tag and bus-address variable names come from its information.
  void DDComponents(IDDContext* context);
  void SetSchemaPath(std::string path) { schemaPath_ = std::move(path); }
  const std::string& BusMasterConfigurationPart() const { return busMasterConfigurationPart_; }
  void SetBusMasterConfigurationPart(std::string part) { busMasterConfigurationPart_ = std::move(part); }

  // Applies the document: the values of its fdt:DtmVariable elements (variables that are not
  // writable are passed over, a password's mask leaves it unchanged), the bus address and the
  // tag (fitted to the tag variable), and takes over its bus master configuration part. False,
  // with nothing changed, for a document that does not parse, lacks its bus information, device
  // or tag, or names a variable the device does not know.
  bool SetParameters(const std::string& parameterPath, const std::string& document);

private:
  ComPtr<IDDContext> context_;
  std::string schemaPath_;
  std::string busMasterConfigurationPart_;
  std::string tagName_;
  std::string busAddressName_;
};

}  // namespace kv::fdtbusiness
