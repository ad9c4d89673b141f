/*
 * Picks the value control's ProgID for a display item by testing the variable type first and the
 * handling type second; GetControlProgID adds only the check of the out pointer.
 */
#include "framecontrols/displaydlg/TypeConverter.h"

#include "guixml/GuiXmlTypes.h"

namespace kv::fparts {

using namespace kv::guixml;

const char* ControlProgIdFor(int32_t varType, int32_t handlingType) {
  switch (varType) {
    case TYPE_DD_EMPTYFIELD:
    case TYPE_DD_NEWCOLUMN:
    case TYPE_UNKNOWN: return "";
    case TYPE_DD_BUTTON: return "ORVGui.ButtonDisplayCtrl";
    case TYPE_DD_IMAGE: return "ORVGui.ImageCtrl";
    case TYPE_DD_MODULE: return "ORVGui.ModuleCtrl";
    default: break;
  }
  // Tested before the enumeration range, so a read-only TYPE_DD_ENUM8 gets the static control.
  if (handlingType == kREADONLY) return "ORVGui.StaticDisplayCtrl";
  if (varType >= TYPE_DD_ENUM8 && varType <= TYPE_DD_BIT_ENUM32) return "ORVGui.EnumDisplayCtrl";
  return "ORVGui.EditDisplayCtrl";
}

HRESULT CVQTypeConverter::GetControlProgID(int32_t varType, int32_t handlingType, std::string* text) {
  if (!text) return E_POINTER;
  *text = ControlProgIdFor(varType, handlingType);
  return S_OK;
}

}  // namespace kv::fparts
