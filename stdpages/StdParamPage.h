#pragma once
// The standard parameter page (KvStdControls.ctrlStdParam): the start menu and the sub-menus and
// edit displays opened from it as a stack of parameter pages, driven by the container's page
// protocol, the engine's user-interface calls and the rows' events.

#include "platform/com/ComBase.h"

namespace kv::stdpages {

HRESULT CreateStdParamPage(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMsgBox(IUnknown* outer, REFIID iid, void** object);

// Whether the keyboard focus is on the control's widget or inside it.
bool FocusIsInControl(IUnknown* control);

}  // namespace kv::stdpages
