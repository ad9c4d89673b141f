/*
 * Hosts one picture in a plain widget. The constructor builds the widget with a picture window
 * covering it; SetVariableInfo turns the variable's identifier into a file reference through the
 * presentation model and loads that file, while LoadImage takes a numbered picture drawn here.
 * Size queries run from GetDimension through GetSize to the picture window, with the size recorded
 * at construction standing in while there is no picture.
 */
#include "displaycontrols/image/CImageCtrl.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/TransparentImage.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"

namespace kv::display {

using kv::dtm::ComCallError;

namespace {

// The control's template: 167 x 192 dialog units, the picture window covering it.
constexpr int32_t kTemplateWidthDlu = 167;
constexpr int32_t kTemplateHeightDlu = 192;

// QPainter's one-pixel outline covers one pixel more than the width and height given, hence the
// minus one: at 250 x 312 the frame ends on pixel 249, 311, the image's last.
QImage FramedCross(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, width - 1, height - 1);
  painter.drawLine(0, 0, width - 1, height - 1);
  painter.drawLine(0, height - 1, width - 1, 0);
  return image;
}

QImage ToolboxPicture() {
  QImage image(16, 15, QImage::Format_RGB32);
  image.fill(QColor(192, 192, 192));
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.setBrush(QColor(0, 128, 128));
  painter.drawRect(2, 2, 11, 10);
  painter.setBrush(Qt::yellow);
  painter.drawEllipse(4, 4, 3, 3);
  return image;
}

}  // namespace

// Built on the first call and kept until the process ends, so the address LoadImage passes on
// stays valid.
const kv::gui::ResourceModule& ImageCtrlResources() {
  static const kv::gui::ResourceModule resources = [] {
    kv::gui::ResourceModule module("KvImageCtrl");
    module.AddPicture(101, ToolboxPicture);
    module.AddPicture(202, [] { return FramedCross(250, 312); });
    module.AddString(100, "KvImageCtrl");
    return module;
  }();
  return resources;
}

CImageCtrl::CImageCtrl() {
  widget_ = new QWidget;
  widget_->resize(kv::gui::DialogUnitsToPixelsX(kTemplateWidthDlu), kv::gui::DialogUnitsToPixelsY(kTemplateHeightDlu));
  picture_ = new kv::gui::CTransparentImage(widget_);
  picture_->setGeometry(widget_->rect());
  // Dialog initialisation: the picture window's size is the template size.
  templateWidth_ = picture_->width();
  // Must be read before a load, because the picture window takes the size of the picture it shows.
  templateHeight_ = picture_->height();
}

// The picture window is a child of widget_ and goes with it.
CImageCtrl::~CImageCtrl() { kv::gui::DisposeWidget(widget_); }

HRESULT CImageCtrl::LoadFromFile(const std::string& path) { return picture_->LoadFile(path); }

HRESULT CImageCtrl::LoadImage(int32_t imageHandle, int32_t) {
  return picture_->LoadResource(&ImageCtrlResources(), imageHandle);
}

HRESULT CImageCtrl::SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                                    int32_t, const std::string&, const std::string&, IUnknown* presentation,
                                    IUnknown* sdkManager, IUnknown*, int32_t status) {
  try {
    widget_->setWindowTitle(QString::fromStdString(varId));
    widget_->setObjectName(QString::fromStdString(varId));
    SetStatus(status);
    SetPresentationModel(presentation);
    {
      // Queried as the binding asks, and not used further.
      kv::ComPtr<ISDKManager> manager;
      const HRESULT hr = QueryOptional(sdkManager, manager);
      if (FAILED(hr)) return hr;
    }
    kv::guixml::IGuiXmlModel* model = PresentationModel();
    // A failed result here does not end the binding; the reference query below decides.
    kv::IgnoreFailed(ReadParameterInfo(variable_, varId, labelRef, legend, ParType(), model), "ReadParameterInfo");
    if (!model) return S_FALSE;
    std::string ref;
    const HRESULT hr = model->GetParameterRef(varId, static_cast<kv::guixml::ParType>(ParType()), &ref);
    if (FAILED(hr)) return hr;
    // Stored before the load, so PictureRef() names the file even when it cannot be read.
    pictureRef_ = ref;
    return LoadFromFile(ref);
  } catch (const ComCallError& e) {
    return e.Code();
  }
}

HRESULT CImageCtrl::GetSize(int32_t* dx, int32_t* dy) {
  if (!dx || !dy) return E_POINTER;
  // Only bit 0 counts: styles 1 and 3 give 0 x 0, style 6 leaves the size alone.
  if (displayStyle_ & 1) {
    *dx = 0;
    *dy = 0;
  } else if (picture_->GetSize(dx, dy) != S_OK) {
    *dx = templateWidth_;
    *dy = templateHeight_;
  }
  return S_OK;
}

HRESULT CImageCtrl::GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) {
  if (!labelDx || !controlDx || !unitDx || !dy) return E_POINTER;
  *labelDx = 0;
  *unitDx = 0;
  return GetSize(controlDx, dy);
}

HRESULT CImageCtrl::Disconnect() {
  kv::IgnoreFailed(variable_.DetachObservers(), "DetachObservers");
  return S_OK;
}

// Nothing is repainted; the next size query reads the new value.
HRESULT CImageCtrl::SetDisplayStyle(int32_t displayStyle) {
  displayStyle_ = displayStyle;
  return S_OK;
}

}  // namespace kv::display
