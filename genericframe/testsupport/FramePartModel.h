#pragma once
// A presentation model for the frame part controls' tests, answering from tables the test fills:
// module features (per module, or for every module under ""), GUI labels, the menu bar's and the
// modules' menu rows, known modules (GetModuleInfo), parameter types and enumeration entries.
// Every call is logged ("GetModuleFeature(mod,name)"); `fail` makes a member answer a failure.
// Members it does not serve answer E_NOTIMPL.
//
// MenuRows builds the six-column menu table; EnumRows the (text, value, "", "") entry table.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "guixml/IGuiXmlModel.h"
#include "guixml/testsupport/UnimplementedGuiModel.h"
#include "platform/variant/Variant.h"

namespace kv::gftest {

struct MenuRow {
  MenuRow(std::string label, int32_t kind, int32_t action = 0, std::string id = {}, std::string menuId = {},
          std::string variableId = {})
      : label(std::move(label)),
        kind(kind),
        action(action),
        id(std::move(id)),
        menuId(std::move(menuId)),
        variableId(std::move(variableId)) {}
  std::string label;
  int32_t kind;    // MenuType
  int32_t action;  // ActionType
  std::string id;
  std::string menuId;      // enumeration popups: the menu through which the variable is written
  std::string variableId;  // enumeration popups: the variable
};
Variant MenuRows(const std::vector<MenuRow>& rows);
// Entries (text, value) as the model hands them to enumeration lists.
Variant EnumRows(const std::vector<std::pair<std::string, int32_t>>& entries);

class FramePartModel final : public kv::guixml::test::UnimplementedGuiModel<FramePartModel> {
public:
  using Text = kv::guixml::Text;
  using OptText = kv::guixml::OptText;

  std::map<std::pair<std::string, std::string>, std::string> features;  // (module or "", name)
  std::map<std::string, std::string> guiLabels;
  Variant menubar;                            // GetMenubarItems
  std::map<std::string, Variant> modulebars;  // GetModulebarItems by module
  std::set<std::string> modules;              // GetModuleInfo answers S_OK for these, S_FALSE else
  std::map<std::string, kv::guixml::VarType> parameterTypes;
  std::map<std::string, Variant> enumItems;
  std::map<std::string, HRESULT> fail;  // by member name
  std::vector<std::string> calls;

  HRESULT GetModuleFeature(const Text& moduleId, const Text& name, OptText* value) override;
  HRESULT GetGuiLabel(const Text& id, Text* text) override;
  HRESULT GetMenubarItems(Variant* items) override;
  HRESULT GetModulebarItems(const Text& moduleId, Variant* items) override;
  HRESULT GetModuleInfo(const Text& moduleId, Text* name, Text* icon, Text* treeIcons, Text* helpFile) override;
  HRESULT GetParameterType(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type,
                           kv::guixml::HandlingType* handling) override;
  HRESULT GetParameterDatatype(const Text& id, kv::guixml::ParType, kv::guixml::VarType* type, int32_t* size,
                               int32_t* conditional, Text* storage, Text* handling) override;
  HRESULT GetParameterEnumItems(const Text& id, kv::guixml::ParType, Variant* items) override;
  HRESULT GetLanguage(Text* language) override;

  // The header's tables: variables by (mode, mapping), the vendor logo list, picture references
  // by parameter, and the hosted modules' control information by (mode, mapping). An unknown
  // mapping answers S_FALSE.
  struct HeaderVar {
    std::string id;
    kv::guixml::ParType origin = kv::guixml::PAR_VARIABLE;
    std::string labelRef, statusId;
    kv::guixml::HeaderVarType kind = kv::guixml::HEADERVARTYPE_UNDEF;
  };
  struct HeaderCtrl {
    std::string id, progId, init;
    int32_t width = 0, height = 0;
  };
  std::map<std::pair<int32_t, std::string>, HeaderVar> headerVars;
  Variant logos;
  std::map<std::string, std::string> parameterRefs;
  std::map<std::pair<int32_t, std::string>, HeaderCtrl> headerCtrls;
  HRESULT GetHeaderVarRef(kv::guixml::Mode mode, const Text& mapping, Text* id, kv::guixml::ParType* origin,
                          Text* labelRef, Text* statusId, kv::guixml::HeaderVarType* kind) override;
  HRESULT GetLogo(kv::guixml::LogoType type, Variant* logos) override;
  HRESULT GetParameterRef(const Text& id, kv::guixml::ParType, Text* ref) override;
  HRESULT GetHeaderCtrlInfo(kv::guixml::Mode mode, const Text& mapping, Text* id, Text* progId, Text* init,
                            int32_t* width, int32_t* height) override;

  // The display host's questions: display labels and navigation targets by (module, display id),
  // external modules by id.
  struct DisplayNav {
    std::string first, previous, next, last, home;
  };
  struct ExternModule {
    std::string progId, label, init;
  };
  std::map<std::pair<std::string, std::string>, std::string> displayLabels;
  std::map<std::pair<std::string, std::string>, DisplayNav> displayNav;
  std::map<std::string, ExternModule> externModules;
  HRESULT GetDisplayInfo(const Text& moduleId, const Text& displayId, Text* label, kv::guixml::DisplayType* type,
                         Text* validId) override;
  HRESULT GetDisplayButtonNav(const Text& moduleId, const Text& displayId, Text* first, Text* prev, Text* next,
                              Text* last, Text* home) override;
  HRESULT GetExternModule(const Text& moduleId, Text* progId, Text* label, Text* init) override;

private:
  // Logs the call; the scripted failure of member, else S_OK.
  HRESULT Log(const std::string& member, const std::string& arguments);
};

}  // namespace kv::gftest
