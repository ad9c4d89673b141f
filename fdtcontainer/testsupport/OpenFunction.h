#pragma once
// Opens a function of a real DTM as the frame does: the control is created by the ProgID the DTM
// names for the function, fills the parent window, is shown and initialised with the DTM.
// For tests that link KvFdtContainer and KvRealDtmTestSupport.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/GUIContainer.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameProject.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/ControlHost.h"

namespace kv::fdtcontainer::test {

// The container the function opened in (null when the control is none or could not be made; the
// failure is recorded); host receives the control's host, ready what its Init answered.
inline GUIContainer* OpenFunction(kv::frame::FrameProject& project, int32_t functionId, const std::string& invokeId,
                                  QWidget* parent, std::unique_ptr<kv::gui::ControlHost>& host, bool* ready = nullptr) {
  const std::string call = kv::frame::FunctionCallDocument(functionId);
  std::string progId;
  EXPECT_EQ(kv::QueryAs<IDtmActiveXInformation>(project.Dtm())->GetActiveXProgId(call, &progId), S_OK);
  HRESULT hr = S_OK;
  host = kv::gui::ControlHost::Create(progId, parent, &hr);
  EXPECT_TRUE(host) << progId << " " << hr;
  if (!host) return nullptr;
  host->Move(0, 0, parent->width(), parent->height());
  host->SetVisible(true);
  VARIANT_BOOL initialised = VARIANT_FALSE;
  EXPECT_EQ(host->As<IDtmActiveXControl>()->Init(invokeId, call, project.Dtm(), &initialised), S_OK);
  if (ready) *ready = initialised != VARIANT_FALSE;
  auto self = host->As<IGUIContainerSelf>();
  return self ? self->Self() : nullptr;
}

}  // namespace kv::fdtcontainer::test
