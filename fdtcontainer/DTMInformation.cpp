/*
 * Collects the device and version details of a DTM from its context. Init must run first, since it
 * fetches the information object that ReadDTMInformation queries. ReadDTMInformation then adds the
 * patch version from the offline data and lets MakeVersionTexts build both version texts. Values
 * that cannot be read do not stop it; the version texts show question marks for absent parts.
 */
#include "fdtcontainer/DTMInformation.h"

#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtcontainer/ContainerRules.h"
#include "fdtcontainer/Support.h"
#include "platform/trace/IgnoreFailed.h"

#ifndef KV_CONTAINER_VERSION
#define KV_CONTAINER_VERSION "1.0.0"
#endif

namespace kv::fdtcontainer {
namespace {

// Pads with zeros on the left and never shortens: "5" at width 4 gives "0005", while a longer part
// stays whole.
std::string Padded(const std::string& part, std::size_t width) {
  return part.size() >= width ? part : std::string(width - part.size(), '0') + part;
}

}  // namespace

const char* ContainerLibraryVersion() { return KV_CONTAINER_VERSION; }

std::string WithoutExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

VersionTexts MakeVersionTexts(const std::string& technical, const std::string& patch, const std::string& library,
                              const std::string& product) {
  std::string d = technical;
  if (!d.empty()) {
    for (char& c : d)
      if (c == ':' || c == ';' || c == ',') c = '-';
    // The first two characters are dropped before splitting, so "AB1234:5:1:2" becomes
    // "1234-5-1-2" and the full version starts "P/001234/0005/0102S/".
    d = d.size() > 2 ? d.substr(2) : std::string();
  }
  std::vector<std::string> parts;
  if (!d.empty()) {
    std::string rest = d, found;
    for (;;) {
      parts.push_back(SplitOff(rest, "-", &found, true));
      // found is empty only when no separator was left, so a trailing "-" still yields a last,
      // empty part.
      if (found.empty()) break;
    }
  }
  // Appended after the split, so the patch shows in ddVersion but not in fullVersion.
  if (!patch.empty()) d += " " + patch;
  VersionTexts v;
  v.ddVersion = d;
  std::string& f = v.fullVersion;
  f = "P/";
  f += parts.size() >= 1 ? Padded(parts[0], 6) + "/" : "\?\?\?\?\?\?/";
  f += parts.size() >= 2 ? Padded(parts[1], 4) + "/" : "\?\?\?\?/";
  // The third and fourth parts are printed together, so with only three parts the third is
  // replaced by question marks too.
  f += parts.size() >= 4 ? Padded(parts[2], 2) + Padded(parts[3], 2) + "S/" : "\?\?\?\?S/";
  f += library;
  f += "/";
  f += product.empty() ? "????" : product;
  return v;
}

void DTMInformation::Init(IDDContext* context) {
  context_ = context;
  // Cleared first, so a null context does not leave the previous context's information in place.
  info = nullptr;
  if (context_) kv::IgnoreFailed(context_->get_Information(info.ReleaseAndGetAddressOf()), "get_Information");
}

bool DTMInformation::ReadDTMInformation() {
  std::string technical, product, server;
  // Without info the device and manufacturer fields keep their earlier values, while the version
  // texts are still rebuilt from empty strings.
  if (info) {
    kv::IgnoreFailed(info->get_TechnicalDescription(&technical), "get_TechnicalDescription");
    kv::IgnoreFailed(info->get_ProductVersion(&product), "get_ProductVersion");
    kv::IgnoreFailed(info->get_DeviceName(&DeviceName), "get_DeviceName");
    kv::IgnoreFailed(info->get_DeviceDescription(&DeviceDescription), "get_DeviceDescription");
    kv::IgnoreFailed(info->get_ManufacturerName(&ManufacturerName), "get_ManufacturerName");
    kv::IgnoreFailed(info->get_ServerName(&server), "get_ServerName");
  }
  std::string patch;
  kv::ComPtr<IDDStatus> offline;
  kv::ComPtr<ICDDDefinition> definition;
  kv::ComPtr<IDDProcessingModel> model;
  kv::ComPtr<ICDDVariable> variable;
  // Each step needs the object from the one before, and success with a null pointer also ends the
  // chain. patch then stays empty and no suffix is added.
  if (context_ && SUCCEEDED(context_->get_Status(i_ddmaTOffline, offline.ReleaseAndGetAddressOf())) && offline &&
      SUCCEEDED(offline->get_Definition("__BRV__PatchVersion", definition.ReleaseAndGetAddressOf())) && definition &&
      SUCCEEDED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) && model &&
      SUCCEEDED(model->ReadVariable(i_ddmaTOffline, definition.Get(), variable.ReleaseAndGetAddressOf())) && variable)
    kv::IgnoreFailed(variable->get_DisplayString(&patch), "get_DisplayString");
  const VersionTexts v = MakeVersionTexts(technical, patch, ContainerLibraryVersion(), product);
  FullVersion = v.fullVersion;
  DDVersion = v.ddVersion;
  StandardCodePath = LibraryFolder();
  DevCodePath = WithoutExtension(server);
  return true;
}

}  // namespace kv::fdtcontainer
