#pragma once
// The frame stand-in as a window: a QMainWindow over a FrameProject that lists the DTM's
// functions with the ProgID of each function's control and opens each control in its own
// subwindow of a multiple-document area. A control is opened by ProgID, hosted and given
// IDtmActiveXControl::Init; it is closed by PrepareToRelease, then the DTM's OnApplicationClosed
// for its invoke id is awaited (at most the project's time-out) and the control released. The
// DTM's OpenActiveXControlRequest opens its function; its error messages and user dialogs are
// shown through the UI services.

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/FrameProject.h"
#include "frame/FunctionList.h"

class QListWidget;
class QMdiArea;
class QMdiSubWindow;

namespace kv::frame {

// The size the frame window opens at (kvframe --window): the function list as wide as its names,
// the document area the rest, room for each control's subwindow at its own size.
inline constexpr QSize kDefaultFrameWindowSize{1200, 800};

class FrameWindow final : public QMainWindow {
public:
  // The project (created and configured) must outlive the window. The list shows each function's
  // name and id; verbose adds the ProgID of its control.
  explicit FrameWindow(FrameProject& project, bool verbose = false);
  ~FrameWindow() override;

  // Reads the function list again (GetFunctions, then GetActiveXProgId of each function offered
  // that has a user interface);
  // false with the reason when the DTM gives none. The list offers what a frame offers: no hidden
  // function and no separator; a disabled function is listed disabled. The DTM's
  // OnFunctionChanged reads it again.
  bool LoadFunctions(std::string* error = nullptr);
  const std::vector<FrameFunction>& Functions() const { return functions_; }

  // Opens the control of a function a person chose (by id) in a new subwindow; false with the
  // reason when the DTM's function list as it is now marks it hidden, disabled or a separator or
  // does not name it (but for the FDT standard functions, which the frame starts itself), the DTM
  // names no control, it cannot be created or its Init refuses. A function the list marks
  // as having no user interface (hasGUI="0", such as Reconnect) is invoked instead and waited for
  // (InvokeFunctionRequest), as a frame starts it. OpenFunctionCall opens a whole function-call
  // document as the DTM asks for it, without looking at the list.
  bool OpenFunction(const std::string& functionId, std::string* error = nullptr);
  bool OpenFunctionCall(const std::string& functionCall, std::string* error = nullptr);
  // Closes one subwindow's control; false when the control refused PrepareToRelease or the DTM
  // did not report it closed in time (it is released all the same).
  bool CloseControl(QMdiSubWindow* window);
  // Closes every control; true when all closed cleanly.
  bool CloseAll();

  QMdiArea* Area() const { return area_; }
  QListWidget* FunctionList() const { return list_; }
  std::vector<QMdiSubWindow*> ControlWindows() const;
  // The control hosted in a subwindow (null when the subwindow is none of this window's).
  IUnknown* ControlOf(const QMdiSubWindow* window) const;

  // Writes a PNG of the window (frame.png) and of each control (function_<id>.png) into dir; the
  // paths written.
  std::vector<std::string> GrabPngs(const std::string& dir);

  // Looks at the event log for what the DTM asked of the frame since the last look (requests to
  // open a control, error messages, user dialogs, a changed function list) and serves it. Runs on
  // a timer of the loop.
  void ServeLog();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  struct Control;
  void Report(const std::string& text);
  // A subwindow's title: the function's name and its id ("Online Parameterize (2)"). The name is
  // the list's, else that of the DTM's function list as it is now, else the standard function's;
  // the id alone when none names it.
  std::string WindowTitle(const std::string& functionId);

  FrameProject& project_;
  bool verbose_ = false;
  QListWidget* list_ = nullptr;
  QMdiArea* area_ = nullptr;
  std::vector<FrameFunction> functions_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::size_t served_ = 0;  // log entries looked at
  uint32_t timer_ = 0;
  int32_t invokeCounter_ = 0;
};

// kvframe --window: a QApplication, the project created on the Qt loop, the window shown, the
// functions named opened; with grabDir the PNGs are written and the program ends, otherwise it
// runs until the window is closed. The exit status as kvframe's.
int RunFrameWindow(int argc, char** argv, ProjectSettings settings, std::shared_ptr<devicesim::Transmitter> device,
                   const std::vector<std::string>& openIds, const std::string& grabDir, bool verbose = false);

}  // namespace kv::frame
