#pragma once
// ctrlGrid and ctrlRow: the compare page's grid of rows, each row a parameter's two values side
// by side (two locked parameter editors) with a copy button for each direction between them.
//
// Declared here for the library's tests; others reach them through their interfaces
// ("KvFdtContainer.ctrlGrid", "KvFdtContainer.ctrlRow").

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "fdtcontainer/CompareInterfaces.h"
#include "fdtcontainer/CompareLayout.h"
#include "fdtcontainer/CompareTip.h"
#include "platform/gui/WidgetControl.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;
struct IBRVEdit;
struct IBRVImageList;

namespace kv::gui {
class ControlCollection;
class ControlHost;
}  // namespace kv::gui

namespace kv::fdtcontainer {

class CompareGrid;
class CompareRow;

// The C++ object behind a grid or a row of this library.
struct ICompareSelf : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C23}");
  virtual CompareGrid* GridSelf() = 0;  // null for a row
  virtual CompareRow* RowSelf() = 0;    // null for a grid

protected:
  ~ICompareSelf() = default;
};

class CompareRow final : public kv::ComObject<CompareRow, _ctrlRow, IWidgetControl, ICompareSelf> {
public:
  CompareRow();
  ~CompareRow() override;

  HRESULT SetValues(ICDDVariable* first, ICDDVariable* second) override;
  HRESULT Initialise(_ctrlGrid* grid, int32_t index) override;
  HRESULT get_Equal(bool* equal) override;
  HRESULT Synchronize(bool firstToSecond) override;
  HRESULT get_index(int32_t* index) override;
  HRESULT RemoveChangedFlag() override;

  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  CompareGrid* GridSelf() override { return nullptr; }
  CompareRow* RowSelf() override { return this; }

  // The grid lets the row go.
  void Detach() { grid_ = nullptr; }
  // Lays the row out for its widget's width.
  void Relayout();
  // An editor's event (side 1 first, 2 second) that opens the tip at the cursor.
  void OpenTip(int32_t side);
  // A press on the row.
  void Pressed();

  // ---- read by the library's tests
  IBRVEdit* Editor(int32_t side) const;  // 1 or 2
  QToolButton* CopyButton(bool firstToSecond) const;
  const std::string& ParameterName() const { return name_; }
  const std::string& HelpText() const { return help_; }
  IBRVImageList* Images() const { return images_.Get(); }
  // The state picture (brvImageId) an editor shows last; -1 before any.
  int32_t ShownImage(int32_t side) const { return side == 1 || side == 2 ? shownImages_[side - 1] : -1; }

private:
  void Bind(IBRVEdit* edit, ICDDVariable* variable);
  void ShowImage(IBRVEdit* edit, int32_t imageId);
  void Copy(bool firstToSecond);

  QPointer<QWidget> root_;
  std::array<std::unique_ptr<kv::gui::ControlHost>, 2> editors_;
  std::array<kv::ComPtr<IUnknown>, 2> sinks_;
  QToolButton* firstToSecond_ = nullptr;
  QToolButton* secondToFirst_ = nullptr;
  kv::ComPtr<IBRVImageList> images_;
  _ctrlGrid* grid_ = nullptr;
  int32_t index_ = 0;
  int32_t valueWidth_ = 78;  // pixels
  bool equal_ = false;
  std::string help_, name_;
  std::array<int32_t, 2> shownImages_{-1, -1};
  CompareTipUse tipUse_;
};

class CompareGrid final : public kv::ComObject<CompareGrid, _ctrlGrid, IWidgetControl, ICompareSelf> {
public:
  CompareGrid();
  ~CompareGrid() override;

  HRESULT StrToArray(const std::string& str, std::vector<std::string>* parts, const std::string& separator) override;
  HRESULT First2Second(int32_t row) override;
  HRESULT Second2First(int32_t row) override;
  HRESULT DisplayHelp(int32_t, int32_t) override { return S_OK; }
  HRESULT put_FormatString(const std::string& text) override;
  HRESULT AddItem(ICDDVariable* first, ICDDVariable* second) override;
  HRESULT SetItem(ICDDVariable* first, ICDDVariable* second, int32_t row) override;
  HRESULT get_Equal(int32_t row, bool* equal) override;
  HRESULT Syncronize(int32_t row, bool firstToSecond) override;
  HRESULT Clear() override;
  HRESULT get_Count(int32_t* count) override;
  HRESULT RemoveChangedFlag() override;
  HRESULT RowClick(int32_t row) override;
  HRESULT SetEventSink(_ctrlGridEvents* sink) override;

  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  CompareGrid* GridSelf() override { return this; }
  CompareRow* RowSelf() override { return nullptr; }

  // Lays the grid out for its widget's size.
  void Relayout();

  // ---- read by the library's tests
  std::string Caption(int32_t column) const;  // 0 to 2
  std::size_t RowCount() const { return rows_.size(); }
  CompareRow* Row(std::size_t position) const;  // creation order
  kv::gui::ControlHost* RowHost(std::size_t position) const { return hosts_[position]; }
  const GridGeometry& Geometry() const { return geometry_; }
  QScrollArea* ScrollArea() const { return area_; }

private:
  _ctrlRow* FindRow(int32_t index) const;

  QPointer<QWidget> root_;
  QWidget* caption_ = nullptr;
  std::array<QWidget*, 3> headers_{};
  std::array<QLabel*, 3> labels_{};
  QScrollArea* area_ = nullptr;
  QWidget* content_ = nullptr;
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  std::vector<kv::gui::ControlHost*> hosts_;
  std::vector<kv::ComPtr<_ctrlRow>> rows_;
  kv::ComPtr<_ctrlGridEvents> sink_;
  int32_t count_ = 0;
  GridGeometry geometry_;
  CompareTipUse tipUse_;
};

HRESULT CreateCompareGrid(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateCompareRow(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace kv::fdtcontainer
