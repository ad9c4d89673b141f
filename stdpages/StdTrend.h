#pragma once
// The trend page ("KvStdControls.ctrlStdTrend": IDDGUI, IGUICtrl, IDDPrint and IStdTrendPage): up
// to six variables of its start menu drawn as curves over time, fed by the container's refresh
// cycle, with zoom and fit commands, a curve assignment dialog and a printout for function 10007.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComBase.h"

class QWidget;
struct IDDContext;

namespace kv::stdpages {
class TrendViewer;
}

// The trend page's own members.
struct IStdTrendPage : IUnknown {
  KV_INTERFACE_ID("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2A11}");
  // True when value is not a finite number; never fails.
  virtual HRESULT IsNaN(double& value, bool* result) = 0;
  // The page's trend viewer (owned by the page).
  virtual HRESULT get_Viewer(kv::stdpages::TrendViewer** viewer) = 0;
  // The wall clock that stamps the points (default: the system clock).
  virtual HRESULT SetWallClock(std::function<std::chrono::system_clock::time_point()> clock) = 0;
  // The folder the printouts go to (made user-only on first use).
  virtual HRESULT get_PrintFolder(std::string* folder) = 0;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlStdTrend =
    kv::MakeGuid("{C6A1F0D2-4B7E-4E21-9A35-7D0E5B1C2B03}");
inline constexpr const char* kProgIdStdTrend = "KvStdControls.ctrlStdTrend";

namespace kv::stdpages {

HRESULT CreateStdTrendPage(IUnknown* outer, REFIID iid, void** object);

// The trend page's and the curve assignment dialog's texts as stored (multilingual), by string id
// (2100..2111, 2200..2204); empty for any other id.
const char* TrendString(int32_t id);

// The curve assignment dialog: for each of the six curves a drop-down of the menu's valid
// variables ("not assigned" first). Entry data are the entries' positions in the menu.
class CurveAssignment {
public:
  struct Entry {
    std::string text;
    int32_t itemData = 0;
  };
  // The menu of the online data set, and its context: a variable's unit shows as on the axes (ShownUnit).
  void SetMenu(ICDDMenu* menu, IDDContext* onlineContext = nullptr) {
    menu_ = menu;
    context_ = onlineContext;
  }
  // E_INVALIDARG for an index outside 0..5 (nothing stored).
  HRESULT GetVarField(int32_t index, ICDDVariable** variable) const;
  HRESULT SetVarField(int32_t index, ICDDVariable* variable);
  bool OkPressed() const { return okPressed_; }

  // Load: the six lists from the menu and the selections from VarField.
  void Load();
  const std::vector<Entry>& Entries() const { return entries_; }
  int32_t Selected(int row) const { return selected_[row]; }
  void Select(int row, int32_t index) { selected_[row] = index; }
  // OK: VarField from the selections; OkPressed true.
  void Ok();
  // Load, then runs the dialog modally (UiServices); OK or Cancel as the user chose.
  void Show(QWidget* parent);

private:
  kv::ComPtr<ICDDMenu> menu_;
  IDDContext* context_ = nullptr;  // the page's, which outlives the dialog
  kv::ComPtr<ICDDVariable> fields_[6];
  std::vector<Entry> entries_;  // entry 0 is "not assigned"
  int32_t selected_[6] = {};
  bool okPressed_ = false;
};

}  // namespace kv::stdpages
