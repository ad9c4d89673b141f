#include "genericframe/FrameSplash.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "genericframe/FrameOptions.h"

namespace kv::gframe {

SplashOrigin CenterSplash(int32_t frameWidth, int32_t frameHeight, int32_t blockWidth, int32_t blockHeight) {
  return {(frameWidth - blockWidth) / 2, (frameHeight - blockHeight) / 2};
}

FrameSplash::FrameSplash(QWidget* frame) : frame_(frame) {
  block_ = new QWidget(frame);
  block_->setObjectName("Splash");
  auto* layout = new QVBoxLayout(block_);
  layout->setContentsMargins(0, 0, 0, 0);
  picture_ = new QLabel(block_);
  picture_->setObjectName("SplashPicture");
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(240, 80);
  layout->addWidget(picture_);
  loading_ = new QLabel("Loading...", block_);
  loading_->setAlignment(Qt::AlignCenter);
  layout->addWidget(loading_);
  progress_ = new QProgressBar(block_);  // kept hidden: the reader's steps are only counted
  progress_->setVisible(false);
  progress_->setEnabled(false);
  layout->addWidget(progress_);
  auto* box = new QGroupBox(block_);
  auto* boxLayout = new QVBoxLayout(box);
  auto* notice = new QLabel(kSplashNotice, box);
  notice->setWordWrap(true);
  boxLayout->addWidget(notice);
  layout->addWidget(box);
  block_->adjustSize();
}

FrameSplash::~FrameSplash() { delete block_; }

bool FrameSplash::LoadPicture(const std::string& dataPath) {
  if (dataPath.empty()) return false;
  const std::string path = NormaliseDataPath(dataPath) + kSplashFileName;
  QImage image;
  if (!image.load(QString::fromStdString(path))) return false;
  picture_->setPixmap(QPixmap::fromImage(image));
  block_->adjustSize();
  return true;
}

void FrameSplash::Center() {
  block_->adjustSize();
  const SplashOrigin at = CenterSplash(frame_->width(), frame_->height(), block_->width(), block_->height());
  block_->move(at.x, at.y);
}

void FrameSplash::Show() {
  Center();
  block_->show();
  block_->raise();
}

void FrameSplash::Hide() { block_->hide(); }

QWidget* FrameSplash::Block() const { return block_; }

void FrameSplash::SetRange(int32_t low, int32_t high) { progress_->setRange(low, high); }
void FrameSplash::SetStep(int32_t /*step*/) {}
void FrameSplash::StepIt() { ++steps_; }

}  // namespace kv::gframe
