#pragma once
// The library's component classes.

#include <span>

#include "platform/com/ComServer.h"

namespace kv::brv {

HRESULT CreateBRVMenuItem(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVEdit(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVToolTip(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVDisplay(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVDisplayStack(IUnknown* outer, REFIID iid, void** ppv);

// Every class the library registers (ProgIDs with ".1" and without), for tests that make them
// creatable in process.
std::span<const kv::ComClassInfo> ParamControlClasses();

}  // namespace kv::brv
