/*
 * Draws the state pictures with QPainter, decodes the state value delivered to a control, and
 * unescapes tool-tip texts. The first StatePicture call draws the whole table, and later calls
 * only look up in it, as the icon widget does on each paint. ReadDeliveredState touches no widget:
 * it returns the index and tip text for its caller to apply.
 */
#include "displaycontrols/controlbase/StateIcon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "platform/variant/Variant.h"

namespace kv::display {

namespace {

// Index 10 and an index without a case give a transparent image, not a null one, so callers can
// still draw it.
QImage DrawPicture(int32_t index) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (index == 10) return image;  // empty
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ball(1.5, 1.5, 13, 13);
  auto drawBall = [&](const QColor& fill) {
    p.setPen(QPen(fill.darker(150), 1));
    p.setBrush(fill);
    p.drawEllipse(ball);
  };
  // Leaves its own pen colour and bold font in the painter, so a case that draws lines after it
  // sets the pen again.
  auto glyph = [&](const QString& text, const QColor& colour) {
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
  };
  auto arrows = [&](const QColor& a, const QColor& b) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(a, 2));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
    // arcs run from 30 to 180 and from 210 to 360 degrees, which leaves two gaps of 30 degrees.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
    p.setPen(QPen(b, 2));
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
  };
  switch (index) {
    case 0:
      drawBall(QColor(250, 215, 40));
      glyph("?", QColor(20, 40, 200));
      break;
    case 1: {
      drawBall(QColor(215, 30, 30));
      QPainterPath flash;
      flash.moveTo(9, 2);
      flash.lineTo(5, 9);
      flash.lineTo(8, 9);
      flash.lineTo(6, 14);
      flash.lineTo(11, 7);
      flash.lineTo(8, 7);
      flash.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 240, 80));
      p.drawPath(flash);
      break;
    }
    case 2:
      drawBall(QColor(30, 70, 200));
      glyph("*", Qt::white);
      break;
    case 3:
      glyph("i", QColor(230, 190, 20));
      p.setPen(QColor(30, 70, 200));
      p.drawEllipse(QRectF(10, 1, 4, 4));
      break;
    case 4: glyph("i", QColor(230, 190, 20)); break;
    case 5: arrows(Qt::gray, Qt::darkGray); break;
    case 6: arrows(QColor(210, 30, 30), QColor(30, 70, 200)); break;
    case 7: arrows(QColor(30, 70, 200), QColor(210, 30, 30)); break;
    case 8: glyph("!", QColor(215, 30, 30)); break;
    case 9: {
      QPainterPath triangle;
      triangle.moveTo(8, 1);
      triangle.lineTo(15, 14.5);
      triangle.lineTo(1, 14.5);
      triangle.closeSubpath();
      p.setPen(QPen(QColor(120, 90, 0), 1));
      p.setBrush(QColor(250, 215, 40));
      p.drawPath(triangle);
      // Comes after the triangle so that the mark lies on top of the fill.
      glyph("!", Qt::black);
      break;
    }
    case 11: drawBall(QColor(150, 150, 150)); break;
    case 12: drawBall(QColor(40, 190, 60)); break;
    case 13: drawBall(QColor(250, 215, 40)); break;
    case 14: drawBall(QColor(215, 30, 30)); break;
    case 15:
      drawBall(QColor(215, 30, 30));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3, 4, 10, 8));
      p.setPen(QPen(QColor(215, 30, 30), 2));
      p.drawLine(QPointF(4.5, 8), QPointF(7, 10.5));
      p.drawLine(QPointF(7, 10.5), QPointF(12, 4.5));
      break;
    case 16:
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      // The dots start at x = 2, 6.5 and 11.
      for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(2 + i * 4.5, 10, 2.5, 2.5));
      break;
    case 17:
      drawBall(QColor(30, 70, 200));
      glyph("*", QColor(230, 30, 30));
      break;
    default: break;
  }
  return image;
}

}  // namespace

const QImage& StatePicture(int32_t index) {
  // Initialised once, on the first call. Some pictures draw text, which needs a running
  // QGuiApplication, so that call must not come before the application object exists.
  static const std::array<QImage, kStatePictureCount> pictures = [] {
    std::array<QImage, kStatePictureCount> all;
    for (int32_t i = 0; i < kStatePictureCount; ++i) all[static_cast<size_t>(i)] = DrawPicture(i);
    return all;
  }();
  // A static null image, because the function returns a reference that must outlive the call.
  static const QImage none;
  if (index < 0 || index >= kStatePictureCount) return none;
  return pictures[static_cast<size_t>(index)];
}

std::string EscapeToolTipText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both characters of a pair are consumed together, so an escaped backslash followed by n
    // yields a backslash and the letter n, not a line feed. The length test keeps a lone backslash
    // at the end of the text.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A plain VT_I4 carries the index alone and leaves tipChanged at its default. A one-dimensional
// variant array of three or more elements carries index, error code and error text, and further
// elements are ignored. Any other shape returns the default result.
DeliveredState ReadDeliveredState(const Variant& state, const CBaseDisplayCtrl& ctrl,
                                  const CDisplayVariable* variable) {
  DeliveredState result;
  if (state.Type() == VT_I4) {
    result.state = state.I4();
    return result;
  }
  if (state.Type() != (VT_ARRAY | VT_VARIANT) || state.Array().Dimensions() != 1 || state.Array().Count() < 3)
    return result;
  const SafeArray& array = state.Array();
  Variant element[3];
  Variant converted[3];
  // Counting from the lower bound accepts arrays that start at 1 as well as at 0.
  for (int32_t i = 0; i < 3; ++i)
    if (FAILED(array.GetElement(array.LowerBound() + i, element[i]))) return result;
  // All three conversions must succeed before the result is touched, so a bad element never leaves
  // a new index without its tip.
  if (FAILED(VariantChangeType(converted[0], element[0], VT_I4)) ||
      FAILED(VariantChangeType(converted[1], element[1], VT_I4)) ||
      FAILED(VariantChangeType(converted[2], element[2], VT_BSTR)))
    return result;
  result.state = converted[0].I4();
  result.tipChanged = true;
  const int32_t code = converted[1].I4();
  // With code 0 tipText keeps its default while tipChanged is already true, so the caller can tell
  // this from a delivery without tip information.
  if (code != 0) {
    const std::string errorText = variable ? CBaseDisplayCtrl::GetLanguageText(*variable, converted[2].Bstr())
                                           : LanguageText(converted[2].Bstr(), "en");
    // The labels are joined to the values without a separator, so any space or colon must come
    // from the label itself. GetGuiLabel can throw when the model call fails.
    result.tipText = ctrl.GetGuiLabel("toolInfoStateErrorText") + errorText + "\r\n" +
                     ctrl.GetGuiLabel("toolInfoStateErrorCode") + std::to_string(code);
  }
  return result;
}

CStateIconWnd::CStateIconWnd(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  // Set by hand because SetStateIndex(-1) on a new icon returns early and would never write the
  // name.
  setAccessibleName(QStringLiteral("state(-1)"));
}

void CStateIconWnd::SetStateIndex(int32_t index) {
  if (index == index_) return;  // the same picture: nothing to repaint
  index_ = index;
  setAccessibleName(QStringLiteral("state(%1)").arg(index));
  update();
}

void CStateIconWnd::paintEvent(QPaintEvent*) {
  const QImage& picture = StatePicture(index_);
  // Index -1 gives the null image, so nothing is painted over the background.
  if (picture.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, picture);
}

}  // namespace kv::display
