#pragma once
// Hosting controls in a widget tree (in place of "AtlAxWin" windows and a user control's
// dynamic control collection).
//   ControlHost        one control made by ProgID or "{clsid}" text, its widget placed in a
//                      container; the extender of the control (name, geometry, visibility,
//                      focus, Z order) and its site (ambient properties, change notes).
//   ControlCollection  the controls a parent adds at run time, by name (case-insensitive, in
//                      insertion order), with their tab order. A control removed while one of
//                      its own handlers runs is hidden at once and released only after the
//                      handler has returned (a call posted on the message loop).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"

class QWidget;

namespace kv {
class MessageLoop;
}

namespace kv::gui {

class ControlHost final : public IControlSite {
public:
  // The control of a ProgID or "{clsid}" text, its widget made a child of container (which may
  // be null) and left hidden. Null, with the reason in *hr, when the class is unknown, cannot
  // be created or is no widget control (IWidgetControl).
  static std::unique_ptr<ControlHost> Create(std::string_view progIdOrClsid, QWidget* container, HRESULT* hr = nullptr);
  // Hosts a control object made elsewhere.
  static std::unique_ptr<ControlHost> Adopt(IUnknown* control, QWidget* container, HRESULT* hr = nullptr);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  IUnknown* Object() const { return object_.Get(); }
  template <class T>
  ComPtr<T> As() const {
    return QueryAs<T>(object_.Get());
  }
  QWidget* Widget() const;  // null once the widget is gone
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Extender. Positions are in the container's pixels.
  void Move(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void SetVisible(bool visible);
  bool Visible() const;  // the control's own flag, also while its container is not shown
  bool SetFocus();
  void ZOrder(int32_t position);  // 0: in front of its siblings, otherwise behind them
  QWidget* Container() const;

  void SetAmbient(AmbientProperties ambient) { ambient_ = std::move(ambient); }
  void SetPropertyChangedHandler(std::function<void(std::string_view)> handler) { onChanged_ = std::move(handler); }

  // IControlSite
  AmbientProperties Ambient() const override { return ambient_; }
  void PropertyChanged(std::string_view name) override;

private:
  ControlHost() = default;
  static std::unique_ptr<ControlHost> Host(ComPtr<IUnknown> object, QWidget* container, HRESULT* hr);

  ComPtr<IUnknown> object_;
  ComPtr<IWidgetControl> control_;
  struct Guard;
  std::unique_ptr<Guard> widget_;
  std::string name_;
  AmbientProperties ambient_;
  std::function<void(std::string_view)> onChanged_;
};

class ControlCollection {
public:
  // loop: where removals are finished; null takes the thread's current loop at removal time
  // (none: at once).
  explicit ControlCollection(QWidget* parent, MessageLoop* loop = nullptr);
  ~ControlCollection();  // releases every control at once
  ControlCollection(const ControlCollection&) = delete;
  ControlCollection& operator=(const ControlCollection&) = delete;

  // Adds the control of progIdOrClsid under name, in container (null: the parent), hidden.
  // Null, with the reason in *hr, when the name is taken (E_INVALIDARG) or the control cannot
  // be created.
  ControlHost* Add(std::string_view progIdOrClsid, std::string_view name, QWidget* container = nullptr,
                   HRESULT* hr = nullptr);
  // Removes the named control: hidden now, released after the current call returns to the loop.
  // E_INVALIDARG when there is none of that name.
  HRESULT Remove(std::string_view name);
  ControlHost* Item(std::string_view name) const;
  ControlHost* Item(std::size_t index) const;  // insertion order
  std::size_t Count() const { return hosts_.size(); }
  // Places the named control at this position of the tab order (clamped) and chains the tab
  // order of the collection's widgets accordingly.
  void SetTabIndex(std::string_view name, int32_t index);
  int32_t TabIndex(std::string_view name) const;  // -1 for an unknown name

  // Ambient properties for every control, present and future.
  void SetAmbient(const AmbientProperties& ambient);
  void SetPropertyChangedHandler(std::function<void(std::string_view control, std::string_view property)> handler);

private:
  void ChainTabOrder();

  QWidget* parent_;
  MessageLoop* loop_;
  AmbientProperties ambient_;
  std::function<void(std::string_view, std::string_view)> onChanged_;
  std::vector<std::unique_ptr<ControlHost>> hosts_;
  std::vector<ControlHost*> tabOrder_;
};

// Case-insensitive comparison of control names (ASCII letters).
bool SameControlName(std::string_view a, std::string_view b);

}  // namespace kv::gui
