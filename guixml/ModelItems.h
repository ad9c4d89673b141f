#pragma once
// The records of the description model: declarations, modules with their menus and displays, bar
// items, and the keyed collections through which records are found by ID. Texts are UTF-8 and
// compare exactly. Lists own their records; keyed collections only refer to them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guixml/GuiXmlTypes.h"

namespace kv::guixml {

// Leading blanks, an optional sign and the decimal digits up to the first other character,
// saturated at the 32-bit limits; 0 without digits.
int32_t DecimalValue(std::string_view text);
// False when the text, upper-cased, is "FALSE" or "0"; true otherwise (the empty text too).
bool BooleanText(std::string_view text);

struct ConditionalLabel {
  std::string condition;
  std::string label;
  std::string toolTip;
  int32_t orderNumber = 0;
  friend bool operator==(const ConditionalLabel&, const ConditionalLabel&) = default;
};

// The root of every record and collection: an ID and the operations a lookup scope offers.
class IdentifiedObject {
public:
  virtual ~IdentifiedObject() = default;
  const std::string& Id() const { return id_; }
  void SetId(std::string id) { id_ = std::move(id); }

  virtual void SetLabel(const std::string&, int32_t /*order*/, const std::string& /*condition*/) {}
  virtual void SetToolTip(const std::string&, const std::string& /*condition*/) {}
  virtual void SetHelpTopic(const std::string&) {}
  virtual void SetLegend(const std::string&) {}
  virtual void AddRecord(IdentifiedObject*) {}
  virtual IdentifiedObject* FindRecord(const std::string&) const { return nullptr; }
  virtual IdentifiedObject* FindRecordByIdAndItemText(const std::string&, const std::string&) const { return nullptr; }
  virtual int32_t NextOrderNumber() { return 0; }

private:
  std::string id_;
};

// Finds records by ID; the record added first under an ID keeps it.
class KeyedCollection : public IdentifiedObject {
public:
  void AddRecord(IdentifiedObject* record) override;
  IdentifiedObject* FindRecord(const std::string& id) const override;
  std::size_t Count() const { return map_.size(); }

private:
  std::map<std::string, IdentifiedObject*> map_;
};

// A record with the texts the localized file gives.
class LabelledItem : public IdentifiedObject {
public:
  void SetLabel(const std::string& text, int32_t order, const std::string& condition) override;
  void SetToolTip(const std::string& text, const std::string& condition) override;
  void SetHelpTopic(const std::string& text) override { helpTopic_ = text; }
  void SetLegend(const std::string& text) override { legend_ = text; }

  const std::string& Label() const { return label_; }
  const std::string& ToolTip() const { return toolTip_; }
  const std::string& HelpTopic() const { return helpTopic_; }
  const std::string& Legend() const { return legend_; }
  bool HasConditional() const { return hasConditional_; }
  int32_t LabelOrderNumber() const { return labelOrder_; }
  const std::vector<ConditionalLabel>& ConditionalLabels() const { return conditionals_; }

private:
  ConditionalLabel& Conditional(const std::string& condition);

  std::string label_, toolTip_, helpTopic_, legend_;
  std::map<std::string, std::size_t> conditionalIndex_;
  std::vector<ConditionalLabel> conditionals_;
  bool hasConditional_ = false;
  int32_t labelOrder_ = 0;
};

class EnumerationItem : public LabelledItem {
public:
  int32_t numericValue = 0;
  std::string itemText;
};

// Owns the enumeration items of a variable in declaration order and hands out label order numbers.
class EnumerationItemCollection : public KeyedCollection {
public:
  void AddItem(const std::string& valueText, const std::string& itemText);
  IdentifiedObject* FindRecordByIdAndItemText(const std::string& id, const std::string& itemText) const override;
  int32_t NextOrderNumber() override { return counter_++; }
  const std::vector<std::unique_ptr<EnumerationItem>>& Items() const { return items_; }
  // The items in display order: by label order number (stable) once the localized file labelled
  // any, else in declaration order.
  std::vector<const EnumerationItem*> OrderedCopy() const;

private:
  std::vector<std::unique_ptr<EnumerationItem>> items_;
  int32_t counter_ = 0;
};

class VariableDeclaration : public LabelledItem {
public:
  DisplayCondition displayCondition = kDISPLAYALWAYS;
  HandlingType handling = kREADWRITE;
  int32_t storage = 0;  // 0 none, 1 static, 2 dynamic, 3 constant
  VarType dataType = TYPE_UNKNOWN;
  std::string format, helpReference, alignment, style, iconReference;
  int32_t sizeInBits = 0;
  int32_t conditionalAttribute = 0;
  int32_t conditionalFormat = 0;
  EnumerationItemCollection enumItems;

  void AddRecord(IdentifiedObject* record) override { enumItems.AddRecord(record); }
  IdentifiedObject* FindRecord(const std::string& id) const override { return enumItems.FindRecord(id); }
  IdentifiedObject* FindRecordByIdAndItemText(const std::string& id, const std::string& text) const override {
    return enumItems.FindRecordByIdAndItemText(id, text);
  }
  int32_t NextOrderNumber() override { return enumItems.NextOrderNumber(); }
  virtual bool IsMeta() const { return false; }
};

class MetaVariable : public VariableDeclaration {
public:
  std::string source, value;
  bool IsMeta() const override { return true; }
};

class MethodDeclaration : public LabelledItem {
public:
  HandlingType handling = kREADWRITE;
};

class ImageDeclaration : public LabelledItem {
public:
  std::string linkMenu;
  std::string images[3];  // 0 regular, 1 large, 2 small
  int32_t linkHelpId = 0;
};

struct NavigationEntry {
  std::string reference, labelReference, displayReference;
  MenuItem type = UNKNOWN;
  std::string imageListIndex;
  friend bool operator==(const NavigationEntry&, const NavigationEntry&) = default;
};

struct DisplayItem {
  ParType kind = PAR_UNKNOWN;
  std::string reference, labelReference, legend;
  DisplayCondition displayCondition = kDISPLAYALWAYS;
  std::string alignment, format, helpReference, fontName;
  int32_t normalColour = -1, visitedColour = -1, height = 0, weight = 0;
  bool italic = false, underline = false;
  ControlStyle controlStyle = CTRL_UNKNOWN;
  friend bool operator==(const DisplayItem&, const DisplayItem&) = default;
};

class Display;

class Menu : public LabelledItem {
public:
  std::vector<NavigationEntry> entries;
  std::string rwroCondition;  // as written; the flag is set only by exactly "1"
  bool rwroFlag = false;
  void SetRwroCondition(std::string text) {
    rwroFlag = text == "1";
    rwroCondition = std::move(text);
  }
  // The display reference of the first entry whose reference is itemId.
  bool FindDisplayReference(const std::string& itemId, std::string& out) const;
  void MarkDisplays(const std::vector<std::unique_ptr<Display>>& displays) const;
};

class Display : public LabelledItem {
public:
  std::string imagePath;
  std::string first, previous, next, last, home;
  DisplayType displayType = DISPLAY_UNKNOWN;
  std::vector<DisplayItem> items;
  bool rwroMarker = false;
  std::string validityId;
};

class MenuBarItem : public LabelledItem {
public:
  MenuType menuType = kPOPUP_BEGIN;
  ActionType actionType = kDIALOGBOX;
  std::string actionText, menuId, variableId;
};

class ToolBarItem : public LabelledItem {
public:
  ToolbarType itemType = kTOOLBAR_BUTTON;
  ActionType actionType = kDIALOGBOX;
  int32_t bitmapIndex = 0;
  std::string actionText;
};

class Module : public LabelledItem {
public:
  std::string helpFilePath;
  KeyedCollection own;
  ModuleIntegration integration = kNONE;
  Menu rootMenu;
  std::string icon, initString, treeImageList, externalModule, offlineHeaderRef, onlineHeaderRef;
  std::vector<std::unique_ptr<Menu>> menus;
  std::vector<std::unique_ptr<Display>> displays;
  std::vector<std::unique_ptr<MenuBarItem>> menuBar;
  std::map<std::string, std::string> features;

  void AddRecord(IdentifiedObject* record) override { own.AddRecord(record); }
  IdentifiedObject* FindRecord(const std::string& id) const override { return own.FindRecord(id); }

  void AddMenu(std::unique_ptr<Menu> menu);
  void AddDisplay(std::unique_ptr<Display> display);
  int32_t FindMenuIndex(const std::string& id) const;
  const Display* FindDisplay(const std::string& id) const;

  struct ItemInfo {
    std::string label, labelReference, displayId, icon;
    MenuItem type = UNKNOWN;
  };
  // The navigation entry itemId under the parent menu (the root menu when empty): the parent's
  // position (the number of menus on the root path when no menu has the ID), or -1 when a named
  // parent menu does not exist. Fields the lookup does not reach keep their values.
  int32_t ItemLookup(const std::string& parentMenuId, const std::string& itemId, ItemInfo& info) const;
  int32_t FindItemDisplayReference(const std::string& itemId, std::string& out) const;
  void CompleteMenus() const;
};

struct LanguageEntry {
  std::string code, localName;
};

struct LogoEntry {
  std::string reference;
  int32_t type = -1;  // LogoType; -1 for a "TYPE" that is neither vendor nor device
};

struct HeaderEntry {
  std::string mapping, reference, statusId, use;
  int32_t origin = 0;
  HeaderVarType varType = HEADERVARTYPE_UNDEF;
  std::string moduleId, moduleProgId, moduleInitString;
  int32_t width = 0, height = 0;
};

}  // namespace kv::guixml
