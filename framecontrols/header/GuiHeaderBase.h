#pragma once
// CGuiHeaderBase: the fields and logos of the header band. Up to nine fields in three rows and
// three columns, each a hosted static display control or module control bound to a header
// variable of the description; the vendor logo at the right (the description's file, else the
// library's default picture), an optional device logo at the left. The base creates the fields
// for the offline or the online data set, lays them out and removes them again.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framecontrols/header/HeaderLayout.h"
#include "platform/com/ComBase.h"

class QWidget;
class QRect;
struct IBaseDisplayCtrl;
struct IBaseDisplayDlg;
struct ISDKManager;
struct ISDKDDProcessing;

namespace kv::guixml {
struct IGuiXmlModel;
}

namespace kv::gui {
class ControlHost;
class CTransparentImage;
class ResourceModule;
}  // namespace kv::gui

namespace kv::fparts {

// The header library's pictures and strings: the default vendor logo 231 and the mapping names.
const kv::gui::ResourceModule& HeaderResources();
inline constexpr int32_t kDefaultVendorLogo = 231;
inline constexpr int32_t kDefaultVendorLogoWidth = 193;
inline constexpr int32_t kDefaultVendorLogoHeight = 73;

// The mapping of the device logo in the description.
inline constexpr const char* kDeviceLogoMapping = "LEFT";
// What the base writes to the display controls' trace when the vendor logo cannot be read.
inline constexpr const char* kLogoFailureText = "EXCEPTION: HeaderBase initialize failed (Logo)";

// A header variable created at a fixed position (mode: MODE_GENERAL, MODE_ONLINE, MODE_OFFLINE).
struct HeaderFieldEntry {
  int32_t stringId;
  const char* mapping;
  int32_t mode;
  int32_t row, column;
};

// What Initialize hands the base.
struct HeaderSetup {
  kv::ComPtr<kv::guixml::IGuiXmlModel> model;
  kv::ComPtr<ISDKManager> manager;
  kv::ComPtr<ISDKDDProcessing> processing;
  kv::ComPtr<IBaseDisplayDlg> owner;  // what the fields call back (the header's own dialog face)
  int32_t status = 0;                 // 0 offline, 1 online
  bool leftLogoOnTop = false;
  bool rightLogoOnTop = true;
  int32_t colour = 0x1000000;  // 0x00BBGGRR; above 0xFFFFFF: none
  std::string moduleId;
  int32_t functionId = 0;
};

// Whether a colour value names a colour (0x00BBGGRR); other values leave the default background.
bool IsHeaderColour(int32_t colour);

class CGuiHeaderBase {
public:
  // dialog: the band's widget; fields and logos become its children.
  explicit CGuiHeaderBase(QWidget* dialog);
  virtual ~CGuiHeaderBase();
  CGuiHeaderBase(const CGuiHeaderBase&) = delete;
  CGuiHeaderBase& operator=(const CGuiHeaderBase&) = delete;

  // Keeps the interfaces, flags and identifiers, loads the logos and creates the fields for the
  // status: 0 when they were created, 1 when an interface is missing or the creation failed.
  virtual int32_t Initialize(const HeaderSetup& setup);
  // The entries of the fixed table, then "V"r"H"c for every free position; 0, or 1 as above.
  virtual int32_t CreateFields(int32_t status);
  // Shows, hides and places the logos as a layout decided.
  virtual void PlaceLogos(const HeaderLayoutResult& layout);
  // Disconnects and releases every field. reconnect 0 also releases the interfaces; anything
  // but 1 forgets the own dialog interface.
  virtual void RemoveFields(int32_t reconnect);
  virtual void OnLanguageIDChange(IUnknown* model);

  // One field at (row, column); whether it was created.
  bool CreateField(const std::string& mapping, int32_t mode, int32_t status, int32_t row, int32_t column);
  // Measures the fields, tells them their widths, places fields and logos within the rectangle's
  // right edge; the needed height.
  int32_t Layout(const QRect& rect);
  // The width at which the last layout's fields and logos all show.
  int32_t NeededWidth() const { return neededWidth_; }
  // Every created field's control.
  template <class Call>
  void ForEachControl(Call call) const;

  static const HeaderFieldEntry* FixedFields(int32_t* count);

  // For the header control and tests.
  bool HasInterfaces() const;
  bool Created(int32_t row, int32_t column) const;
  bool Spans(int32_t row, int32_t column) const;
  int32_t Kind(int32_t row, int32_t column) const;
  IBaseDisplayCtrl* Control(int32_t row, int32_t column) const;
  kv::gui::ControlHost* Host(int32_t row, int32_t column) const;
  kv::gui::CTransparentImage* VendorLogo() const { return vendorLogo_; }
  kv::gui::CTransparentImage* DeviceLogo() const { return deviceLogo_; }
  bool HasDeviceLogo() const { return hasDeviceLogo_; }
  const std::string& VendorLogoFile() const { return vendorLogoFile_; }
  QWidget* Dialog() const { return dialog_; }

protected:
  struct Cell;

private:
  bool Bind(Cell& cell, const std::string& id, const std::string& labelRef, const std::string& legend, int32_t origin,
            int32_t status);
  void LoadVendorLogo();
  void LoadDeviceLogo(int32_t status);
  void ClearCell(Cell& cell);

  QWidget* dialog_;
  std::array<std::unique_ptr<Cell>, kHeaderCells> cells_;
  int32_t functionId_ = 0;
  bool leftLogoOnTop_ = false;
  bool rightLogoOnTop_ = true;
  std::string moduleId_;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
  kv::ComPtr<ISDKManager> manager_;
  kv::ComPtr<ISDKDDProcessing> processing_;
  kv::ComPtr<IBaseDisplayDlg> owner_;
  std::string vendorLogoFile_;
  kv::gui::CTransparentImage* vendorLogo_;  // children of the dialog
  kv::gui::CTransparentImage* deviceLogo_;
  bool hasDeviceLogo_ = false;
  int32_t neededWidth_ = 0;
};

struct CGuiHeaderBase::Cell {
  bool created = false;
  bool spans = false;
  std::unique_ptr<kv::gui::ControlHost> host;
  kv::ComPtr<IBaseDisplayCtrl> control;
  int32_t kind = 0;
};

template <class Call>
void CGuiHeaderBase::ForEachControl(Call call) const {
  for (const auto& cell : cells_)
    if (cell->created && cell->control) call(cell->control.Get());
}

}  // namespace kv::fparts
