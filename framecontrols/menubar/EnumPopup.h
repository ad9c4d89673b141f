#pragma once
// CEnumPopup: a popup of the menu bar whose entries are the valid enumeration entries of a
// device variable. Four observers follow the variable (validity, availability, valid entries,
// value); the popup is enabled only when all four have told it something usable, marks the
// current value, and writes a chosen value through the five menu steps of the processing object.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "displaycontrols/dtmobjects/DtmItemObject.h"
#include "displaycontrols/dtmobjects/DtmObject.h"
#include "platform/com/ComBase.h"

class QAction;
class QMenu;
class QWidget;
class Variant;
struct ISDKManager;
struct ISDKObserverCallback;

namespace kv::fparts {

inline constexpr int32_t kFirstMenuCommand = 1324;  // WM_VQ_MENU_COMMAND
// Callback ids of the popups' observers: popup index * 128 + binding.
inline constexpr int32_t kCallbacksPerPopup = 128;
enum EnumBinding : int32_t { kBindValidity = 0, kBindAvailable = 1, kBindValidEnums = 2, kBindValue = 3 };
// Observer kinds of the four bindings, in binding order.
inline constexpr std::array<int32_t, 4> kEnumBindingKinds = {5, 14, 8, 1};

class CEnumPopup {
public:
  struct Place {
    QWidget* parent = nullptr;  // the bar or menu that holds the popup
    int32_t position = 0;       // of the popup's action in parent
  };
  CEnumPopup(int32_t index, std::string menuId, std::string variableId, std::string label, bool online);
  ~CEnumPopup();
  CEnumPopup(const CEnumPopup&) = delete;
  CEnumPopup& operator=(const CEnumPopup&) = delete;

  // Reads the variable's entries from the model (a failure ends with its HRESULT).
  HRESULT LoadEntries(IUnknown* model);
  // The menu place of the popup, known once it is appended.
  void SetPlace(Place place);
  void SetFirstCommand(int32_t id) { firstCommand_ = id; }
  int32_t FirstCommand() const { return firstCommand_; }
  int32_t EntryCount() const { return static_cast<int32_t>(list_.entries.AllEntries().size()); }
  int32_t AllEntryValue(int32_t i) const { return list_.entries.AllEntries()[static_cast<size_t>(i)].key; }

  // Binds the four observers; forward receives every notification raw. False when a callback
  // object could not be made (every binding is then released).
  bool Bind(ISDKManager* manager, ISDKObserverCallback* forward);
  void Enable();
  void Release();

  // One notification of binding attribute. True when the popup must be rebuilt.
  bool Notify(int32_t attribute, const Variant& value);
  // Rebuilds the popup in its place; each shown entry i calls setValue(i, value) for its record.
  template <class SetValue>
  void Rebuild(SetValue setValue) {
    const int32_t shown = ShownCount();
    for (int32_t i = 0; i < shown; ++i) setValue(i, ShownValue(i));
    RebuildMenu();
  }

  bool Ready() const { return valid_ && available_ && valueKnown_ && entriesKnown_; }
  bool Bound() const { return bound_; }
  int32_t CurrentValue() const { return current_; }
  const std::string& MenuId() const { return menuId_; }
  const std::string& VariableId() const { return variableId_; }
  bool Online() const { return online_; }
  // The shown entries, at most as many as the popup has command identifiers.
  int32_t ShownCount() const;
  int32_t ShownValue(int32_t i) const;
  std::string ShownText(int32_t i) const;
  QMenu* Menu() const;

  // Wires each entry action of a rebuilt popup to its command identifier.
  std::function<void(QAction*, int32_t)> onAction;

private:
  void RebuildMenu();

  int32_t index_;
  std::string menuId_, variableId_, label_;
  bool online_;
  struct Widgets;
  Widgets* widgets_;
  std::array<kv::dtm::CTreeDtmObject, 4> bindings_;
  std::array<kv::ComPtr<IUnknown>, 4> callbacks_;
  bool valid_ = false, available_ = false, valueKnown_ = false, entriesKnown_ = false;
  int32_t current_ = 0;
  int32_t firstCommand_ = 0;
  kv::dtm::CDtmListObject list_;
  bool bound_ = false;
};

}  // namespace kv::fparts
