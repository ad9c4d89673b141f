#pragma once
// ctrlCompare: the page the frame hosts for the DTM's compare functions (3 and 5). It keeps a
// snapshot of the standard menu's parameters from the offline data set, reads them from the
// device into the online data set, shows both side by side, copies a value either way row by
// row and asks the DTM to download the changes.
//
// A second mode compares the offline data sets of two DTMs held by a diagnosis object; only the
// library's tests enable it (SetDiagnosis).
//
// Declared here for the library's tests; others reach it through its interfaces
// ("KvFdtContainer.ctrlCompare").

#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtcontainer/CompareInterfaces.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/WidgetControl.h"
#include "platform/loop/FiberQueue.h"

class QToolButton;
class QWidget;
struct ICDDMenu;
struct ICDDVariable;

namespace kv::fdtcontainer {

class CompareGrid;
class ComparePage;
class CompareWidget;

struct IComparePageSelf : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C24}");
  virtual ComparePage* Self() = 0;

protected:
  ~IComparePageSelf() = default;
};

class ComparePage final : public kv::ComObject<ComparePage, IDtmActiveXControl, IWidgetControl, IComparePageSelf> {
public:
  ComparePage();
  ~ComparePage() override;

  HRESULT Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
               VARIANT_BOOL* result) override;
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  ComparePage* Self() override { return this; }

  // The two-DTM mode: the diagnosis object that holds both sides (null: the device compare).
  void SetDiagnosis(_clsDiagnosis* diagnosis) { diagnosis_ = diagnosis; }

  // The buttons' and the grid's events.
  void CompareWithDevice();
  void Download();
  void CopyRow(int32_t row, bool firstToSecond);
  void Relayout();

  // ---- read by the library's tests
  QWidget* Root() const;
  CompareGrid* Grid() const;
  QToolButton* Button(bool compare) const { return compare ? btSelfCompare_ : btSave_; }
  bool CompareMode() const { return compareMode_; }
  // Whether a compare with the device is under way (its reads wait on a fiber).
  bool Comparing() const { return !compareWork_.Idle(); }
  const std::vector<std::string>& Names() const { return names_; }
  ICDDVariable* OldValue(std::size_t row) const { return row < old_.size() ? old_[row].Get() : nullptr; }
  static constexpr int32_t kWidthTwips = 5850, kHeightTwips = 3375;

private:
  class GridEvents;

  bool InitTwoDtms();
  void CopyBetweenDtms(int32_t row, bool firstToSecond);
  // The compare's own work: the offline snapshot and the device's values into the grid.
  void CompareValues(_ctrlGrid* grid, IDDContext* context, IDDInformation* information);
  void ReportError(const std::string& message);

  QPointer<CompareWidget> root_;
  QWidget* picButtons_ = nullptr;
  QWidget* picGrid_ = nullptr;
  QToolButton* btSelfCompare_ = nullptr;
  QToolButton* btSave_ = nullptr;
  kv::ComPtr<CompareGrid> grid_;
  kv::ComPtr<GridEvents> gridEvents_;
  std::string invokeId_;
  kv::ComPtr<IUnknown> dtm_;
  kv::ComPtr<IDDContext> context_;
  kv::ComPtr<ICDDMenu> menu_;
  std::vector<std::string> names_;             // row k's parameter name
  std::vector<kv::ComPtr<ICDDVariable>> old_;  // row k's value before the compare
  bool compareMode_ = false;
  kv::ComPtr<_clsDiagnosis> diagnosis_;
  kv::FiberQueue compareWork_;  // the compare's device reads, off the thread's stack
};

HRESULT CreateComparePage(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace kv::fdtcontainer
