#pragma once
// The page the frame shows while it builds: the splash picture of the DTM's data folder, a
// notice and "Loading...", centred in the frame; it is the description reader's progress sink.

#include <cstdint>
#include <memory>
#include <string>

#include "guixml/ReaderServices.h"

class QWidget;
class QLabel;
class QProgressBar;

namespace kv::gframe {

inline constexpr const char* kSplashFileName = "SplashLogo.bmp";
// The splash's texts in a language ("en", "de", "fr"); English for any other. The splash shows
// before the localized file is read, so it carries its own translations.
struct SplashTexts {
  const char* loading;
  const char* notice;
};
const SplashTexts& SplashTextsFor(const std::string& language);

struct SplashOrigin {
  int32_t x = 0, y = 0;
};
// The block's top-left corner that centres it in the frame (integer halves of the differences).
SplashOrigin CenterSplash(int32_t frameWidth, int32_t frameHeight, int32_t blockWidth, int32_t blockHeight);

class FrameSplash final : public kv::guixml::IProgressSink {
public:
  explicit FrameSplash(QWidget* frame);
  ~FrameSplash();
  FrameSplash(const FrameSplash&) = delete;
  FrameSplash& operator=(const FrameSplash&) = delete;

  // Loads dataPath's splash picture; false (picture left empty) when it cannot be read.
  bool LoadPicture(const std::string& dataPath);
  // Shows the texts in the language (the DTM's language when the frame starts).
  void SetLanguage(const std::string& language);
  // Centres the block in the frame's current size.
  void Center();
  void Show();
  void Hide();
  QWidget* Block() const;
  int32_t Steps() const { return steps_; }

  void SetRange(int32_t low, int32_t high) override;
  void SetStep(int32_t step) override;
  void StepIt() override;

private:
  QWidget* frame_;
  QWidget* block_;
  QLabel* picture_;
  QLabel* loading_;
  QLabel* notice_;
  QProgressBar* progress_;
  int32_t steps_ = 0;
};

}  // namespace kv::gframe
