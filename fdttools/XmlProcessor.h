#pragma once
// BRVPBXMLProcessor: the FDT parameter document of the device's download menu and the
// documentation document of any menu, written from the engine of an object-model context. It
// reaches the engine through the context's IDDContextPointer, so every call must run in the
// process and on the thread of that context.
//
// Results: E_UNEXPECTED before Initialize (or after an Initialize with an object that offers no
// IDDContextPointer, or whose context is not initialised); E_INVALIDARG for a MenuName that names no menu; E_FAIL, with
// an empty document, when writing or the engine fails.

#include <cstdint>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"

class CDDMenu;
class IPackageInformation;

namespace kv::fdttools {

class FdtXmlWriter;

// Menus nested deeper than this end the document with a failure (a description with a cycle).
inline constexpr int32_t kMaxMenuDepth = 32;

class XmlProcessor final : public ComObject<XmlProcessor, IBRVPBXMLProcessor> {
public:
  HRESULT Initialize(IUnknown* context, const std::string& fileName, const std::string& languageId) override;
  HRESULT GetParameters(const std::string& parameterPath, std::string* parameters) override;
  HRESULT GetDocumentation(int32_t access, const std::string& menuName, std::string* documentation) override;

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  ComPtr<IDDContextPointer> provider_;
  IEngineContext* hub_ = nullptr;
  IPackageInformation* information_ = nullptr;  // the package's, owned by the hub
  std::string fileName_;
  std::string language_;
};

// The document writers (for tests): the parameter document of `menu` and the documentation
// document of `menu`, appended to the writer's text.
void WriteParameterDocument(FdtXmlWriter& writer, IPackageInformation* information, CDDMenu& menu);
void WriteDocumentationDocument(FdtXmlWriter& writer, IPackageInformation* information, CDDMenu& menu);
// The creation date of the device package library (file name + ".so") as "YYYY-MM-DD" in UTC, its
// birth time where the file system keeps one, else its modification time; "1990-01-01" when the
// file cannot be read.
std::string PackageDate(const std::string& fileName);

}  // namespace kv::fdttools
