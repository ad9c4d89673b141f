// The classes KvDisplayDlg registers: the display dialog and the type converter.
#include "framecontrols/displaydlg/DisplayDlgClasses.h"
#include "framecontrols/displaydlg/DisplayDlgControl.h"
#include "framecontrols/displaydlg/TypeConverter.h"
#include "platform/com/ComServer.h"

namespace {

// Each row ties a class identifier and its two registered names to the factory that creates the
// object, so a class added to this server needs its own row.
const kv::ComClassInfo kClasses[] = {
    {kv::fparts::kDisplayDlgControlClsid,
     "ORVGui.DisplayDlgControl.1",
     kv::dtm::kDisplayDlgControlProgId,
     "DAVUZA.DisplayDlgControl Class",
     &kv::CreateComInstance<kv::fparts::CDisplayDlgControl>,
     {}},
    {kv::fparts::kTypeConverterClsid,
     "ORVGui.VQTypeConverter.1",
     kv::fparts::kTypeConverterProgId,
     "VQTypeConverter Class",
     &kv::CreateComInstance<kv::fparts::CVQTypeConverter>,
     {}},
};

}  // namespace

// The span views the static table that the server entry below also takes, so both see the same
// rows.
std::span<const kv::ComClassInfo> kv::fparts::DisplayDlgClasses() { return kClasses; }

KV_COM_SERVER(kClasses)
