#pragma once
// The classes of KvFdtContainer (for programs that link the library and make them creatable in
// process: tests, benchmarks), and the makers the server lists.

#include <span>

#include "platform/com/ComServer.h"

namespace kv::fdtcontainer {

std::span<const kv::ComClassInfo> ContainerClasses();

HRESULT CreateStatusBar(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateModalMessage(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateDiagnosis(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateGUIContainer(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateAboutPage(IUnknown* outer, REFIID iid, void** ppv);
// The compare page, its grid and the grid's rows.
HRESULT CreateComparePage(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateCompareGrid(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateCompareRow(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace kv::fdtcontainer
