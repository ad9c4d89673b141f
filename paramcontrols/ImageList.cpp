// The state icon store (KvParamControls.BRVImageList).
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <map>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ControlSupport.h"
#include "paramcontrols/Editors.h"
#include "paramcontrols/StockPictures.h"
#include "platform/com/ComServer.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/WidgetDisposal.h"

namespace kv::brv {

namespace {

constexpr const char* kImageListSource = "BRVImageList";

// Invisible at run time; in a designer it paints three stacked cards.
class ImageListWidget final : public QWidget {
public:
  // The site link belongs to the control; the widget keeps a reference to it and so reads the
  // current user mode at each paint.
  explicit ImageListWidget(const SiteLink& site) : site_(site) {
    setFocusPolicy(Qt::NoFocus);
    resize(32, 32);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (site_.UserMode()) return;
    QPainter p(this);
    const int sw = width() - 1, sh = height() - 1;
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(kv::gui::SystemColor(kv::gui::COLOR_BTNFACE));
    p.drawRect(0, 0, sw - 1, sh - 1);
    p.setBrush(Qt::white);
    // Three cards of equal size, each 3 pixels further right and down. At 32 by 32, sw is 31, so
    // the cards run from 3 to 21, from 6 to 24 and from 9 to 27.
    for (int i = 1; i <= 3; ++i)
      p.drawRect(QRect(QPoint(3 * i, 3 * i), QPoint(sw - 1 + 3 * i - 12, sh - 1 + 3 * i - 12)));
  }

private:
  const SiteLink& site_;
};

// Pictures by 16-bit id. The ids below kStockImageCount start out filled with the stock pictures;
// they can be replaced but not removed, while ids above them can be added and removed freely.
class BRVImageList final : public kv::ComObject<BRVImageList, IBRVImageList, IWidgetControl> {
public:
  BRVImageList() : widget_(new ImageListWidget(site_)) {
    for (int32_t id = 0; id < kStockImageCount; ++id) images_[int16_t(id)] = StockImage(id);
  }
  ~BRVImageList() override { kv::gui::DisposeWidget(widget_); }
  BRV_WIDGET_CONTROL(widget_.data())

  HRESULT get_Image(int32_t imageId, kv::gui::Picture* picture) override {
    if (!picture) return E_POINTER;
    return Guard([&] {
      const auto it = images_.find(Id(imageId));
      // An unknown id raises an error and leaves the caller's picture as it was.
      if (it == images_.end()) RaiseError(kErrNoArrayElement, std::string(kImageListSource));
      *picture = it->second;
    });
  }

  HRESULT put_Image(int32_t imageId, const kv::gui::Picture& picture) override {
    return Guard([&] {
      const int16_t id = Id(imageId);
      const auto it = images_.find(id);
      // Storing an empty picture means removal. For an id that is not there this succeeds without
      // doing anything, for a stock id it raises an error, and otherwise the entry goes.
      if (picture.IsNone()) {
        if (it == images_.end()) return;
        if (id < kStockImageCount) RaiseError(kErrCannotRemove, std::string(kImageListSource));
        images_.erase(it);
        return;
      }
      images_[id] = picture;
    });
  }

  HRESULT GetNextFreeImageIndex(int32_t* imageId) override {
    if (!imageId) return E_POINTER;
    return Guard([&] {
      // The map is sorted, so its last key is the highest. Gaps are not reused: ids 0, 1 and 5
      // give 6, not 2.
      const int32_t highest = images_.empty() ? -1 : images_.rbegin()->first;
      // After 32767 there is no further 16-bit id, so this is an overflow even when lower ids are
      // free.
      if (highest >= 32767) RaiseError(kErrOverflow, std::string(kImageListSource));
      *imageId = highest + 1;
    });
  }

private:
  // An id as the 16-bit array index it is: overflow beyond 16 bits, no element below 0.
  static int16_t Id(int32_t imageId) {
    // Both tests come before the narrowing, which would otherwise turn 65536 into 0. Their order
    // decides the error: -40000 is an overflow, -1 a missing element.
    if (imageId < -32768 || imageId > 32767) RaiseError(kErrOverflow, std::string(kImageListSource));
    if (imageId < 0) RaiseError(kErrNoArrayElement, std::string(kImageListSource));
    return int16_t(imageId);
  }

  // Must stay declared before widget_, whose initialiser passes a reference to it.
  SiteLink site_;
  QPointer<ImageListWidget> widget_;
  std::map<int16_t, kv::gui::Picture> images_;
};

}  // namespace

HRESULT CreateBRVImageList(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVImageList>(outer, iid, ppv);
}

}  // namespace kv::brv
