/*
 * Declares a widget control that a frame can host and that also answers the model's GUI interface,
 * so one object faces both sides. The GUI calls for menus, edit displays, records and data set
 * locks are accepted with S_OK and have no effect, and a user message gets a fixed answer at once.
 * The public getters only read state, so calling them changes neither the page nor its counters.
 */
#pragma once
// ctrlAbout: the page the frame hosts for the DTM's about function (10000): device, manufacturer,
// version texts and installation paths, labelled in the page's language.
//
// Declared here for the library's tests; others reach it through its interfaces
// ("KvFdtContainer.ctrlAbout").

#include <cstdint>
#include <map>
#include <string>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/WidgetControl.h"

class QWidget;
class QLabel;
class QLineEdit;

namespace kv::fdtcontainer {

class AboutPage;

// Leads from an interface pointer back to the C++ object. Self() returns a plain, uncounted
// pointer, so the caller must keep its interface reference for as long as it uses the object.
struct IAboutPageSelf : IUnknown {
  KV_INTERFACE_ID("{6E0C51A2-1F3B-4C7D-9A20-3B5D7E0A4C17}");
  virtual AboutPage* Self() = 0;

protected:
  // Protected, so nobody can delete the object through this interface; its lifetime runs through
  // the reference count alone.
  ~IAboutPageSelf() = default;
};

class AboutPage final
    : public kv::ComObject<AboutPage, IDtmActiveXControl, IDDGUI, IGuiContainer, IWidgetControl, IAboutPageSelf> {
public:
  AboutPage();
  ~AboutPage() override;

  HRESULT Init(const std::string& invokeId, const std::string& functionCall, IUnknown* dtm,
               VARIANT_BOOL* result) override;
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override;

  HRESULT Initialize(IDDContext*) override { return S_OK; }
  // S_OK with false in *r: the call itself worked and the answer is no. Disconnect answers in the
  // same way.
  HRESULT QueryDisconnect(bool* r) override { return False(r); }
  HRESULT Disconnect(bool* r) override { return False(r); }
  HRESULT ShowObject(i_enumDDAccessType, ICDDObject*) override { return S_OK; }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }
  // Shows nothing and reports success at once, so a caller never waits here for a user. A null r
  // is accepted, unlike in False(), which answers E_POINTER.
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses* r) override {
    if (r) *r = i_BI_SUCCESS;
    return S_OK;
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal, ICDDTransactionDef*) override { return S_OK; }
  HRESULT NotifyConnectionStatusChange(bool) override { return S_OK; }
  HRESULT put_LanguageIdentifier(const std::string& language) override;
  HRESULT StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) override { return S_OK; }
  HRESULT put_LockUpdate(bool) override { return S_OK; }
  // put_LockUpdate drops its value, so this reads false even right after a put of true.
  HRESULT get_LockUpdate(bool* v) override { return False(v); }
  HRESULT RefreshView(bool* result) override;
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return S_OK; }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return S_OK; }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu*) override { return S_OK; }
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return S_OK; }
  HRESULT OnLockDataSet(const std::string&) override { return S_OK; }
  HRESULT OnUnlockDataSet(const std::string&) override { return S_OK; }

  HRESULT RemoveAllMenus() override { return S_OK; }
  HRESULT put_ExternalHelpFile(const std::string&) override { return S_OK; }
  // The style is 0 whatever put_BottomBarStyle was given, because the setter stores nothing.
  HRESULT get_BottomBarStyle(int32_t* style) override {
    if (!style) return E_POINTER;
    *style = 0;
    return S_OK;
  }
  HRESULT put_BottomBarStyle(int32_t) override { return S_OK; }

  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  AboutPage* Self() override { return this; }

  // ---- read by the library's tests
  QWidget* Root() const { return root_; }
  // A text box's or label's text by its name ("txtVersion", "lblDevice" …).
  std::string Text(const std::string& name) const;
  int32_t FillCount() const { return fills_; }
  const std::string& Language() const { return language_; }
  bool HasDtm() const { return dtm_ != nullptr; }
  bool DeviceIconLoaded() const { return deviceIconLoaded_; }
  // The file a picture ("picDevice", "Picture1" …) was loaded from; empty: the drawn default.
  std::string PictureFile(const std::string& picture) const {
    // Looked up with find, since operator[] would add an empty entry for an unknown name and is
    // not available in a const method.
    const auto it = pictureFiles_.find(picture);
    return it == pictureFiles_.end() ? std::string() : it->second;
  }
  // The width a text box has for its text.
  static int BoxTextRoom(const QLineEdit& box);
  // At 15 twips per pixel this is 451 by 379 pixels.
  static constexpr int32_t kWidthTwips = 6765, kHeightTwips = 5685;

private:
  // Shared body of the calls whose answer is always no: a null pointer gives E_POINTER, otherwise
  // false is stored.
  static HRESULT False(bool* r) {
    if (!r) return E_POINTER;
    *r = false;
    return S_OK;
  }
  kv::ComPtr<IDDContext> Context() const;
  void Fill();

  QWidget* root_ = nullptr;
  kv::ComPtr<IUnknown> dtm_;
  kv::ComPtr<IResourceProvider> resources_;
  std::string invokeId_, language_;
  int32_t functionId_ = 0;
  int32_t fills_ = 0;
  bool deviceIconLoaded_ = false;
  std::map<std::string, std::string> pictureFiles_;
};

}  // namespace kv::fdtcontainer
