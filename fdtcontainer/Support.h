#pragma once
// The container library's helpers that reach outside: opening a file with the desktop, keeping a
// window on top, the library's folder and data files, the modal label of a function in the SDK
// configuration file.

#include <cstdint>
#include <string>

class QWidget;
struct IDDContext;

namespace kv::fdtcontainer {

// Opens the file with the desktop's opener (UiServices' launcher); false on any failure.
bool ShellOpen(const std::string& path);
// Keeps the window above others (on) or not; the answer of the window system (0 when off).
int32_t SetTopmost(QWidget* window, bool on);
// The folder of libKvFdtContainer.
std::string LibraryFolder();
// The file's bytes from folder (empty: the library folder's "KvHartFdtBusiness"); empty on any error.
std::string ReadTextFile(const std::string& fileName, const std::string& folder);
// The label of the first GUI entry of the device's SDKConf.xml with this functionID whose Modal
// value is 1; empty when none (SdkGuiEntryOf).
std::string GetSdkGuiEntry(IDDContext* context, int32_t functionId);

// Whether another modal function of the DTM than ownFunctionId is open (its id in the reserved
// variable "__BRV__ACTIVEMODALFUNCTIONID"); then the user is asked to close it first.
bool ModalFunctionBlocksRelease(IDDContext* context, int32_t ownFunctionId);

}  // namespace kv::fdtcontainer
