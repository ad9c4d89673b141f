/*
 * Builds a block of widgets as a child of the frame, with the picture, the loading line and the
 * boxed notice stacked in it, and places it by hand. The block is not added to a layout of the
 * frame here, so changes of picture or text are followed by adjustSize, and Show centres the block
 * before showing and raising it. Progress calls from the reader reach a hidden bar or a counter
 * and change nothing on screen.
 */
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
  // Integer division drops the half pixel: a frame of 801 x 600 and a block of 300 x 200 give x =
  // 501 / 2 = 250 and y = 200. A block larger than the frame gets a negative corner and overhangs
  // on both sides.
  return {(frameWidth - blockWidth) / 2, (frameHeight - blockHeight) / 2};
}

// The match is exact, so "DE" or "de-DE" gives English. The tables are function statics, so the
// returned reference stays valid after the call.
const SplashTexts& SplashTextsFor(const std::string& language) {
  static const SplashTexts en{"Loading...",
                              "Device type manager for the pressure transmitter.\nThis user interface is built from "
                              "the device's description; values shown before the device answers read \"-----\"."};
  static const SplashTexts de{"Wird geladen...",
                              "Gerätetreiber (DTM) für den Druckmessumformer.\nDiese Benutzeroberfläche wird aus der "
                              "Gerätebeschreibung aufgebaut; Werte, die vor der Antwort des Geräts angezeigt werden, "
                              "lauten \"-----\"."};
  static const SplashTexts fr{"Chargement...",
                              "Gestionnaire de type d'appareil (DTM) du transmetteur de pression.\nCette interface "
                              "utilisateur est construite à partir de la description de l'appareil ; les valeurs "
                              "affichées avant la réponse de l'appareil se lisent \"-----\"."};
  return language == "de" ? de : language == "fr" ? fr : en;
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
  loading_ = new QLabel(SplashTextsFor("en").loading, block_);
  loading_->setObjectName("SplashLoading");
  loading_->setAlignment(Qt::AlignCenter);
  layout->addWidget(loading_);
  progress_ = new QProgressBar(block_);  // kept hidden: the reader's steps are only counted
  progress_->setVisible(false);
  progress_->setEnabled(false);
  layout->addWidget(progress_);
  auto* box = new QGroupBox(block_);
  auto* boxLayout = new QVBoxLayout(box);
  notice_ = new QLabel(QString::fromUtf8(SplashTextsFor("en").notice), box);
  notice_->setObjectName("SplashNotice");
  notice_->setWordWrap(true);
  boxLayout->addWidget(notice_);
  layout->addWidget(box);
  block_->adjustSize();
}

// Deleting the block also deletes its labels and bar and takes it out of the frame. As a child it
// would go with the frame too, so the splash has to be destroyed before the frame.
FrameSplash::~FrameSplash() { delete block_; }

bool FrameSplash::LoadPicture(const std::string& dataPath) {
  if (dataPath.empty()) return false;
  // The file name is appended without a separator, so the normalised path has to end in one.
  const std::string path = NormaliseDataPath(dataPath) + kSplashFileName;
  QImage image;
  // A failed load returns before the label is touched, so a picture set earlier stays.
  if (!image.load(QString::fromStdString(path))) return false;
  picture_->setPixmap(QPixmap::fromImage(image));
  block_->adjustSize();
  return true;
}

void FrameSplash::SetLanguage(const std::string& language) {
  const SplashTexts& texts = SplashTextsFor(language);
  loading_->setText(QString::fromUtf8(texts.loading));
  notice_->setText(QString::fromUtf8(texts.notice));
  block_->adjustSize();
}

void FrameSplash::Center() {
  // Size first: the corner is worked out from the block's width and height.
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
// Counts without moving the bar; Steps() reads the count.
void FrameSplash::StepIt() { ++steps_; }

}  // namespace kv::gframe
