/*
 * Lets tests drive code that talks to a navigation tree and a label module without either being
 * real. A test creates the fakes around one shared log, sets refuse and fail, runs the code under
 * test, then reads the log lines, shown or lastMenu. Short members are answered inline and ignore
 * fail, while the ones defined out of line hold the scripting and the numbering. Since both fakes
 * can write into the same log, the order of calls across them can be checked too.
 */
#pragma once
// A recording navigation control and a fake label module for the frame's tests.
//
// RecordingNavigationCtrl logs one line per call ("AddRootMenu(0,root,Root,0,1)=0", ...) into
// a CallLog; AddModule numbers modules from 0 and AddRootMenu / InsertTreeItem number the rows
// of each module from 0. `refuse` scripts S_FALSE answers (without a handle) by member name and
// item id; `fail` scripts failure codes by member name.
//
// FakeLabelModule logs "Labels.<member>(...)" and hands out cookies from 0.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "genericframe/testsupport/ObserverFakes.h"
#include "platform/sdk/SdkLabel.h"

namespace kv::gftest {

// Keeps no tree structure: parents and icons exist only in the log, and shown has an entry only
// for items that received a value, a unit or a label. Adding a row with a label does not fill
// shown.
class RecordingNavigationCtrl : public kv::ComObject<RecordingNavigationCtrl, kv::dtm::INavigationCtrl> {
public:
  // The log is shared, so other fakes can write into it and it outlives this control while a test
  // still holds it.
  explicit RecordingNavigationCtrl(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  std::shared_ptr<CallLog> log;
  // Matched on both parts, so refusing ("AddRootMenu", "root") leaves InsertTreeItem with the id
  // "root" working. For LoadUserImageListFromFile the second part is the path.
  std::set<std::pair<std::string, std::string>> refuse;  // (member, item id): S_FALSE, no handle
  // Read on each call, so a test can add or remove a code between two calls. Where refuse also
  // matches, the refusal wins and this map is not consulted.
  std::map<std::string, HRESULT> fail;                   // member: failure code
  Variant lastMenu;
  // The number the next module will get, and so also the count of modules added so far.
  int32_t modules = 0;
  // What the tree shows per (module, item): "value", "unit", "label", ...
  std::map<std::pair<int32_t, int32_t>, std::map<std::string, std::string>> shown;

  HRESULT UpdateMenu(int32_t m, int32_t i, const Variant& items) override;
  HRESULT UpdateVariable(int32_t m, int32_t i, const std::string& value) override;
  HRESULT AddModule(const std::string& iconPath, const std::string& label, int32_t imageListId,
                    const std::string& language, const std::string& moduleId, int32_t* moduleNumber) override;
  HRESULT LoadStdImageList(const kv::gui::ResourceModule* resources, int32_t resourceId, uint32_t mask) override;
  // Neither logs its arguments nor writes the image list id, so the caller's variable keeps the
  // value it had.
  HRESULT LoadUserImageList(const kv::gui::ResourceModule*, int32_t, uint32_t, int32_t*) override {
    return Log("LoadUserImageList");
  }
  HRESULT LoadUserImageListFromFile(const std::string& path, uint32_t mask, int32_t* imageListId) override;
  HRESULT SetActiveModule(int32_t m) override { return Log("SetActiveModule(" + std::to_string(m) + ")"); }
  // Answers module 0 whatever SetActiveModule was given, and leaves no line in the log.
  HRESULT GetActiveModule(int32_t* m) override {
    *m = 0;
    return S_OK;
  }
  HRESULT AddRootMenu(int32_t m, const std::string& id, const std::string& label, int32_t icon, int32_t type,
                      int32_t* handle) override;
  HRESULT InsertTreeItem(int32_t m, int32_t parent, const std::string& id, const std::string& label, int32_t icon,
                         int32_t type, int32_t* handle) override;
  HRESULT UpdateVariableUnit(int32_t m, int32_t i, const std::string& unit) override;
  HRESULT SetCmdHandlerWnd(kv::gui::FrameCommandSink*) override { return Log("SetCmdHandlerWnd"); }
  HRESULT SelectTreeItem(int32_t m, int32_t i, int32_t forward) override;
  HRESULT Disconnect() override { return Log("Disconnect"); }
  // Not logged, so status changes do not disturb tests that compare the whole log.
  HRESULT SetStatus(int32_t) override { return S_OK; }
  // Succeeds with a null widget: this class has no window of its own, and callers have to cope
  // with that.
  HRESULT GetControlWindow(QWidget** w) override {
    *w = nullptr;
    return S_OK;
  }
  HRESULT VQSetFocus() override { return S_OK; }
  HRESULT OnLanguageIDChangeTreeItem(int32_t m, int32_t i, const std::string& label) override;
  HRESULT UpdateValidity(int32_t m, int32_t i, bool valid) override;
  HRESULT ExpandRoot(int32_t m) override { return Log("ExpandRoot(" + std::to_string(m) + ")"); }
  HRESULT OnLanguageIDChangeModuleItem(int32_t m, const std::string& label, const std::string& language) override;
  HRESULT SetConditionalLabels(int32_t m, int32_t i, const Variant& labels) override;
  HRESULT UpdateLabelRef(int32_t m, int32_t i, const Variant& labelRef) override;
  // Gives back the table of the last UpdateMenu call, whichever module and item it was for; before
  // the first call this is a default Variant. The read is not logged.
  HRESULT GetLastMenu(Variant* menu) override {
    *menu = lastMenu;
    return S_OK;
  }
  HRESULT UpdateLabel(int32_t m, int32_t i, const std::string& label) override;
  HRESULT Initialize(IUnknown*, IUnknown*) override { return Log("Initialize"); }
  HRESULT UpdateDisplayValidity(int32_t m, int32_t i, bool valid) override;
  HRESULT UpdateIcon(int32_t m, int32_t i, uint16_t icon) override;
  HRESULT UpdateMenuVisibilty(int32_t m, int32_t i, bool visible) override;
  HRESULT ExpandTreePath(const std::string& path) override { return Log("ExpandTreePath(" + path + ")"); }

  // The lines of one member ("UpdateVariable(" ...).
  std::vector<std::string> CallsOf(const std::string& member) const { return log->CallsOf(member + "("); }

private:
  // Note only writes the line, Log adds a fixed S_OK, and Answer adds the lookup in fail. A new
  // member that tests should be able to make fail has to return through Answer.
  void Note(const std::string& line);
  HRESULT Log(const std::string& line);
  HRESULT Answer(const std::string& member, const std::string& line);
  std::map<int32_t, int32_t> nextHandle_;
};

class FakeLabelModule final : public kv::ComObject<FakeLabelModule, ISDKLabelModule> {
public:
  // With a null log the fake still gives out cookies and keeps the client.
  explicit FakeLabelModule(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  std::shared_ptr<CallLog> log;
  kv::ComPtr<ISDKLabelModuleCB> client;  // the last registered call-back

  HRESULT RegisterClient(ISDKLabelModuleCB* callback, const std::string& clientName, int32_t* cookie) override;
  HRESULT UnregisterClient(int32_t cookie) override;
  HRESULT CancelRequest(int32_t cookie) override;
  HRESULT RequestLabel(int32_t clientCookie, int32_t mode, const std::string& name, const std::string& text,
                       const std::string& secondText, int32_t itemHandle, int32_t* requestCookie,
                       int32_t* extra) override;

private:
  // One counter serves both clients and requests, so after RegisterClient returns 0 the first
  // RequestLabel returns 1. A cookie therefore never stands for a client and a request at once.
  int32_t next_ = 0;
};

}  // namespace kv::gftest
