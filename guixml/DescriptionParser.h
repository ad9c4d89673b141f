#pragma once
// CDDParserXML: the reader and model store of one XML user-interface description and its localized
// text file. `Parse` reads the description (DOM, validated against the schema it names, which
// resolves only inside the description's folder), walks it section by section into the store, and
// reads the localized file (SAX2) into the records; the queries answer from the store.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guixml/ModelItems.h"
#include "guixml/ReaderServices.h"

namespace kv::guixml {

class DescriptionWalker;
class LocFileHandler;

class CDDParserXML {
public:
  CDDParserXML();
  ~CDDParserXML();
  CDDParserXML(const CDDParserXML&) = delete;
  CDDParserXML& operator=(const CDDParserXML&) = delete;

  // 0 read; -1 the description has errors; -2 XML exception; -3 DOM exception; -4 any other
  // exception; -5 the walk failed; -6 the localized file failed.
  int Parse(const std::string& descriptionPath, const std::string& localizedPath, const std::string& language,
            int32_t functionId, IProgressSink* progress);
  // Reads the localized file into the records for the current language: 0, -4 exception, -5 the
  // read failed, -6 a built-in label could not be made.
  int ParseLocFile(IProgressSink* progress);

  // ---- queries (0 found or done, -1 not found, unless stated)
  const std::string& GetLanguage() const { return language_; }
  void SetLanguage(const std::string& language) { language_ = language; }
  int GetSupportedLanguages(std::map<std::string, std::string>& out) const;
  void GetHelpFilePath(int32_t type, std::string& path, AnchorType& anchor) const;
  int GetMetaVarRef(std::vector<std::string>& out) const;
  const Module* FindModule(const std::string& id) const;
  int GetParameterType(const std::string& id, int32_t kind, VarType& type, HandlingType& handling) const;
  int GetParameterDatatype(const std::string& id, int32_t kind, VarType& type, int32_t& sizeInBits,
                           int32_t& conditional, std::string& storage, std::string& handling) const;
  int GetParameterFormat(const std::string& id, int32_t kind, std::string& format, std::string& alignment,
                         DisplayCondition& condition, std::string& style, int32_t& conditionalFormat) const;
  struct ParameterInfo {
    std::string value, label, toolTip, helpTopic, helpReference;
    int32_t conditionalLabel = 0;
  };
  // 0 found; 1 the variable was found and its label reference was not; -1 not found.
  int GetParameterInfo(const std::string& id, const std::string& labelRef, int32_t kind, ParameterInfo& out) const;
  int GetParameterRef(const std::string& id, int32_t kind, int32_t size, std::string& out) const;
  int GetParameterEnumItems(const std::string& id, std::vector<const EnumerationItem*>& out) const;
  int GetHeaderVarRef(int32_t mode, const std::string& mapping, const HeaderEntry*& out) const;
  int GetItemInfo(const std::string& moduleId, const std::string& parentMenuId, const std::string& itemId,
                  Module::ItemInfo& info, int32_t& conditionalLabel) const;
  const LabelledItem* FindIndexed(const std::string& id) const;
  const LabelledItem* FindGuiLabel(const std::string& id) const;

  // ---- the store
  const std::vector<std::unique_ptr<VariableDeclaration>>& Variables() const { return variables_; }
  const std::vector<std::unique_ptr<MethodDeclaration>>& Methods() const { return methods_; }
  const std::vector<std::unique_ptr<LabelledItem>>& Labels() const { return labels_; }
  const std::vector<std::unique_ptr<ImageDeclaration>>& Images() const { return images_; }
  const std::vector<std::unique_ptr<MetaVariable>>& MetaVariables() const { return metas_; }
  const std::vector<std::unique_ptr<Module>>& Modules() const { return modules_; }
  const std::vector<std::unique_ptr<HeaderEntry>>& HeaderEntries() const { return headers_; }
  const std::vector<LanguageEntry>& Languages() const { return languages_; }
  const std::vector<LogoEntry>& Logos() const { return logos_; }
  const std::vector<std::unique_ptr<MenuBarItem>>& MenuBar() const { return menuBar_; }
  const std::vector<std::unique_ptr<ToolBarItem>>& ToolBar() const { return toolBar_; }
  const std::string& ToolBarImageList() const { return toolBarImageList_; }
  const std::vector<std::unique_ptr<LabelledItem>>& GuiLabels() const { return guiLabelRecords_; }
  int32_t FunctionOnline() const { return functionOnline_; }
  const std::string& HelpFile() const { return helpFile_; }
  const std::string& UiHelpFile() const { return uiHelpFile_; }
  AnchorType HelpAnchor() const { return helpAnchor_; }
  AnchorType UiHelpAnchor() const { return uiHelpAnchor_; }
  // Errors and warnings the description's error handler counted in the last `Parse`.
  int DescriptionErrors() const { return descriptionErrors_; }
  int DescriptionWarnings() const { return descriptionWarnings_; }
  // Schema and entity references the last reads refused.
  int RefusedReferences() const { return refusedReferences_; }

private:
  friend class DescriptionWalker;
  friend class LocFileHandler;

  std::string DescriptionDirectory() const;

  int32_t functionId_ = -1;
  std::string descriptionPath_, localizedPath_, language_;
  std::string helpFile_, uiHelpFile_;
  AnchorType helpAnchor_ = kEQTOID, uiHelpAnchor_ = kEQTOID;
  KeyedCollection parameterIndex_;
  KeyedCollection guiLabels_;
  std::vector<std::unique_ptr<LabelledItem>> guiLabelRecords_;  // the parser owns the GUI labels
  std::vector<std::unique_ptr<VariableDeclaration>> variables_;
  std::vector<std::unique_ptr<MethodDeclaration>> methods_;
  std::vector<std::unique_ptr<LabelledItem>> labels_;
  std::vector<std::unique_ptr<ImageDeclaration>> images_;
  std::vector<std::unique_ptr<MetaVariable>> metas_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::vector<std::unique_ptr<HeaderEntry>> headers_;
  std::vector<LanguageEntry> languages_;
  std::vector<LogoEntry> logos_;
  std::vector<std::unique_ptr<MenuBarItem>> menuBar_;
  std::vector<std::unique_ptr<ToolBarItem>> toolBar_;
  std::string toolBarImageList_;
  std::vector<IdentifiedObject*> lookupScopes_;
  int32_t functionOnline_ = 1;
  int languageState_ = 2;
  int descriptionErrors_ = 0, descriptionWarnings_ = 0, refusedReferences_ = 0;
};

}  // namespace kv::guixml
