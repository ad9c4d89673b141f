#pragma once
// The frame's command window: one typed call per command that the frame part controls and
// the value controls send it. The numbers the commands had as window messages are kept as
// constants, for traces and for code that still names them.

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace kv {
class MessageLoop;
}

namespace kv::gui {

class FrameCommandSink {
public:
  static constexpr int32_t kCallFunction = 1024;          // start the function or dialog named
  static constexpr int32_t kShowModule = 1225;            // WM_DISPLAYMODULE
  static constexpr int32_t kSetFocus = 1229;              // WM_VQ_SETFOCUS
  static constexpr int32_t kSetLanguage = 1236;           // WM_SETLANGUAGE
  static constexpr int32_t kMenuHeightChanged = 1238;     // WM_MENUHEIGHTCHANGED
  static constexpr int32_t kSaveLastActiveWindow = 1239;  // WM_VQ_SAVELASTACTIVEWND
  static constexpr int32_t kActivateChild = 1570;
  static constexpr int32_t kHelp = 0xE146;
  // Navigation reports of the navigation tree (WM_SELCHANGED ... WM_DISPLAYVALIDITYRESET).
  static constexpr int32_t kNavigationFirst = 1125;
  static constexpr int32_t kNavigationLast = 1132;
  static constexpr int32_t kLanguageChanged = 1226;  // WM_LANGUAGECHANGED, handled as kSetLanguage
  static constexpr int32_t kMouseWheel = 1546;
  // Commands of the tool bars, the navigation bar and the menus.
  static constexpr int32_t kCommandFirst = 32769;
  static constexpr int32_t kCommandLast = 32785;
  static constexpr int32_t kPrintCommand = 57607;
  static constexpr int32_t kDtmHelpCommand = 57670;
  static constexpr bool IsFrameCommand(int32_t id) {
    return (id >= kCommandFirst && id <= kCommandLast) || id == kPrintCommand || id == kDtmHelpCommand;
  }

  virtual ~FrameCommandSink();

  virtual void ShowModule(const std::string& moduleId) = 0;                 // 1225
  virtual void SetLanguage(const std::string& languageCode) = 0;            // 1236
  virtual void CallFunction(const std::string& functionId) = 0;             // 1024
  virtual void Help(int64_t parameter) = 0;                                 // 0xE146
  virtual void MenuHeightChanged(int32_t height) = 0;                       // 1238
  virtual void SaveLastActiveWindow(QWidget* sender) = 0;                   // 1239
  virtual void ActivateChildOf(QWidget* sender) = 0;                        // 1570
  virtual void SetFocusWindow(QWidget* focusNow, QWidget* remembered) = 0;  // 1229
  // message: kNavigationFirst ... kNavigationLast; item: the tree's item handle.
  virtual void Navigate(int32_t message, int32_t moduleId, uint64_t item) = 0;

  // The frame's side; a sink that is not a frame ignores them.
  // A tool-bar, navigation-bar or menu command (IsFrameCommand); checked: a toggle's new state.
  virtual void ExecuteCommand(int32_t id, bool checked);
  virtual void LanguageChanged(const std::string& languageCode);  // 1226: as SetLanguage
  // delta > 0: the wheel turned away from the user.
  virtual void MouseWheel(int32_t delta);  // 1546
};

// Queues each command on a loop and delivers it to the target later, as a posted window
// message arrives: every text is copied when the command is queued, so the sender may change
// or free its own at once. Commands still queued when this object is gone are dropped.
class PostingFrameCommandSink final : public FrameCommandSink {
public:
  PostingFrameCommandSink(FrameCommandSink& target, MessageLoop& loop);
  ~PostingFrameCommandSink() override;

  void ShowModule(const std::string& moduleId) override;
  void SetLanguage(const std::string& languageCode) override;
  void CallFunction(const std::string& functionId) override;
  void Help(int64_t parameter) override;
  void MenuHeightChanged(int32_t height) override;
  void SaveLastActiveWindow(QWidget* sender) override;
  void ActivateChildOf(QWidget* sender) override;
  void SetFocusWindow(QWidget* focusNow, QWidget* remembered) override;
  void Navigate(int32_t message, int32_t moduleId, uint64_t item) override;
  void ExecuteCommand(int32_t id, bool checked) override;
  void LanguageChanged(const std::string& languageCode) override;
  void MouseWheel(int32_t delta) override;

private:
  template <class Call>
  void Queue(Call call);

  FrameCommandSink& target_;
  MessageLoop& loop_;
  std::shared_ptr<bool> alive_;
};

}  // namespace kv::gui
