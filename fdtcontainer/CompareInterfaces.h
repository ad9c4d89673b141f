#pragma once
// The online compare page ("KvFdtContainer.ctrlCompare"), its grid ("KvFdtContainer.ctrlGrid") and
// the grid's rows ("KvFdtContainer.ctrlRow"): the faces through which the page drives the grid and
// the grid its rows, and the grid's events. Row numbers count from 0 in creation order.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"

struct ICDDVariable;

// What the grid tells its owner.
struct _ctrlGridEvents : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C20}");
  virtual HRESULT firstToSecond(int32_t row) = 0;
  virtual HRESULT SecondToFirst(int32_t row) = 0;
  virtual HRESULT DisplayHelp(int32_t row, int32_t col, float x, float y) = 0;  // never raised
  virtual HRESULT Click(int32_t row) = 0;

protected:
  ~_ctrlGridEvents() = default;
};

struct _ctrlGrid : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C21}");
  // Splits str at each separator; a part is taken only when a separator ends it.
  virtual HRESULT StrToArray(const std::string& str, std::vector<std::string>* parts, const std::string& separator) = 0;
  virtual HRESULT First2Second(int32_t row) = 0;  // raises firstToSecond
  virtual HRESULT Second2First(int32_t row) = 0;  // raises SecondToFirst
  virtual HRESULT DisplayHelp(int32_t row, int32_t col) = 0;
  // The three captions, tab-separated.
  virtual HRESULT put_FormatString(const std::string& text) = 0;
  // A new row for two variables (either may be null).
  virtual HRESULT AddItem(ICDDVariable* first, ICDDVariable* second) = 0;
  virtual HRESULT SetItem(ICDDVariable* first, ICDDVariable* second, int32_t row) = 0;
  // False when no row has that number.
  virtual HRESULT get_Equal(int32_t row, bool* equal) = 0;
  virtual HRESULT Syncronize(int32_t row, bool firstToSecond) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT get_Count(int32_t* count) = 0;
  virtual HRESULT RemoveChangedFlag() = 0;
  virtual HRESULT RowClick(int32_t row) = 0;  // raises Click
  // The event sink (counted; null: none).
  virtual HRESULT SetEventSink(_ctrlGridEvents* sink) = 0;

protected:
  ~_ctrlGrid() = default;
};

struct _ctrlRow : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C22}");
  virtual HRESULT SetValues(ICDDVariable* first, ICDDVariable* second) = 0;
  // The owning grid (not counted: the grid detaches its rows before it lets them go) and the
  // row's number.
  virtual HRESULT Initialise(_ctrlGrid* grid, int32_t index) = 0;
  virtual HRESULT get_Equal(bool* equal) = 0;
  virtual HRESULT Synchronize(bool firstToSecond) = 0;
  virtual HRESULT get_index(int32_t* index) = 0;
  virtual HRESULT RemoveChangedFlag() = 0;

protected:
  ~_ctrlRow() = default;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlCompare =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D05}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlGrid =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D06}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_ctrlRow =
    kv::MakeGuid("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4D07}");
inline constexpr const char* kProgIdCompare = "KvFdtContainer.ctrlCompare";
inline constexpr const char* kProgIdGrid = "KvFdtContainer.ctrlGrid";
inline constexpr const char* kProgIdRow = "KvFdtContainer.ctrlRow";
