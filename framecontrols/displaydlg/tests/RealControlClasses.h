#pragma once
// The real value controls, the static callback objects and the display dialog's own classes as
// one list, for programs that make them creatable in process (end-to-end tests, benchmarks).

#include <vector>

#include "displaycontrols/button/CButtonDisplayCtrl.h"
#include "displaycontrols/edit/CEditDisplayCtrl.h"
#include "displaycontrols/enum/CEnumDisplayCtrl.h"
#include "displaycontrols/image/CImageCtrl.h"
#include "displaycontrols/module/CModuleCtrl.h"
#include "displaycontrols/static/StaticClasses.h"
#include "framecontrols/displaydlg/DisplayDlgClasses.h"
#include "platform/com/ComServer.h"

namespace kv::fparts::test {

inline std::vector<kv::ComClassInfo> RealControlClasses() {
  using namespace kv::display;
  std::vector<kv::ComClassInfo> classes{
      {kEditDisplayCtrlClsid, nullptr, kEditDisplayCtrlProgId, "edit", &kv::CreateComInstance<CEditDisplayCtrl>, {}},
      {kEnumDisplayCtrlClsid, nullptr, kEnumDisplayCtrlProgId, "enum", &kv::CreateComInstance<CEnumDisplayCtrl>, {}},
      {kButtonDisplayCtrlClsid,
       nullptr,
       kButtonDisplayCtrlProgId,
       "button",
       &kv::CreateComInstance<CButtonDisplayCtrl>,
       {}},
      {kImageCtrlClsid, nullptr, kImageCtrlProgId, "image", &kv::CreateComInstance<CImageCtrl>, {}},
      {kModuleCtrlClsid, nullptr, kModuleCtrlProgId, "module", &kv::CreateComInstance<CModuleCtrl>, {}},
  };
  for (const auto& c : StaticDisplayClasses()) classes.push_back(c);
  for (const auto& c : kv::fparts::DisplayDlgClasses()) classes.push_back(c);
  return classes;
}

}  // namespace kv::fparts::test
