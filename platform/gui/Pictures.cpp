/*
 * Moves images between three forms: a shared in-memory QImage, encoded bytes or files, and PNG
 * byte arrays inside variants. The decoding entry points all pass through ReadLimited, so one size
 * limit covers them, while FromImage takes an image already in memory at any size. A
 * ResourceModule draws its pictures on demand and caches them, and the key-colour functions and
 * ImageStrip work on plain QImages without touching Picture.
 */
#include "platform/gui/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::gui {

Picture Picture::FromImage(const QImage& image) {
  Picture p;
  if (!image.isNull()) p.image_ = std::make_shared<const QImage>(image);
  return p;
}

namespace {

// Reads one picture; the size is checked before anything is decoded. format null: by content.
std::optional<QImage> ReadLimited(QIODevice* device, const char* format) {
  // A given format restricts the reader to that decoder, because detection by content is switched
  // off with it; with null the bytes alone decide, whatever a file's name suggests.
  QImageReader reader(device, format ? QByteArray(format) : QByteArray());
  reader.setDecideFormatFromContent(format == nullptr);
  const QSize size = reader.size();
  // A reader that cannot tell the size is refused as well, since the picture would otherwise be
  // decoded unmeasured. A side of 2048 passes and 2049 does not.
  if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  // Measured again after decoding, so the limit holds for the image itself and not just for the
  // size announced beforehand.
  if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide) return std::nullopt;
  return image;
}

std::optional<Picture> FromBuffer(const std::vector<uint8_t>& bytes, const char* format) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  const std::optional<QImage> image = ReadLimited(&buffer, format);
  if (!image) return std::nullopt;
  return Picture::FromImage(*image);
}

}  // namespace

std::optional<Picture> Picture::FromPng(const std::vector<uint8_t>& bytes) { return FromBuffer(bytes, "png"); }

std::optional<Picture> Picture::FromBytes(const std::vector<uint8_t>& bytes) { return FromBuffer(bytes, nullptr); }

std::optional<Picture> Picture::FromFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const std::optional<QImage> image = ReadLimited(&file, nullptr);
  if (!image) return std::nullopt;
  return FromImage(*image);
}

std::optional<Picture> Picture::FromVariant(const Variant& value) {
  // Empty is a valid stored state: the result is an optional that holds a none picture, which
  // callers must tell apart from nullopt.
  if (value.IsEmpty()) return Picture();
  if (value.Type() != (VT_ARRAY | VT_UI1)) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(value.Array().Count());
  for (const Variant& e : value.Array().Elements()) bytes.push_back(e.UI1());
  // PNG only, matching what ToVariant writes; a byte array holding another format gives nullopt
  // here although FromBytes might read it.
  return FromPng(bytes);
}

int32_t Picture::Width() const { return image_ ? image_->width() : 0; }
int32_t Picture::Height() const { return image_ ? image_->height() : 0; }

std::vector<uint8_t> Picture::ToPng() const {
  if (!image_) return {};
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image_->save(&buffer, "PNG");
  return std::vector<uint8_t>(data.begin(), data.end());
}

Variant Picture::ToVariant() const {
  if (!image_) return Variant();
  const std::vector<uint8_t> png = ToPng();
  SafeArray array(VT_UI1, uint32_t(png.size()));
  for (uint32_t i = 0; i < png.size(); ++i)
    kv::IgnoreFailed(array.PutElement(int32_t(i), Variant(png[i])), "PutElement");
  return Variant(std::move(array));
}

ResourceModule::ResourceModule(std::string name) : name_(std::move(name)) {}
ResourceModule::~ResourceModule() = default;

void ResourceModule::AddPicture(int32_t id, std::function<QImage()> draw) {
  draw_[id] = std::move(draw);
  // Drops the cached picture so that the next load runs the new function. Pictures already handed
  // out keep the old image, which they share.
  pictures_.erase(id);
}

void ResourceModule::AddString(int32_t id, std::string text) { strings_[id] = std::move(text); }

Picture ResourceModule::LoadPicture(int32_t id) const {
  if (const auto it = pictures_.find(id); it != pictures_.end()) return it->second;
  const auto d = draw_.find(id);
  if (d == draw_.end()) return {};
  // A null image is cached too, as none, so the function is not run again for it. An unknown id
  // has returned before this and leaves no entry.
  return pictures_[id] = Picture::FromImage(d->second());
}

std::optional<std::string> ResourceModule::LoadString(int32_t id) const {
  const auto it = strings_.find(id);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

QImage ApplyKeyColour(const QImage& image, const QColor& key) {
  // ARGB32 stores one QRgb per pixel, which the cast of each scan line below relies on, and has
  // the alpha channel that the cleared pixels need.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // Alpha is masked off on both sides, so a half-transparent pixel of the key colour matches as
  // well.
  const QRgb k = key.rgb() & 0xFFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == k) line[x] = 0;
  }
  return out;
}

QImage ApplyCornerKeyColour(const QImage& image) {
  if (image.isNull()) return image;
  return ApplyKeyColour(image, QColor(image.pixel(0, image.height() - 1)));
}

ImageStrip::ImageStrip(const QImage& strip, int32_t imageWidth, bool withKey) {
  if (strip.isNull()) return;
  // The key is applied before cutting, so the bottom-left pixel of the whole strip decides for
  // every image and not each image's own corner.
  const QImage source = withKey ? ApplyCornerKeyColour(strip) : strip;
  const int32_t w = imageWidth > 0 ? imageWidth : source.width();
  // A remainder narrower than one image is dropped: a strip 10 wide cut at 4 gives images at x = 0
  // and 4, and the last 2 columns are left out. A width beyond the strip's gives no images.
  for (int32_t x = 0; x + w <= source.width(); x += w) images_.push_back(source.copy(x, 0, w, source.height()));
}

int32_t ImageStrip::Count() const { return int32_t(images_.size()); }

QImage ImageStrip::Image(int32_t index) const {
  if (images_.empty()) return {};
  if (index < 0 || index >= Count()) return images_.front();
  return images_[std::size_t(index)];
}

}  // namespace kv::gui
