#pragma once
// The QApplication of a program that drives controls without a window system of its own (fuzz
// targets, benchmarks): offscreen, one fixed font, numbers in the C locale.

#include <memory>

class QApplication;

namespace kv::gui {

class ProgramApplication {
public:
  ProgramApplication();
  ~ProgramApplication();
  ProgramApplication(const ProgramApplication&) = delete;
  ProgramApplication& operator=(const ProgramApplication&) = delete;

private:
  int argc_ = 1;
  char name_[8] = "kv";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

}  // namespace kv::gui
