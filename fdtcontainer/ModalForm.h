#pragma once
// frmModalMessage: a dialog run through UiServices' modal runner that shows one user message in
// an in-page message box ("KvStdControls.clsMsgBox"), with an automatic close after a delay.

#include <cstdint>
#include <memory>
#include <string>

#include "ddmodel/engine/EngineParts.h"

class QDialog;
struct ICDDVariable;

namespace kv::fdtcontainer {

class ModalForm {
public:
  // caption: the window's title; topmost: kept above other windows while shown.
  ModalForm(const std::string& caption, bool topmost);
  ~ModalForm();
  ModalForm(const ModalForm&) = delete;
  ModalForm& operator=(const ModalForm&) = delete;

  // The form's key in a collection of forms: "H" and a number of its own.
  const std::string& Key() const { return key_; }
  // Shows the message and returns when the window has closed. delay: seconds until the window
  // closes by itself with OK (0 and 1 count as 2; negative: never).
  void CreateMsgBox(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                    const std::string& help, int32_t delay, ICDDVariable* input);
  // 0 OK, -2 any other button, -6 closed by the window's own close button.
  int32_t MsgBoxResult() const { return result_; }
  bool Unloaded() const { return unloaded_; }
  // Closes the window (a pending CreateMsgBox returns).
  void Close();
  QDialog* Dialog() const;
  // The caption the OK button shows now (the countdown while a delay runs).
  std::string OkCaption() const;

private:
  struct Impl;
  void Activate();
  void Tick();
  void ButtonClick(int32_t code);

  std::unique_ptr<Impl> impl_;
  std::string key_;
  int32_t result_ = 0;
  bool unloaded_ = false;
  bool topmost_ = false;
  int32_t delay_ = 2;
  bool started_ = false;
  uint32_t startTick_ = 0;
  i_enumDDMessageIcons icon_ = i_ddmIInformation;
  std::string title_, prompt_, help_;
};

}  // namespace kv::fdtcontainer
