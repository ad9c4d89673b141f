#pragma once
// clsDTMInformation: what the about page shows of a DTM, collected from its object-model context,
// and the pure rules of its version texts.

#include <string>

#include "platform/com/ComBase.h"

struct IDDContext;
struct IDDInformation;

namespace kv::fdtcontainer {

struct VersionTexts {
  std::string fullVersion;  // "P/" part0(6) "/" part1(4) "/" part2(2) part3(2) "S/" library "/" product
  std::string ddVersion;
};
// technical: the information's technical description; patch: the display string of the patch
// variable (empty: none); library: "major.minor.revision"; product: the product version.
VersionTexts MakeVersionTexts(const std::string& technical, const std::string& patch, const std::string& library,
                              const std::string& product);
// The text before the last "." (unchanged without one).
std::string WithoutExtension(const std::string& path);
// The container library's own version, "major.minor.revision".
const char* ContainerLibraryVersion();

class DTMInformation {
public:
  std::string FullVersion, DDVersion, DeviceName, DeviceDescription, ManufacturerName, StandardCodePath, DevCodePath;
  kv::ComPtr<IDDInformation> info;

  void Init(IDDContext* context);
  bool ReadDTMInformation();

private:
  kv::ComPtr<IDDContext> context_;
};

}  // namespace kv::fdtcontainer
