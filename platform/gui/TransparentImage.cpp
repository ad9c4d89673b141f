/*
 * Composes a picture with its background once, at load time, and then paints the finished image.
 * The loaders by file and by resource both end in LoadPicture, which replaces the image and
 * resizes the widget; when they find nothing they leave both as they are.
 */
#include "platform/gui/TransparentImage.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/gui/Appearance.h"
#include "platform/gui/Pictures.h"

namespace kv::gui {

QImage ComposeOverBackground(const QImage& picture, const QColor& background) {
  if (picture.isNull()) return {};
  QImage shown(picture.size(), QImage::Format_ARGB32);
  // Rebuilt from the three channels to drop any alpha, so the composed image is opaque throughout.
  const QColor opaque(background.red(), background.green(), background.blue());
  shown.fill(opaque);
  {
    // The block ends the painter before the pixels are read and changed directly.
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
  }
  // Taken after composing: a fully transparent corner already has the background colour, so the
  // replacement then changes nothing.
  const QRgb key = shown.pixel(0, shown.height() - 1);
  const QRgb fill = opaque.rgba();
  for (int y = 0; y < shown.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    // Matching pixels are replaced anywhere in the picture, not just where they connect to the
    // corner.
    for (int x = 0; x < shown.width(); ++x)
      if (line[x] == key) line[x] = fill;
  }
  return shown;
}

CTransparentImage::CTransparentImage(QWidget* parent) : QWidget(parent), background_(SystemColor(COLOR_BTNFACE)) {}

HRESULT CTransparentImage::LoadFile(const std::string& path) {
  if (const std::optional<Picture> picture = Picture::FromFile(path)) return LoadPicture(*picture);
  return S_OK;
}

HRESULT CTransparentImage::LoadResource(const ResourceModule* module, int32_t id) {
  if (module) return LoadPicture(module->LoadPicture(id));
  return S_OK;
}

HRESULT CTransparentImage::LoadPicture(const Picture& picture) {
  if (picture.IsNone()) return S_OK;
  shown_ = ComposeOverBackground(*picture.Image(), background_);
  // The window takes the picture's size at once, its top-left corner staying where it is.
  resize(shown_.size());
  // Needed for a new picture of the same size, where the resize alone causes no repaint.
  update();
  return S_OK;
}

HRESULT CTransparentImage::GetSize(int32_t* width, int32_t* height) const {
  if (!width || !height) return E_POINTER;
  *width = shown_.width();
  *height = shown_.height();
  return shown_.isNull() ? S_FALSE : S_OK;
}

void CTransparentImage::paintEvent(QPaintEvent* event) {
  if (event->rect().isEmpty()) return;
  QPainter painter(this);
  if (shown_.isNull()) {
    const int right = width() - 1, bottom = height() - 1;
    painter.drawLine(0, 0, right, bottom);
    painter.drawLine(0, bottom, right, 0);
    return;
  }
  // The queued call reads the image when it runs, so a picture loaded in between sets the size,
  // and with this widget as its context it is dropped if the widget is destroyed first.
  if (size() != shown_.size()) {
    // An owner changed the size: the window goes back to the picture's size (after this paint).
    QMetaObject::invokeMethod(
        this, [this] { resize(shown_.size()); }, Qt::QueuedConnection);
    return;
  }
  painter.drawImage(0, 0, shown_);
}

}  // namespace kv::gui
