#pragma once
// NavigationCtrl ("ORVGui.NavigationCtrl"): the generic frame's navigation panel. One tree per
// module of the description, each on its own tab of a tab bar at the bottom; the frame builds
// the trees through INavigationCtrl and learns of selection, expanding and collapsing through
// its command sink. The rows of each tree are a CTreeListCtrl shown by a tree view.
//
// Every member that takes a module identifier or an item handle checks them: an unknown one
// changes nothing and answers E_INVALIDARG, except where a member already answers an unknown
// module with a result of its own (SetActiveModule, AddRootMenu, InsertTreeItem, SelectTreeItem,
// OnLanguageIDChangeTreeItem, OnLanguageIDChangeModuleItem).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "framecontrols/navigation/TreeListCtrl.h"
#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"
#include "platform/variant/Variant.h"

class QImage;
struct ISDKManager;

namespace kv::guixml {
struct IGuiXmlModel;
}

namespace kv::fparts {

inline constexpr CLSID kNavigationCtrlClsid = kv::MakeGuid("{98b9ad95-59ba-4c6f-970d-4d2fbfd235d7}");

// Column defaults and the expand level when the module configures none.
inline constexpr int32_t TREE_COLUMN_LABEL_WIDTH = 250;
inline constexpr int32_t TREE_COLUMN_VALUE_WIDTH = 100;
inline constexpr int32_t TREE_COLUMN_UNIT_WIDTH = 80;
inline constexpr int32_t TREE_INITIAL_MENU_EXPAND_LEVELS = 0;

// A module feature read as a number: the default for none or an empty text or one longer than
// 11 characters; otherwise its leading decimal digits (none: 0).
int32_t FeatureNumber(const std::optional<std::string>& feature, int32_t fallback);

// Where the active tree goes inside the tab strip: inset 4 at left and top, 5 at right and
// above the tabs. Empty (width or height <= 0) hides the tree.
struct TreeArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return top >= bottom || left >= right; }
};
TreeArea TreeAreaOf(int32_t clientWidth, int32_t clientHeight, int32_t tabTop);

// A column: as the module configures it, widened to what it shows (the label column's longest
// entry, another column's header) so that no entry or header is cut.
int32_t FittedColumnWidth(int32_t configured, int32_t entriesNeed);
// The panel a tree needs: its shown columns and the view's own frame and vertical scroll bar
// (chrome) inside the tree area's insets, so that no horizontal scroll bar is needed; at least as
// wide as the tab strip that shows every module's tab whole. Height: the tree's rows, the insets
// and the tabs.
struct PanelNeed {
  int32_t width = 0, height = 0;
  bool operator==(const PanelNeed&) const = default;
};
PanelNeed NavigationPanelNeed(int32_t columnsWidth, int32_t chrome, int32_t treeHeight, int32_t tabsWidth,
                              int32_t tabsHeight);

class NavigationWidget;

class NavigationCtrl final : public kv::ComObject<NavigationCtrl, kv::dtm::INavigationCtrl, IWidgetControl>,
                             public ITreeListParent {
public:
  NavigationCtrl();
  ~NavigationCtrl() override;

  // INavigationCtrl
  HRESULT UpdateMenu(int32_t moduleId, int32_t itemHandle, const Variant& items) override;
  HRESULT UpdateVariable(int32_t moduleId, int32_t itemHandle, const std::string& value) override;
  HRESULT AddModule(const std::string& iconPath, const std::string& label, int32_t imageListId,
                    const std::string& language, const std::string& moduleId, int32_t* moduleNumber) override;
  HRESULT LoadStdImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask) override;
  HRESULT LoadUserImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask,
                            int32_t* imageListId) override;
  HRESULT LoadUserImageListFromFile(const std::string& bitmapPath, uint32_t mask, int32_t* imageListId) override;
  HRESULT SetActiveModule(int32_t moduleId) override;
  HRESULT GetActiveModule(int32_t* moduleId) override;
  HRESULT AddRootMenu(int32_t moduleId, const std::string& id, const std::string& label, int32_t iconId, int32_t type,
                      int32_t* itemHandle) override;
  HRESULT InsertTreeItem(int32_t moduleId, int32_t parentItem, const std::string& id, const std::string& label,
                         int32_t iconId, int32_t type, int32_t* itemHandle) override;
  HRESULT UpdateVariableUnit(int32_t moduleId, int32_t itemHandle, const std::string& unit) override;
  HRESULT SetCmdHandlerWnd(kv::gui::FrameCommandSink* commandSink) override;
  HRESULT SelectTreeItem(int32_t moduleId, int32_t treeItem, int32_t forward) override;
  HRESULT Disconnect() override { return S_OK; }
  HRESULT SetStatus(int32_t) override { return S_OK; }
  HRESULT GetControlWindow(QWidget** window) override;
  HRESULT VQSetFocus() override;
  HRESULT OnLanguageIDChangeTreeItem(int32_t moduleId, int32_t treeItem, const std::string& label) override;
  HRESULT UpdateValidity(int32_t moduleId, int32_t itemHandle, bool valid) override;
  HRESULT ExpandRoot(int32_t moduleId) override;
  HRESULT OnLanguageIDChangeModuleItem(int32_t moduleId, const std::string& label,
                                       const std::string& language) override;
  HRESULT SetConditionalLabels(int32_t moduleId, int32_t treeItem, const Variant& labels) override;
  HRESULT UpdateLabelRef(int32_t moduleId, int32_t treeItem, const Variant& labelRef) override;
  HRESULT GetLastMenu(Variant* menu) override;
  HRESULT UpdateLabel(int32_t moduleId, int32_t treeItem, const std::string& label) override;
  HRESULT Initialize(IUnknown* model, IUnknown* sdkManager) override;
  HRESULT UpdateDisplayValidity(int32_t moduleId, int32_t itemHandle, bool valid) override;
  HRESULT UpdateIcon(int32_t moduleId, int32_t treeItem, uint16_t icon) override;
  HRESULT UpdateMenuVisibilty(int32_t moduleId, int32_t treeItem, bool visible) override;
  HRESULT ExpandTreePath(const std::string& treePath) override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // ITreeListParent: a tree's reports, passed on to the command sink.
  void TreeNotify(int32_t moduleId, int32_t message, int32_t item) override;

  // For the panel's own widgets and tests.
  int32_t ModuleCount() const;
  CTreeListCtrl* Tree(int32_t moduleId) const;  // null for an unknown module
  QWidget* TreeWidget(int32_t moduleId) const;  // the module's tree view
  int32_t ActiveModule() const { return active_; }
  int32_t ImageListCount() const { return static_cast<int32_t>(imageLists_.size()); }
  // Image of an image list (a null image when there is none).
  const QImage* ListImage(int32_t imageListId, int32_t index) const;
  std::vector<std::string> ColumnHeaders(int32_t moduleId) const;
  std::vector<int32_t> ColumnWidths(int32_t moduleId) const;  // 0 for a column not shown
  std::string TabText(int32_t moduleId) const;
  int32_t TabImage(int32_t moduleId) const;
  void SwitchModule(int32_t moduleId);  // what a tab click does
  void Relayout();
  // The panel's need for every module's tree and tab (the widget's size hint).
  PanelNeed NeededSize();
  // Fits the label columns to their entries and works the panel's need out again; run once after
  // a batch of label changes.
  void FitColumns();
  void WidgetGone() { widget_ = nullptr; }

private:
  struct Module;
  bool ValidModule(int32_t moduleId) const { return moduleId >= 0 && moduleId < ModuleCount(); }
  // The module's tree when module and item are known, else null.
  CTreeListCtrl* Checked(int32_t moduleId, int32_t item) const;
  // Runs change on the module's tree when module and item are known; E_INVALIDARG otherwise.
  template <class Change>
  HRESULT OnItem(int32_t moduleId, int32_t item, Change change);
  void ReportChildren(int32_t moduleId, int32_t message, int32_t item);
  HRESULT SetHeaders(Module& module);
  // Labels, icons or tabs changed: the columns are fitted once the current batch is done.
  void LabelsChanged();
  HRESULT AppendImageList(const QImage& strip, uint32_t mask, int32_t* imageListId);

  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
  kv::ComPtr<ISDKManager> manager_;
  kv::gui::FrameCommandSink* sink_ = nullptr;
  Variant lastMenu_;
  std::vector<std::vector<QImage>> imageLists_;
  std::vector<QImage> tabImages_;
  std::vector<std::unique_ptr<Module>> modules_;
  int32_t active_ = -1;
  int32_t previous_ = -1;
  bool tabFontSet_ = false;
  bool fitPending_ = false;
  PanelNeed need_;
  NavigationWidget* widget_ = nullptr;  // owned; disposed of with the control
};

}  // namespace kv::fparts
