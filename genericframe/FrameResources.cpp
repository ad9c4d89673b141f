#include "genericframe/FrameResources.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <vector>

#include "platform/gui/Pictures.h"

namespace kv::gframe {

namespace {

// The glyphs the strips are drawn from.
enum class Glyph { Blank, Home, First, Back, Forward, Last, Help, Tree, Header, Picture, Folder, Page, Value, Gear, Module, Edit };

void DrawGlyph(QPainter& p, Glyph glyph, int x) {
  p.save();
  p.translate(x, 0);
  p.setPen(QPen(QColor(32, 32, 32), 1));
  const QColor fill(240, 200, 60);
  switch (glyph) {
    case Glyph::Blank:
      break;
    case Glyph::Home:
      p.setBrush(fill);
      p.drawPolygon(QPolygon({QPoint(2, 8), QPoint(8, 2), QPoint(14, 8), QPoint(12, 8), QPoint(12, 14), QPoint(4, 14),
                              QPoint(4, 8)}));
      break;
    case Glyph::First:
      p.setBrush(Qt::black);
      p.drawRect(3, 3, 1, 10);
      p.drawPolygon(QPolygon({QPoint(13, 3), QPoint(5, 8), QPoint(13, 13)}));
      break;
    case Glyph::Back:
      p.setBrush(Qt::black);
      p.drawPolygon(QPolygon({QPoint(11, 3), QPoint(4, 8), QPoint(11, 13)}));
      break;
    case Glyph::Forward:
      p.setBrush(Qt::black);
      p.drawPolygon(QPolygon({QPoint(5, 3), QPoint(12, 8), QPoint(5, 13)}));
      break;
    case Glyph::Last:
      p.setBrush(Qt::black);
      p.drawPolygon(QPolygon({QPoint(3, 3), QPoint(11, 8), QPoint(3, 13)}));
      p.drawRect(12, 3, 1, 10);
      break;
    case Glyph::Help:
      p.setBrush(QColor(40, 90, 200));
      p.drawEllipse(1, 1, 13, 13);
      p.setPen(Qt::white);
      p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, "?");
      break;
    case Glyph::Tree:
      p.drawLine(4, 2, 4, 13);
      p.drawLine(4, 6, 9, 6);
      p.drawLine(4, 12, 9, 12);
      p.setBrush(fill);
      p.drawRect(9, 4, 5, 4);
      p.drawRect(9, 10, 5, 4);
      p.drawRect(2, 1, 4, 3);
      break;
    case Glyph::Header:
      p.setBrush(Qt::white);
      p.drawRect(1, 2, 13, 11);
      p.setBrush(QColor(40, 90, 200));
      p.drawRect(1, 2, 13, 4);
      break;
    case Glyph::Picture:
      p.setBrush(QColor(150, 210, 255));
      p.drawRect(1, 2, 13, 11);
      p.setBrush(QColor(60, 150, 60));
      p.drawPolygon(QPolygon({QPoint(2, 12), QPoint(6, 6), QPoint(10, 12)}));
      break;
    case Glyph::Folder:
      p.setBrush(fill);
      p.drawRect(1, 4, 13, 9);
      p.drawRect(1, 2, 5, 2);
      break;
    case Glyph::Page:
      p.setBrush(Qt::white);
      p.drawRect(3, 1, 10, 13);
      p.drawLine(5, 5, 11, 5);
      p.drawLine(5, 8, 11, 8);
      break;
    case Glyph::Value:
      p.setBrush(Qt::white);
      p.drawRect(1, 4, 13, 7);
      p.drawLine(3, 7, 8, 7);
      break;
    case Glyph::Gear:
      p.setBrush(QColor(160, 160, 160));
      p.drawEllipse(2, 2, 11, 11);
      p.setBrush(Qt::white);
      p.drawEllipse(6, 6, 3, 3);
      break;
    case Glyph::Module:
      p.setBrush(QColor(90, 160, 90));
      p.drawRect(1, 1, 13, 13);
      p.drawLine(1, 5, 14, 5);
      break;
    case Glyph::Edit:
      p.setBrush(Qt::white);
      p.drawRect(1, 3, 13, 9);
      p.drawLine(4, 5, 4, 10);
      break;
  }
  p.restore();
}

QImage Strip(const std::vector<Glyph>& glyphs) {
  QImage image(kStripImageSide * static_cast<int>(glyphs.size()), kStripImageSide, QImage::Format_RGB32);
  image.fill(QColor(0, 128, 128));
  QPainter p(&image);
  for (std::size_t i = 0; i < glyphs.size(); ++i) DrawGlyph(p, glyphs[i], kStripImageSide * static_cast<int>(i));
  return image;
}

QImage HeaderPicture() {
  QImage image(400, 80, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 400, 0);
  gradient.setColorAt(0, QColor(24, 64, 128));
  gradient.setColorAt(1, QColor(200, 215, 235));
  p.fillRect(image.rect(), gradient);
  return image;
}

void Fill(kv::gui::ResourceModule& module) {
  using G = Glyph;
  module.AddPicture(kHeaderPicture, &HeaderPicture);
  module.AddPicture(kNavigationStrip, [] { return Strip({G::Home, G::First, G::Back, G::Forward, G::Last}); });
  module.AddPicture(kModuleToolbarStrip, [] { return Strip({G::Blank}); });
  // Main tool bar: 7 the user-interface help, 10 the device help, 12 to 14 the three toggles.
  module.AddPicture(kMainToolbarStrip, [] {
    return Strip({G::Blank, G::Blank, G::Blank, G::Blank, G::Blank, G::Blank, G::Blank, G::Help, G::Blank, G::Blank,
                  G::Help, G::Blank, G::Tree, G::Header, G::Picture});
  });
  // Tree icons by icon id: root menu, menu, variable, method, module, edit display.
  module.AddPicture(kTreeIconStrip, [] { return Strip({G::Folder, G::Folder, G::Value, G::Gear, G::Module, G::Edit}); });
}

}  // namespace

const kv::gui::ResourceModule& FrameResources() {
  static kv::gui::ResourceModule resources("KvGenericFrame");
  static const bool filled = (Fill(resources), true);
  (void)filled;
  return resources;
}

}  // namespace kv::gframe
