/*
 * Turns a button's size, icon, caption and input state into a plan of what to draw, without a
 * painter or a font: text widths come in through a callback. PlanMenuItemPaint places the icon
 * first, because the icon and its gap decide how much width WrapText may use and where the text is
 * anchored.
 */
#include "paramcontrols/MenuItemGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "paramcontrols/BRVHelpers.h"

namespace kv::brv {

namespace {

QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.mid(b, e - b);
}

}  // namespace

int32_t RoundHalfEven(double v) {
  const double r = std::nearbyint(v);
  // The test is negated so that NaN, which fails every comparison, also ends here instead of
  // reaching the cast, where it would be undefined.
  if (!(r >= -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

QString WrapText(const QString& input, double maxWidth, const TextWidthFn& width) {
  if (maxWidth <= 0) return input;
  QString text = input;
  QString result;
  while (!text.isEmpty()) {
    QString line;
    const qsizetype crlf = text.indexOf(QStringLiteral("\r\n"));
    if (crlf < 0) {
      line = text;
      text.clear();
    } else {
      line = text.left(crlf);
      text = text.mid(crlf + 2);
    }
    line = TrimBlanks(line);
    while (!line.isEmpty()) {
      double w = width(line);
      if (w <= maxWidth) {
        result += QStringLiteral("\r\n") + line;
        line.clear();
        break;
      }
      // A proportional estimate of what fits, refined until it does.
      qsizetype k = line.size();
      while (w > maxWidth && k > 0) {
        // Assumes roughly even character widths. At 10 pixels a character and maxWidth 55, "alpha
        // beta gamma" (160) gives k = floor(55 / 160 * 16) = 5, which measures 50 and fits.
        k = qsizetype(std::floor(maxWidth / w * double(k)));
        w = k > 0 ? width(line.left(k)) : 0;
      }
      if (k <= 0) k = 1;
      // The last blank at or before position k + 1 (positions from 1).
      const qsizetype from = std::min<qsizetype>(k, line.size() - 1);
      // Searching from index k, one past the fitting prefix, keeps a word that ends exactly at the
      // limit: in the example the blank at index 5 leaves "alpha" whole.
      const qsizetype s = line.lastIndexOf(u' ', from);
      if (s > 0) k = s;
      result += QStringLiteral("\r\n") + line.left(k);
      line = line.mid(k);
      qsizetype lead = 0;
      while (lead < line.size() && line[lead] == u' ') ++lead;
      line = line.mid(lead);
    }
  }
  return result.startsWith(QStringLiteral("\r\n")) ? result.mid(2) : result;
}

MenuItemPaintPlan PlanMenuItemPaint(const MenuItemPaintInput& in, const TextWidthFn& width) {
  MenuItemPaintPlan plan;
  const double W = in.width, H = in.height, M = in.margin, f = in.lineHeight;
  double iconWidth = 0;
  if (in.iconWidth >= 1 && in.iconHeight >= 1) {
    iconWidth = in.iconWidth;
    const double x = in.iconAlignment == 0 ? M : in.iconAlignment == 1 ? W - M - iconWidth : (W - iconWidth) / 2;
    const double y = (H - in.iconHeight) / 2;
    plan.drawIcon = true;
    plan.iconLeft = x;
    plan.iconTop = y;
    if (in.disabled && in.autoShadeIcon) {
      plan.shadeIcon = true;
      plan.shadeRect = {RoundHalfEven(x), RoundHalfEven(y), RoundHalfEven(x + iconWidth - 1),
                        RoundHalfEven(y + in.iconHeight - 1)};
    }
    double gap = (f + 2) / 3;
    if (iconWidth / 4 > gap) gap = iconWidth / 4;
    iconWidth += gap;
  }
  plan.textStart = iconWidth;
  if (!in.caption.isEmpty()) {
    const QString text = WrapText(in.caption, W - iconWidth - 2 * M, width);
    const int32_t n = CountLines(text.toStdString());
    const double top = (H - f * n) / 2;
    double x0 = 0, a = 0;
    if (in.alignment == 0) {
      x0 = in.iconAlignment != 0 ? M : iconWidth + M;
      a = 0;
    } else if (in.alignment == 1) {
      x0 = in.iconAlignment == 1 ? W - M - iconWidth : W - M;
      a = 1;
    } else {
      x0 = in.iconAlignment == 0   ? iconWidth + (W - iconWidth) / 2
           : in.iconAlignment == 1 ? (W - iconWidth) / 2
                                   : W / 2;
      a = 0.5;
    }
    plan.grayText = in.disabled;
    const double anchor = RoundHalfEven(x0);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
      const double left = a > 0 ? anchor - a * width(lines[i]) : anchor;
      plan.lines.push_back({lines[i], left, top + f * i});
    }
  }
  // Mode 0 never gets a frame and mode 2 has one at all times; other modes show it only under the
  // pointer or with a focus cue.
  if (in.buttonMode != 0 && (in.mouseOver || (in.hasFocus && in.focusCue) || in.buttonMode == 2)) {
    const bool pressed = (in.leftDown && in.mouseOver) || in.spaceDown;
    plan.frame = pressed ? FrameLook::Sunken : FrameLook::Raised;
  }
  if (in.hasFocus && (in.showFocusRect || (in.focusCue && in.buttonMode == 2))) {
    const int32_t h = in.margin / 2;
    plan.focusRect = true;
    // Both edges are inclusive: with margin 6 and width 100 the rectangle spans 4 to 95, leaving 4
    // pixels on either side.
    plan.focus = {h + 1, h + 1, in.width - h - 2, in.height - h - 2};
  }
  return plan;
}

}  // namespace kv::brv
