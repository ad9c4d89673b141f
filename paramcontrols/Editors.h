#pragma once
// The row's private editors (BRVCheck, BRVDropList, BRVBitList) and the inert BRVArray
// control, and the helpers every control of the library uses to answer IWidgetControl.

#include <functional>

#include <QComboBox>
#include <QPointer>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/ControlSupport.h"
#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"

namespace kv::brv {

// IWidgetControl for a control whose widget is `widget` and whose site link is `site_`.
#define BRV_WIDGET_CONTROL(widget)                        \
  HRESULT GetWidget(QWidget** out) override {             \
    if (!out) return E_POINTER;                           \
    *out = (widget);                                      \
    return *out ? S_OK : E_UNEXPECTED;                    \
  }                                                       \
  HRESULT SetSite(kv::gui::IControlSite* site) override { \
    site_.Set(site);                                      \
    return S_OK;                                          \
  }

// The drop list's combo box: tells when its list drops down, and keeps its selection against
// the user while locked.
class DropListCombo final : public QComboBox {
public:
  explicit DropListCombo(QWidget* parent) : QComboBox(parent) {}
  void SetLocked(bool locked) { locked_ = locked; }
  bool Locked() const { return locked_; }
  std::function<void()> onDropDown;
  void showPopup() override;

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

private:
  bool locked_ = false;
};

// The class objects of the editors, for the library's class table.
HRESULT CreateBRVCheck(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVDropList(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVBitList(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVArray(IUnknown* outer, REFIID iid, void** ppv);
HRESULT CreateBRVImageList(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace kv::brv
