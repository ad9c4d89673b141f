/*
 * Paints the built-in icons and title bar glyphs with QPainter. StockImage and TitleGlyphPicture
 * are the way in: each looks in its own static array and, while the slot is empty, calls Draw or
 * DrawGlyph and keeps the result for later calls. The drawing code uses fixed pixel coordinates,
 * so a different canvas size means changing the coordinates too.
 */
#include "paramcontrols/StockPictures.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>

#include "paramcontrols/BRVTypes.h"

namespace kv::brv {

namespace {

QImage Canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the background has to be cleared before painting.
  image.fill(Qt::transparent);
  return image;
}

// Sizes the font in pixels, not points, so the letter suits the fixed canvas at any screen
// resolution. Font and pen stay changed on p, so a caller that draws lines afterwards must set its
// pen again.
void Letter(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int pixelSize, bool bold = true) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, text);
}

void Dots(QPainter& p, const QColor& upper, const QColor& lower) {
  p.setPen(Qt::NoPen);
  p.setBrush(upper);
  p.drawEllipse(QRectF(6, 2, 6, 6));
  p.setBrush(lower);
  p.drawEllipse(QRectF(6, 10, 6, 6));
}

void Bubble(QPainter& p, const QString& mark) {
  QPainterPath path;
  path.addRoundedRect(QRectF(2, 2, 28, 21), 6, 6);
  path.moveTo(8, 22);
  path.lineTo(6, 30);
  path.lineTo(15, 22);
  p.setPen(QPen(QColor(64, 64, 64), 1));
  p.setBrush(Qt::white);
  // The tail starts at y = 22, inside the rectangle that ends at 23. simplified() merges the two
  // outlines; otherwise the default odd-even fill would leave the overlap open and the border
  // would cross the bubble.
  p.drawPath(path.simplified());
  Letter(p, QRectF(2, 2, 28, 21), mark, QColor(0, 64, 192), 16);
}

QImage Draw(int32_t id) {
  // Every id from brvImageCritical up gets the 32 pixel canvas and lower ones get 18, so a new
  // small picture needs an id below it.
  const bool message = id >= brvImageCritical;
  QImage image = Canvas(message ? 32 : 18);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor grey(128, 128, 128), red(200, 0, 0), green(0, 160, 0);
  switch (id) {
    case brvImageFolder:
      p.setPen(QColor(128, 96, 0));
      p.setBrush(QColor(255, 210, 60));
      p.drawRect(QRectF(2, 5, 14, 10));
      p.drawRect(QRectF(2, 3, 6, 2));
      break;
    case brvImageMethod:
      p.setPen(QPen(QColor(96, 96, 96), 2.5));
      p.drawLine(QPointF(3, 15), QPointF(15, 3));  // the wrench
      p.setPen(QPen(QColor(128, 64, 0), 2.5));
      p.drawLine(QPointF(3, 3), QPointF(15, 15));  // the hammer's handle
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(64, 64, 64));
      // Painted last so that the hammer's head covers the end of its handle.
      p.drawRect(QRectF(1, 1, 6, 4));
      break;
    case brvImageDialog:
      p.setPen(QColor(64, 64, 64));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 15, 13));
      p.setBrush(QColor(0, 0, 128));
      p.drawRect(QRectF(1.5, 2.5, 15, 2));
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4, 7 + 2 * i), QPointF(14, 7 + 2 * i));
      p.setPen(Qt::NoPen);
      for (const auto& [x, c] :
           std::array<std::pair<double, QColor>, 3>{{{3.5, green}, {7.5, red}, {11.5, QColor(0, 0, 200)}}}) {
        p.setBrush(c);
        p.drawRect(QRectF(x, 13, 3, 1.5));
      }
      break;
    case brvImageInfo:
    case brvImageLocked: Letter(p, QRectF(0, 0, 18, 18), QStringLiteral("i"), grey, 15); break;
    case brvImageInitValue:
      // The box is 14 wide instead of 18, which moves the letter left and leaves the lower right
      // corner to the 0.
      Letter(p, QRectF(0, 0, 14, 18), QStringLiteral("i"), grey, 15);
      Letter(p, QRectF(10, 10, 8, 8), QStringLiteral("0"), grey, 8);
      break;
    case brvImageChanged: Letter(p, QRectF(0, 2, 18, 18), QStringLiteral("*"), QColor(0, 64, 220), 20); break;
    case brvImageDynamic1: Dots(p, green, grey); break;
    case brvImageDynamic2: Dots(p, grey, green); break;
    case brvImageDynOffline: Dots(p, grey, grey); break;
    case brvImageNeeded:
      p.setPen(QColor(128, 96, 0));
      p.setBrush(QColor(255, 220, 0));
      p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
      Letter(p, QRectF(0, 0, 18, 18), QStringLiteral("?"), Qt::black, 12);
      break;
    case brvImageError:
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      p.drawEllipse(QRectF(1, 1, 16, 16));
      Letter(p, QRectF(0, 0, 18, 18), QStringLiteral("!"), Qt::white, 12);
      break;
    case brvImageRangeErr:
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      p.drawRect(QRectF(1, 1, 16, 16));
      Letter(p, QRectF(0, 0, 18, 18), QStringLiteral("<!>"), Qt::white, 9);
      break;
    case brvImageInputErr: {
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      p.drawRect(QRectF(1, 1, 16, 16));
      Letter(p, QRectF(0, -2, 18, 16), QStringLiteral("!"), Qt::white, 11);
      QPainterPath wave(QPointF(3, 14));
      wave.cubicTo(QPointF(6, 11), QPointF(9, 17), QPointF(12, 14));
      wave.cubicTo(QPointF(13, 13), QPointF(14, 13), QPointF(15, 14));
      p.setPen(QPen(Qt::white, 1.2));
      // drawPath would otherwise also fill the open curve with the red brush still set.
      p.setBrush(Qt::NoBrush);
      p.drawPath(wave);
      break;
    }
    case brvImageCritical:
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      p.drawEllipse(QRectF(1, 1, 30, 30));
      p.setPen(QPen(Qt::white, 4));
      p.drawLine(QPointF(10, 10), QPointF(22, 22));
      p.drawLine(QPointF(22, 10), QPointF(10, 22));
      break;
    case brvImageExclamation: {
      QPainterPath t(QPointF(16, 2));
      t.lineTo(31, 29);
      t.lineTo(1, 29);
      t.closeSubpath();
      p.setPen(QPen(QColor(128, 96, 0), 1));
      p.setBrush(QColor(255, 220, 0));
      p.drawPath(t);
      // Centred between y = 8 and 30, below the middle of the canvas, where the triangle is wide
      // enough for the mark.
      Letter(p, QRectF(0, 8, 32, 22), QStringLiteral("!"), Qt::black, 18);
      break;
    }
    case brvImageQuestion: Bubble(p, QStringLiteral("?")); break;
    case brvImageInformation: Bubble(p, QStringLiteral("i")); break;
    default: break;  // blank
  }
  return image;
}

QImage DrawGlyph(TitleGlyph glyph, bool grey) {
  QImage image = Canvas(16);
  QPainter p(&image);
  const QColor c = grey ? QColor(128, 128, 128) : QColor(Qt::black);
  p.setPen(QPen(c, 1));
  switch (glyph) {
    case TitleGlyph::Close:
      p.setPen(QPen(c, 2));
      p.drawLine(4, 4, 11, 11);
      p.drawLine(11, 4, 4, 11);
      break;
    case TitleGlyph::Maximize:
      p.drawRect(3, 3, 9, 9);
      // Doubles the frame's top edge to suggest a window's title bar.
      p.drawLine(3, 4, 12, 4);
      break;
    case TitleGlyph::Restore:
      p.drawRect(5, 2, 8, 7);
      p.drawLine(5, 3, 13, 3);
      p.fillRect(3, 6, 8, 7, Qt::transparent);
      // Under SourceOver a transparent fill changes nothing; Source replaces the pixels and so
      // erases the part of the rear window that the front one, drawn next, covers.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(3, 6, 8, 7, Qt::transparent);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      p.drawRect(2, 6, 8, 7);
      p.drawLine(2, 7, 10, 7);
      break;
  }
  return image;
}

}  // namespace

kv::gui::Picture StockImage(int32_t id) {
  static std::array<kv::gui::Picture, kStockImageCount> images;
  if (id < 0 || id >= kStockImageCount) return {};
  // Shares the slot of brvImageInfo, so one picture serves both ids and the slot of brvImageLocked
  // stays empty.
  if (id == brvImageLocked) return StockImage(brvImageInfo);  // the same picture
  if (images[std::size_t(id)].IsNone()) images[std::size_t(id)] = kv::gui::Picture::FromImage(Draw(id));
  return images[std::size_t(id)];
}

kv::gui::Picture TitleGlyphPicture(TitleGlyph glyph, bool grey) {
  static std::array<kv::gui::Picture, 6> glyphs;
  // Two slots per glyph, normal then grey: the glyph with value 1 in grey uses slot 3. Six slots
  // cover glyph values 0 to 2, so a fourth glyph needs a larger array.
  const std::size_t i = std::size_t(glyph) * 2 + (grey ? 1 : 0);
  if (glyphs[i].IsNone()) glyphs[i] = kv::gui::Picture::FromImage(DrawGlyph(glyph, grey));
  return glyphs[i];
}

}  // namespace kv::brv
