#pragma once
// Parameter objects: a DTM object that knows what the presentation model says of its parameter
// (data type, format, handling, enumeration entries), shows values as texts and writes edited
// values inside an edit. CDtmListObject adds the enumeration entries, the subset currently
// valid, and the width of the widest entry.

#include <cstdint>
#include <string>
#include <vector>

#include "displaycontrols/dtmobjects/DtmObject.h"
#include "guixml/GuiXmlTypes.h"

namespace kv::dtm {

class TextMeasurer;

// One enumeration entry.
struct CDtmTextTriple {
  std::string displayText;  // " " + text, or " " + second + " " + text
  std::string secondText;   // column 2 of the entry's row
  std::string thirdText;    // column 3 of the entry's row
  int32_t key = 0;
  int32_t selected = 1;
};

class CDtmEntryList {
public:
  // Rows of (text, key, second text, third text); mode nonzero puts the second text before the
  // text. Every entry becomes valid. Returns 1 in every case.
  int32_t SetEntries(const Variant& entries, int32_t mode);
  // Mode 1 with VT_ARRAY|VT_I4 keys (in array order, repeats kept); mode 2 with
  // VT_ARRAY|VT_BSTR "key:third text" items (in entry order). 1 for anything else, unchanged.
  int32_t SetValidEntries(const Variant& valid, int32_t mode);
  int32_t GetCount() const { return static_cast<int32_t>(valid_.size()); }
  int32_t GetText(int32_t position, std::string* text) const;
  int32_t GetKey(int32_t position, int32_t* key) const;
  // The first of the longest valid display texts. Returns 1.
  int32_t GetLongestText(std::string* text) const;
  bool TakeChanged();
  int32_t FindIndexByKey(int32_t key, int32_t* position) const;
  int32_t FindIndexByText(const std::string& text, int32_t* position) const;
  int32_t GetTextByKey(int32_t key, std::string* text) const;
  // The key of a valid entry's display text (exact; the last match wins). 0 found, 1 not.
  int32_t GetKeyByText(const std::string& text, int32_t* key) const;
  const std::vector<CDtmTextTriple>& AllEntries() const { return all_; }
  const std::vector<CDtmTextTriple>& ValidEntries() const { return valid_; }

private:
  std::vector<CDtmTextTriple> all_;
  std::vector<CDtmTextTriple> valid_;
  bool changed_ = true;
};

class CDtmItemObject : public CParamDtmObject {
public:
  CDtmItemObject() = default;
  CDtmItemObject(const CDtmItemObject&) = default;
  CDtmItemObject& operator=(const CDtmItemObject&) = default;

  // Loading from the presentation model (any IUnknown answering IGuiXmlModel; a model that does
  // not answer makes them return 1). A failing model call throws ComCallError.
  HRESULT LoadParameterDatatype(const std::string& name, kv::guixml::ParType parType, IUnknown* model);
  HRESULT LoadParameterFormat(const std::string& name, kv::guixml::ParType parType, IUnknown* model);
  HRESULT LoadEnumItems(const std::string& name, kv::guixml::ParType parType, IUnknown* model);
  void GetEnumItems(Variant* destination) const { *destination = enumItems_; }
  void LoadLanguage(IUnknown* model);

  // Writes: S_OK when sent inside an open edit, S_FALSE when nothing was sent.
  virtual HRESULT WriteDouble(double value, int32_t index, IUnknown* status);
  virtual HRESULT WriteUInt(uint32_t value, int32_t index, IUnknown* status);
  virtual HRESULT WriteInt(int32_t value, int32_t index, IUnknown* status);
  // Float and double items send the number of the text (a text that is no number sends
  // nothing); every other type sends the text.
  virtual HRESULT WriteText(const std::string& text, int32_t index, IUnknown* status);

  virtual HRESULT GetValueState(int32_t* state, const Variant& value);
  virtual HRESULT FormatValue(std::string* text, const Variant& value, int32_t flag);
  virtual HRESULT GetMaxEntryWidth(TextMeasurer* measurer, int32_t* width);

  // The fields the model gives.
  std::string format;
  int32_t varType = kv::guixml::TYPE_UNKNOWN;
  std::string alignment;
  std::string storage;
  std::string language;
  std::string handling;
  int32_t displayCondition = 0;
  std::string style;
  int32_t conditionalFormat = 0;
  int32_t sizeInBits = 0;
  int32_t conditionalAttribute = 0;

protected:
  Variant enumItems_;
};

class CDtmListObject : public CDtmItemObject {
public:
  // Type and handling from the model; enumerations load their entries (the result of loading
  // them is returned), other types their format.
  HRESULT LoadParameterInfo(const std::string& name, kv::guixml::ParType parType, IUnknown* model);
  void ReloadEntries();
  int32_t GetEntryText(int32_t key, std::string* text) const { return entries.GetTextByKey(key, text); }
  int32_t GetKeyByText(const std::string& text, int32_t* key) const { return entries.GetKeyByText(text, key); }
  int32_t SetValidEntries(const Variant& valid, int32_t mode) { return entries.SetValidEntries(valid, mode); }

  HRESULT GetValueState(int32_t* state, const Variant& value) override;
  HRESULT GetMaxEntryWidth(TextMeasurer* measurer, int32_t* width) override;
  virtual HRESULT FormatListValue(std::string* text, const Variant& value);

  CDtmEntryList entries;
  int32_t handlingType = kv::guixml::kREADONLY;
  int32_t maxEntryWidth = 0;
};

}  // namespace kv::dtm
