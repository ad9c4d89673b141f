#include "genericframe/FrameResources.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <vector>

#include "platform/gui/Pictures.h"
#include "platform/trace/Discard.h"

namespace kv::gframe {

namespace {

// The glyphs the strips are drawn from.
enum class Glyph {
  Blank,
  Home,
  First,
  Back,
  Forward,
  Last,
  Help,
  Tree,
  Header,
  Picture,
  Folder,
  Page,
  Value,
  Gear,
  Module,
  Edit
};

// One drawing step of a glyph: 'b' brush and 'p' pen colour (0xRRGGBB), 'r' rectangle and 'e'
// ellipse (x, y, width, height), 'l' line (x1, y1, x2, y2), 'g' polygon (points as x, y pairs),
// 't' a question mark centred in a rectangle.
struct Step {
  char op;
  std::vector<int> v;
};
using Steps = std::vector<Step>;

constexpr int kFill = 0xF0C83C;
constexpr int kBlue = 0x285AC8;
constexpr int kWhite = 0xFFFFFF;
constexpr int kBlack = 0x000000;

// The steps of every glyph, in the order of Glyph.
const std::vector<Steps>& GlyphTable() {
  static const std::vector<Steps> table{
      {},                                                                               // Blank
      {{'b', {kFill}}, {'g', {2, 8, 8, 2, 14, 8, 12, 8, 12, 14, 4, 14, 4, 8}}},         // Home
      {{'b', {kBlack}}, {'r', {3, 3, 1, 10}}, {'g', {13, 3, 5, 8, 13, 13}}},            // First
      {{'b', {kBlack}}, {'g', {11, 3, 4, 8, 11, 13}}},                                  // Back
      {{'b', {kBlack}}, {'g', {5, 3, 12, 8, 5, 13}}},                                   // Forward
      {{'b', {kBlack}}, {'g', {3, 3, 11, 8, 3, 13}}, {'r', {12, 3, 1, 10}}},            // Last
      {{'b', {kBlue}}, {'e', {1, 1, 13, 13}}, {'p', {kWhite}}, {'t', {1, 1, 14, 14}}},  // Help
      {{'l', {4, 2, 4, 13}},
       {'l', {4, 6, 9, 6}},
       {'l', {4, 12, 9, 12}},
       {'b', {kFill}},
       {'r', {9, 4, 5, 4}},
       {'r', {9, 10, 5, 4}},
       {'r', {2, 1, 4, 3}}},                                                                        // Tree
      {{'b', {kWhite}}, {'r', {1, 2, 13, 11}}, {'b', {kBlue}}, {'r', {1, 2, 13, 4}}},               // Header
      {{'b', {0x96D2FF}}, {'r', {1, 2, 13, 11}}, {'b', {0x3C963C}}, {'g', {2, 12, 6, 6, 10, 12}}},  // Picture
      {{'b', {kFill}}, {'r', {1, 4, 13, 9}}, {'r', {1, 2, 5, 2}}},                                  // Folder
      {{'b', {kWhite}}, {'r', {3, 1, 10, 13}}, {'l', {5, 5, 11, 5}}, {'l', {5, 8, 11, 8}}},         // Page
      {{'b', {kWhite}}, {'r', {1, 4, 13, 7}}, {'l', {3, 7, 8, 7}}},                                 // Value
      {{'b', {0xA0A0A0}}, {'e', {2, 2, 11, 11}}, {'b', {kWhite}}, {'e', {6, 6, 3, 3}}},             // Gear
      {{'b', {0x5AA05A}}, {'r', {1, 1, 13, 13}}, {'l', {1, 5, 14, 5}}},                             // Module
      {{'b', {kWhite}}, {'r', {1, 3, 13, 9}}, {'l', {4, 5, 4, 10}}},                                // Edit
  };
  return table;
}

void DrawGlyph(QPainter& p, Glyph glyph, int x) {
  p.save();
  p.translate(x, 0);
  p.setPen(QPen(QColor(32, 32, 32), 1));
  for (const Step& step : GlyphTable().at(static_cast<std::size_t>(glyph))) {
    const std::vector<int>& v = step.v;
    switch (step.op) {
      case 'b': p.setBrush(QColor(QRgb(v[0]))); break;
      case 'p': p.setPen(QColor(QRgb(v[0]))); break;
      case 'r': p.drawRect(v[0], v[1], v[2], v[3]); break;
      case 'e': p.drawEllipse(v[0], v[1], v[2], v[3]); break;
      case 'l': p.drawLine(v[0], v[1], v[2], v[3]); break;
      case 't': p.drawText(QRect(v[0], v[1], v[2], v[3]), Qt::AlignCenter, "?"); break;
      case 'g': {
        QPolygon polygon;
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) polygon << QPoint(v[i], v[i + 1]);
        p.drawPolygon(polygon);
        break;
      }
      default: break;
    }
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
  module.AddPicture(kTreeIconStrip, [] {
    return Strip({G::Folder, G::Folder, G::Value, G::Gear, G::Module, G::Edit});
  });
}

}  // namespace

const kv::gui::ResourceModule& FrameResources() {
  static kv::gui::ResourceModule resources("KvGenericFrame");
  static const bool filled = (Fill(resources), true);
  kv::Discard(filled);
  return resources;
}

}  // namespace kv::gframe
