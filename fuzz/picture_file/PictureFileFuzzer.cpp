// Reads picture bytes of any format as the picture window does (size checked before decoding).
// A picture read must be within the size limit, write back as PNG, read back with the same size
// and pixels, and compose over a background at its own size.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "platform/gui/Pictures.h"
#include "platform/gui/TransparentImage.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "fuzz_picture_file";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

std::vector<uint8_t> Encode(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<uint8_t>(data.begin(), data.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnsureApplication();
  const std::optional<kv::gui::Picture> picture = kv::gui::Picture::FromBytes(std::vector<uint8_t>(data, data + size));
  if (!picture) return 0;
  KV_FUZZ_CHECK(!picture->IsNone());
  KV_FUZZ_CHECK(picture->Width() > 0 && picture->Width() <= kv::gui::kMaxPictureSide);
  KV_FUZZ_CHECK(picture->Height() > 0 && picture->Height() <= kv::gui::kMaxPictureSide);

  const std::optional<kv::gui::Picture> again = kv::gui::Picture::FromPng(picture->ToPng());
  KV_FUZZ_CHECK(again && !again->IsNone());
  KV_FUZZ_CHECK(again->Width() == picture->Width() && again->Height() == picture->Height());
  // Straight (not premultiplied) pixels survive PNG unchanged.
  const QImage& first = *picture->Image();
  if (!first.hasAlphaChannel() || first.format() == QImage::Format_ARGB32)
    KV_FUZZ_CHECK(first.convertToFormat(QImage::Format_ARGB32) ==
                  again->Image()->convertToFormat(QImage::Format_ARGB32));

  const QImage shown = kv::gui::ComposeOverBackground(first, QColor(240, 240, 240));
  KV_FUZZ_CHECK(shown.size() == first.size());
  KV_FUZZ_CHECK(shown.pixelColor(0, shown.height() - 1) == QColor(240, 240, 240));
  return 0;
}

// Seeds: pictures written by the picture layer (PNG) and in the other formats a description may name.
std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  EnsureApplication();
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  {
    QPainter painter(&image);
    painter.fillRect(5, 5, 30, 10, Qt::blue);
  }
  QImage alpha(8, 8, QImage::Format_ARGB32);
  alpha.fill(QColor(0, 128, 0, 100));
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(kv::gui::Picture::FromImage(image).ToPng());
  seeds.push_back(kv::gui::Picture::FromImage(alpha).ToPng());
  for (const char* format : {"BMP", "GIF", "JPG", "PPM", "XPM"}) {
    std::vector<uint8_t> bytes = Encode(image, format);
    if (!bytes.empty()) seeds.push_back(std::move(bytes));
  }
  seeds.push_back(KvFuzzBytes("BM"));
  return seeds;
}
