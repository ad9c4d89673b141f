#include "framecontrols/header/GuiHeaderBase.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QWidget>

#include <optional>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/base/Logger.h"
#include "displaycontrols/module/CModuleCtrl.h"
#include "displaycontrols/static/CStaticDisplayCtrl.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/TransparentImage.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::fparts {

namespace {

using kv::guixml::MODE_GENERAL;
using kv::guixml::MODE_OFFLINE;
using kv::guixml::MODE_ONLINE;

// Fields at fixed positions: the general ones, then those of the online or the offline data set.
constexpr HeaderFieldEntry kFixedFields[] = {
    {1001, "DEVICENAME", MODE_GENERAL, 0, 0},          {1002, "DEVICETYPE", MODE_GENERAL, 1, 0},
    {1003, "DEVICETAG1", MODE_GENERAL, 0, 1},          {1004, "DEVICETAG2", MODE_GENERAL, 1, 1},
    {1005, "DEVICEMEASUREDVALUE1", MODE_ONLINE, 0, 2}, {1006, "DEVICEMEASUREDVALUE2", MODE_ONLINE, 1, 2},
    {1009, "DEVICESTATUS", MODE_ONLINE, 2, 0},         {1007, "DEVICESAVEDDATE", MODE_OFFLINE, 0, 2},
    {1008, "DEVICESAVEDTIME", MODE_OFFLINE, 1, 2},
};

// The library's strings besides the field mappings (1010 to 1012 are not used by the header).
constexpr std::pair<int32_t, const char*> kOtherStrings[] = {
    {1010, "VENDORWEBADDRESS"}, {1011, "VENDOR"}, {1012, "DEVICE"}, {1013, kDeviceLogoMapping}};

// Window items of the band's dialog.
constexpr int32_t kVendorLogoItem = 228;
constexpr int32_t kDeviceLogoItem = 207;
// Static style bit: text centred vertically.
constexpr int32_t kCentreVertically = 0x200;
// The lamp's state until the device status arrives (yellow).
constexpr int32_t kLampInitialState = 13;

constexpr int32_t kHeaderVarStatic = kv::guixml::HEADERVARTYPE_STATIC;
constexpr int32_t kHeaderVarLed = kv::guixml::HEADERVARTYPE_LED;
constexpr int32_t kHeaderVarLedHandling = kv::guixml::HEADERVARTYPE_LED_HANDLING;
constexpr int32_t kHeaderVarModule = kv::guixml::HEADERVARTYPE_MODULE;

bool IsLamp(int32_t kind) { return kind == kHeaderVarLed || kind == kHeaderVarLedHandling; }

int32_t ControlTypeOf(int32_t kind) {
  switch (kind) {
    case kHeaderVarStatic: return CONTROL_STATIC;
    case kHeaderVarLed: return CONTROL_LED;
    case kHeaderVarLedHandling: return CONTROL_LED_HANDLING;
    case kHeaderVarModule: return CONTROL_MODULE;
    default: return CONTROL_UNKNOWN;
  }
}

// The default vendor logo: a gauge and the product's initials on white (the key colour).
QImage DefaultVendorLogo() {
  QImage image(kDefaultVendorLogoWidth, kDefaultVendorLogoHeight, QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor blue(0, 70, 140);
  painter.setPen(QPen(blue, 5));
  painter.drawArc(QRect(10, 12, 52, 52), 30 * 16, 300 * 16);
  painter.setPen(QPen(QColor(200, 40, 30), 3));
  painter.drawLine(36, 38, 52, 22);
  painter.setPen(Qt::NoPen);
  painter.setBrush(blue);
  painter.drawEllipse(QPoint(36, 38), 4, 4);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(34);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(blue);
  painter.drawText(QRect(70, 8, 120, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ORV"));
  font.setPixelSize(12);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRect(70, 50, 120, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pressure"));
  return image;
}

// A picture file the band can show, or none (an empty name, a file that cannot be read or holds
// no picture).
std::optional<kv::gui::Picture> ReadablePicture(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return kv::gui::Picture::FromFile(path);
}

}  // namespace

const kv::gui::ResourceModule& HeaderResources() {
  static const kv::gui::ResourceModule resources = [] {
    kv::gui::ResourceModule module("KvHeaderCtrl");
    module.AddPicture(kDefaultVendorLogo, DefaultVendorLogo);
    for (const HeaderFieldEntry& entry : kFixedFields) module.AddString(entry.stringId, entry.mapping);
    for (const auto& [id, text] : kOtherStrings) module.AddString(id, text);
    return module;
  }();
  return resources;
}

bool IsHeaderColour(int32_t colour) { return static_cast<uint32_t>(colour) <= 0xFFFFFFu; }

const HeaderFieldEntry* CGuiHeaderBase::FixedFields(int32_t* count) {
  if (count) *count = static_cast<int32_t>(std::size(kFixedFields));
  return kFixedFields;
}

CGuiHeaderBase::CGuiHeaderBase(QWidget* dialog)
    : dialog_(dialog),
      vendorLogo_(new kv::gui::CTransparentImage(dialog)),
      deviceLogo_(new kv::gui::CTransparentImage(dialog)) {
  for (auto& cell : cells_) cell = std::make_unique<Cell>();
  vendorLogo_->setObjectName(QStringLiteral("item%1").arg(kVendorLogoItem));
  deviceLogo_->setObjectName(QStringLiteral("item%1").arg(kDeviceLogoItem));
  vendorLogo_->resize(0, 0);
  deviceLogo_->resize(0, 0);
  deviceLogo_->hide();
}

CGuiHeaderBase::~CGuiHeaderBase() {
  for (auto& cell : cells_) ClearCell(*cell);
}

bool CGuiHeaderBase::HasInterfaces() const { return model_ && manager_ && processing_ && owner_; }

int32_t CGuiHeaderBase::Initialize(const HeaderSetup& setup) {
  if (IsHeaderColour(setup.colour)) {
    const QColor background(setup.colour & 0xFF, (setup.colour >> 8) & 0xFF, (setup.colour >> 16) & 0xFF);
    vendorLogo_->SetBackground(background);
    deviceLogo_->SetBackground(background);
  }
  model_ = setup.model;
  manager_ = setup.manager;
  processing_ = setup.processing;
  owner_ = setup.owner;
  leftLogoOnTop_ = setup.leftLogoOnTop;
  rightLogoOnTop_ = setup.rightLogoOnTop;
  moduleId_ = setup.moduleId;
  functionId_ = setup.functionId;

  if (HasInterfaces()) {
    try {
      Variant logos;
      const HRESULT hr = model_->GetLogo(kv::guixml::LOGO_VENDOR, &logos);
      if (FAILED(hr)) throw hr;
      if (logos.Type() == (VT_ARRAY | VT_VARIANT)) {
        for (const Variant& element : logos.Array().Elements()) {
          Variant text;
          if (FAILED(VariantChangeType(text, element, VT_BSTR))) throw E_FAIL;
          vendorLogoFile_ = text.Bstr();
        }
      }
    } catch (...) {
      Logger::Log("%s", kLogoFailureText);
    }
  }
  LoadVendorLogo();
  LoadDeviceLogo(setup.status);
  return CreateFields(setup.status);
}

void CGuiHeaderBase::LoadVendorLogo() {
  if (const auto picture = ReadablePicture(vendorLogoFile_))
    kv::IgnoreFailed(vendorLogo_->LoadPicture(*picture), "LoadPicture");
  else
    kv::IgnoreFailed(vendorLogo_->LoadResource(&HeaderResources(), kDefaultVendorLogo), "LoadResource");
  int32_t width = 0, height = 0;
  kv::IgnoreFailed(vendorLogo_->GetSize(&width, &height), "GetSize");
  vendorLogo_->resize(width, height);
}

void CGuiHeaderBase::LoadDeviceLogo(int32_t status) {
  hasDeviceLogo_ = false;
  if (!model_) return;
  std::string id, labelRef, statusId;
  kv::guixml::ParType origin = kv::guixml::PAR_VARIABLE;
  kv::guixml::HeaderVarType kind = kv::guixml::HEADERVARTYPE_UNDEF;
  HRESULT hr = model_->GetHeaderVarRef(MODE_GENERAL, kDeviceLogoMapping, &id, &origin, &labelRef, &statusId, &kind);
  if (hr != S_OK)
    hr = model_->GetHeaderVarRef(status != 0 ? MODE_ONLINE : MODE_OFFLINE, kDeviceLogoMapping, &id, &origin, &labelRef,
                                 &statusId, &kind);
  if (hr != S_OK) return;
  std::string file;
  if (FAILED(model_->GetParameterRef(id, origin, &file))) return;
  const auto picture = ReadablePicture(file);
  if (!picture) return;
  kv::IgnoreFailed(deviceLogo_->LoadPicture(*picture), "LoadPicture");
  deviceLogo_->resize(picture->Width(), picture->Height());
  deviceLogo_->show();
  hasDeviceLogo_ = true;
}

int32_t CGuiHeaderBase::CreateFields(int32_t status) {
  if (!HasInterfaces()) return 1;
  try {
    for (const HeaderFieldEntry& entry : kFixedFields) {
      if (entry.mode == MODE_ONLINE && status == 0) continue;
      if (entry.mode == MODE_OFFLINE && status != 0) continue;
      CreateField(entry.mapping, entry.mode, status, entry.row, entry.column);
    }
    const int32_t freeMode = status != 0 ? MODE_ONLINE : MODE_OFFLINE;
    for (int32_t r = 0; r < kHeaderRows; ++r)
      for (int32_t c = 0; c < kHeaderColumns; ++c)
        CreateField("V" + std::to_string(r) + "H" + std::to_string(c), freeMode, status, r, c);
    cells_[HeaderCell(2, 0)]->spans =
        cells_[HeaderCell(2, 0)]->created && !cells_[HeaderCell(2, 1)]->created && !cells_[HeaderCell(2, 2)]->created;
    Layout(dialog_->rect());
  } catch (...) {
    kv::IgnoreFailure();
    return 1;
  }
  return 0;
}

bool CGuiHeaderBase::CreateField(const std::string& mapping, int32_t mode, int32_t status, int32_t row,
                                 int32_t column) {
  if (row < 0 || row >= kHeaderRows || column < 0 || column >= kHeaderColumns) return false;
  Cell& cell = *cells_[HeaderCell(row, column)];
  if (cell.created || !model_) return false;

  std::string id, labelRef, statusId;
  kv::guixml::ParType origin = kv::guixml::PAR_VARIABLE;
  kv::guixml::HeaderVarType headerKind = kv::guixml::HEADERVARTYPE_UNDEF;
  if (model_->GetHeaderVarRef(static_cast<kv::guixml::Mode>(mode), mapping, &id, &origin, &labelRef, &statusId,
                              &headerKind) != S_OK ||
      id.empty())
    return false;
  int32_t kind = headerKind;
  if (kind == kv::guixml::HEADERVARTYPE_UNDEF) kind = row == 2 && column == 0 ? kHeaderVarLed : kHeaderVarStatic;

  cell.kind = kind;
  cell.host = kv::gui::ControlHost::Create(
      kind == kHeaderVarModule ? kv::display::kModuleCtrlProgId : kv::display::kStaticDisplayCtrlProgId, dialog_);
  if (cell.host) cell.control = cell.host->As<IBaseDisplayCtrl>();
  if (!cell.control) {
    ClearCell(cell);
    return false;
  }
  cell.host->Move(0, 0, 0, 0);
  cell.host->SetVisible(true);
  kv::ComPtr<kv::display::IStaticDisplayCtrl> statics;
  if (kind != kHeaderVarModule) {
    statics = cell.host->As<kv::display::IStaticDisplayCtrl>();
    if (statics) {
      kv::IgnoreFailed(statics->ModifyStyleStatic(kCentreVertically, 0, 0), "ModifyStyleStatic");
      kv::IgnoreFailed(statics->SetInHeader(1, owner_.Get()), "SetInHeader");
    }
  }

  bool bound = false;
  if (kind == kHeaderVarStatic || IsLamp(kind)) {
    if (IsLamp(kind) && row == 2 && column == 0)
      kv::IgnoreFailed(cell.control->SetIsDeviceStatus(1), "SetIsDeviceStatus");
    if (!statusId.empty() && statics) kv::IgnoreFailed(statics->SetStatusVarRef(statusId), "SetStatusVarRef");
    bound = Bind(cell, id, labelRef, std::string(), origin, status);
  } else if (kind == kHeaderVarModule) {
    kv::IgnoreFailed(cell.control->SetBaseDisplayDlg(owner_.Get()), "SetBaseDisplayDlg");
    std::string moduleItem, progId, init;
    int32_t width = 0, height = 0;
    const Variant none;
    bound = model_->GetHeaderCtrlInfo(static_cast<kv::guixml::Mode>(mode), mapping, &moduleItem, &progId, &init, &width,
                                      &height) == S_OK &&
            cell.control->SetFontInfo(none, none, none, Variant(height), Variant(width), none, none) == S_OK &&
            cell.control->SetFunctionID(functionId_) == S_OK && Bind(cell, moduleItem, progId, init, origin, status);
  }
  if (bound && IsLamp(kind)) {
    if (statics) kv::IgnoreFailed(statics->SetStatePosition(DISPLAY_CENTER), "SetStatePosition");
    kv::IgnoreFailed(cell.control->SetIsDeviceStatus(1), "SetIsDeviceStatus");
    kv::IgnoreFailed(cell.control->SetState(Variant(kLampInitialState)), "SetState");
  }
  if (bound && kind != kHeaderVarModule) bound = cell.control->EnableObservers(status) == S_OK;
  if (!bound) {
    // A field that could not be bound goes at once, with whatever it attached.
    kv::IgnoreFailed(cell.control->Disconnect(), "Disconnect");
    ClearCell(cell);
    return false;
  }
  cell.created = true;
  return true;
}

bool CGuiHeaderBase::Bind(Cell& cell, const std::string& id, const std::string& labelRef, const std::string& legend,
                          int32_t origin, int32_t status) {
  kv::guixml::VarType varType = kv::guixml::TYPE_UNKNOWN;
  kv::guixml::HandlingType handling = kv::guixml::kREADONLY;
  if (FAILED(model_->GetParameterType(id, static_cast<kv::guixml::ParType>(origin), &varType, &handling))) return false;
  IBaseDisplayCtrl* control = cell.control.Get();
  return SUCCEEDED(control->SetType(origin, varType, ControlTypeOf(cell.kind))) &&
         SUCCEEDED(control->SetModuleID(moduleId_)) && SUCCEEDED(control->SetFunctionID(functionId_)) &&
         SUCCEEDED(control->SetVariableInfo(id, labelRef, legend, 0, std::string(), std::string(), model_.Get(),
                                            manager_.Get(), processing_.Get(), status)) &&
         SUCCEEDED(control->SetState(Variant(int32_t{0})));
}

void CGuiHeaderBase::ClearCell(Cell& cell) {
  cell.created = false;
  cell.spans = false;
  // The control owns its widget: it leaves the band with the control, so that the band's widget
  // never deletes it under a control that someone else still holds.
  if (cell.host)
    if (QWidget* widget = cell.host->Widget()) widget->setParent(nullptr);
  cell.control.Reset();
  cell.host.reset();
  cell.kind = 0;
}

int32_t CGuiHeaderBase::Layout(const QRect& rect) {
  HeaderLayoutInput input;
  input.right = rect.x() + rect.width();
  for (int32_t i = 0; i < kHeaderCells; ++i) {
    const Cell& cell = *cells_[i];
    if (!cell.created || !cell.control) continue;
    HeaderCellMeasure& m = input.cells[i];
    m.created = true;
    m.spans = cell.spans;
    m.lamp = IsLamp(cell.kind);
    if (FAILED(cell.control->GetDimension(&m.label, &m.value, &m.unit, &m.height))) m = {true, cell.spans, m.lamp};
  }
  int32_t width = 0, height = 0;
  kv::IgnoreFailed(vendorLogo_->GetSize(&width, &height), "GetSize");
  input.vendor = {true, rightLogoOnTop_, width};
  width = height = 0;
  if (hasDeviceLogo_) kv::IgnoreFailed(deviceLogo_->GetSize(&width, &height), "GetSize");
  input.device = {hasDeviceLogo_, leftLogoOnTop_, width};
  const HeaderLayoutResult layout = kv::fparts::Layout(input);

  // Widths, column by column and row by row; a refusal ends the telling.
  bool telling = true;
  for (int32_t c = 0; c < kHeaderColumns && telling; ++c)
    for (int32_t r = 0; r < kHeaderRows && telling; ++r) {
      const int32_t i = HeaderCell(r, c);
      if (!input.cells[i].created) continue;
      const HeaderCellPlacement& p = layout.cells[i];
      telling = SUCCEEDED(cells_[i]->control->SetLayout(p.labelWidth, p.valueWidth, p.unitWidth));
    }
  for (int32_t i = 0; i < kHeaderCells; ++i) {
    const Cell& cell = *cells_[i];
    if (!input.cells[i].created || !cell.host) continue;
    const HeaderCellPlacement& p = layout.cells[i];
    cell.host->Move(p.x, p.y, p.width, p.height);
    cell.host->SetVisible(p.visible);
  }
  PlaceLogos(layout);
  neededWidth_ = layout.neededWidth;
  return layout.neededHeight;
}

void CGuiHeaderBase::PlaceLogos(const HeaderLayoutResult& layout) {
  int32_t width = 0, height = 0;
  kv::IgnoreFailed(vendorLogo_->GetSize(&width, &height), "GetSize");
  vendorLogo_->setGeometry(layout.vendorLeft, 0, width, height);
  vendorLogo_->setVisible(layout.vendorLogoShown);
  if (!hasDeviceLogo_) {
    deviceLogo_->hide();
    return;
  }
  kv::IgnoreFailed(deviceLogo_->GetSize(&width, &height), "GetSize");
  deviceLogo_->setGeometry(0, 0, width, height);
  deviceLogo_->setVisible(layout.deviceLogoShown);
}

void CGuiHeaderBase::RemoveFields(int32_t reconnect) {
  for (auto& cell : cells_) {
    if (!cell->created) continue;
    cell->created = false;
    if (cell->control) kv::IgnoreFailed(cell->control->Disconnect(), "Disconnect");
    ClearCell(*cell);
  }
  if (reconnect == 0) {
    model_.Reset();
    manager_.Reset();
    processing_.Reset();
  }
  if (reconnect != 1) owner_.Reset();
}

void CGuiHeaderBase::OnLanguageIDChange(IUnknown* model) {
  const auto presentation = QueryAs<kv::guixml::IGuiXmlModel>(model);
  ForEachControl([&](IBaseDisplayCtrl* control) {
    kv::IgnoreFailed(control->OnLanguageIDChange(presentation.Get()), "OnLanguageIDChange");
  });
}

bool CGuiHeaderBase::Created(int32_t row, int32_t column) const { return cells_[HeaderCell(row, column)]->created; }
bool CGuiHeaderBase::Spans(int32_t row, int32_t column) const { return cells_[HeaderCell(row, column)]->spans; }
int32_t CGuiHeaderBase::Kind(int32_t row, int32_t column) const { return cells_[HeaderCell(row, column)]->kind; }
IBaseDisplayCtrl* CGuiHeaderBase::Control(int32_t row, int32_t column) const {
  return cells_[HeaderCell(row, column)]->control.Get();
}
kv::gui::ControlHost* CGuiHeaderBase::Host(int32_t row, int32_t column) const {
  return cells_[HeaderCell(row, column)]->host.get();
}

}  // namespace kv::fparts
