#pragma once
// Pictures of the controls: a shared immutable image value that persists as PNG bytes, the
// numbered pictures and strings of a library (drawn by us, never loaded from a platform
// resource), strips of equal-width images, and the key-colour rule for transparency.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QColor;
class QImage;
class Variant;

namespace kv::gui {

// Largest picture read from outside bytes, per side, in pixels.
inline constexpr int32_t kMaxPictureSide = 2048;

// A picture, or none. Copies share the image.
class Picture {
public:
  Picture() = default;
  static Picture FromImage(const QImage& image);  // a null image gives none
  // PNG bytes; nullopt when they are no PNG picture or a side exceeds kMaxPictureSide.
  static std::optional<Picture> FromPng(const std::vector<uint8_t>& bytes);
  // Bytes of any picture format Qt reads (PNG, BMP, GIF, JPEG, ...), decided by content; nullopt
  // when they are none or a side exceeds kMaxPictureSide.
  static std::optional<Picture> FromBytes(const std::vector<uint8_t>& bytes);
  // A picture file, as FromBytes; nullopt also when the file cannot be read.
  static std::optional<Picture> FromFile(const std::string& path);
  // Empty gives none, a byte array (VT_ARRAY | VT_UI1) the picture; nullopt for anything else.
  static std::optional<Picture> FromVariant(const Variant& value);

  bool IsNone() const { return !image_; }
  int32_t Width() const;  // pixels, 0 for none
  int32_t Height() const;
  const QImage* Image() const { return image_.get(); }  // null for none

  std::vector<uint8_t> ToPng() const;  // empty for none
  Variant ToVariant() const;           // PNG bytes, Empty for none

  // The same picture object (copies of one assignment).
  friend bool operator==(const Picture& a, const Picture& b) { return a.image_ == b.image_; }

private:
  std::shared_ptr<const QImage> image_;
};

// The numbered pictures and strings of one library, for calls that name a resource by
// (module, id). Pictures are drawn on first use.
class ResourceModule {
public:
  explicit ResourceModule(std::string name);
  ~ResourceModule();
  const std::string& Name() const { return name_; }

  void AddPicture(int32_t id, std::function<QImage()> draw);
  void AddString(int32_t id, std::string text);
  // None when the module has no picture of that id.
  Picture LoadPicture(int32_t id) const;
  std::optional<std::string> LoadString(int32_t id) const;

private:
  std::string name_;
  std::map<int32_t, std::function<QImage()>> draw_;
  mutable std::map<int32_t, Picture> pictures_;
  std::map<int32_t, std::string> strings_;
};

// Copy of image whose pixels of colour key are transparent.
QImage ApplyKeyColour(const QImage& image, const QColor& key);
// The key-colour rule: the bottom-left pixel's colour is the background, made transparent.
QImage ApplyCornerKeyColour(const QImage& image);

// Equal-width images cut from one strip, transparent where the key colour is.
class ImageStrip {
public:
  ImageStrip() = default;
  // imageWidth <= 0: one image of the whole strip. withKey: apply the corner key colour rule.
  ImageStrip(const QImage& strip, int32_t imageWidth, bool withKey);
  int32_t Count() const;
  // Image index; a missing index gives image 0 (a null image when the strip is empty).
  QImage Image(int32_t index) const;

private:
  std::vector<QImage> images_;
};

}  // namespace kv::gui
