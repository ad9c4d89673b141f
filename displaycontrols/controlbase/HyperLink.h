#pragma once
// The label link of the value controls: a label that, when help is configured for its variable,
// shows in link colour and opens the help on a click; the routine that builds a variable's help
// command from the presentation model; and the opening of that command.

#include <cstdint>
#include <string>

#include <QLabel>

#include "platform/com/ComBase.h"

struct ISDKManagerUI;

namespace kv::display {

struct CDisplayVariable;

// "PV_12" -> "PV": an underscore at position 1 or later followed only by digits goes.
std::string WithoutNumericSuffix(const std::string& id);

// Fills help application, help argument and anchor mode of the variable from the model (any
// IUnknown answering IGuiXmlModel). 0 when a help command was built, else 1. A failing model call
// throws kv::dtm::ComCallError.
int32_t BuildHelpCommand(CDisplayVariable& variable, IUnknown* model);

// Opens a help command: an empty application or "IEXPLORE.exe" (any case) opens the file with the
// desktop's opener (the text after "#" as the anchor); any other program starts with the argument
// as its one argument.
bool OpenHelp(const std::string& application, const std::string& argument);

class CHyperLinkWnd final : public QLabel {
public:
  static constexpr uint32_t kLinkColour = 0xFF0000;     // blue (0x00BBGGRR)
  static constexpr uint32_t kVisitedColour = 0x800000;  // navy

  explicit CHyperLinkWnd(QWidget* parent = nullptr);
  ~CHyperLinkWnd() override;

  // Application and argument both set: a link; otherwise plain text. The manager's dialog
  // service is asked before opening.
  void Enable(const std::string& application, const std::string& argument, IUnknown* sdkManager);
  bool IsLink() const { return link_; }
  bool IsVisited() const { return visited_; }
  // The colour the text is drawn in (0x00BBGGRR); plain text uses the palette's text colour.
  uint32_t TextColour() const;
  // What a click does (also called by the mouse handler).
  void Click();

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  void ApplyColour();

  std::string file_;
  std::string parameters_;
  bool link_ = false;
  bool visited_ = false;
  kv::ComPtr<ISDKManagerUI> dialogService_;
};

}  // namespace kv::display
