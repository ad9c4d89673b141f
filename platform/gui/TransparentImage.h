#pragma once
// The one picture window of the user interfaces (the image control, the header's logos, the
// frame's navigation-bar logo): a picture at its natural size laid over a background colour
// (button face unless the owner sets another before loading), every pixel of the colour of the
// picture's bottom-left pixel shown in the background colour. Without a picture it draws a
// cross over its whole area.

#include <cstdint>
#include <string>

#include <QColor>
#include <QImage>
#include <QWidget>

#include "platform/com/ComBase.h"

namespace kv::gui {

class Picture;
class ResourceModule;

// The picture as shown: laid over the background, then the key colour (the bottom-left pixel's)
// replaced by the background. A null picture gives a null image.
QImage ComposeOverBackground(const QImage& picture, const QColor& background);

class CTransparentImage : public QWidget {
public:
  explicit CTransparentImage(QWidget* parent = nullptr);

  // Used by the loads that follow.
  void SetBackground(const QColor& colour) { background_ = colour; }
  QColor Background() const { return background_; }

  // Loads a picture file. A file that cannot be read (or is too large) keeps the previous
  // picture; S_OK either way.
  HRESULT LoadFile(const std::string& path);
  // Loads a numbered picture of a library; a missing one keeps the previous picture. S_OK.
  HRESULT LoadResource(const ResourceModule* module, int32_t id);
  // Shows this picture (none keeps the previous one).
  HRESULT LoadPicture(const Picture& picture);

  // The loaded picture's size; S_FALSE (and 0, 0) without a picture.
  HRESULT GetSize(int32_t* width, int32_t* height) const;
  bool HasPicture() const { return !shown_.isNull(); }
  // The picture as it is drawn (null without one).
  const QImage& Shown() const { return shown_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor background_;
  QImage shown_;
};

}  // namespace kv::gui
