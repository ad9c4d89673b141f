// Restores parameter pages and page stacks from property bags of random keys (the control's own
// and others) holding values of random variant kinds. The first byte chooses the control. The
// restore may fail at a key; whatever the control then saves must restore into a new control
// without failure, and that control must save the same bag again.

#include <QWidget>

#include <string>
#include <vector>

#include "fuzz/brvedit_bag/RandomBags.h"
#include "fuzz/common/FuzzSupport.h"
#include "paramcontrols/DisplayControl.h"
#include "paramcontrols/PageControls.h"
#include "paramcontrols/testsupport/ProgramRig.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/PropertyBags.h"
#include "platform/gui/WidgetDisposal.h"

namespace {

const std::vector<std::string>& PageKeys() {
  static const std::vector<std::string> keys = kv::brv::BRVDisplay::BagKeyNames();
  return keys;
}

const std::vector<std::string>& StackKeys() {
  static const std::vector<std::string> keys = {"LeftIndent", "TopIndent", "HideDisabledControls", "Enabled"};
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool stack = data[0] & 1;
  const char* progId = stack ? kProgIdBRVDisplayStack : kProgIdBRVDisplay;
  Reader in(data + 1, size - 1);
  const auto bag = RandomBag(in, stack ? StackKeys() : PageKeys());
  CheckRoundTrip(progId, bag.Get());
  return 0;
}

// Seeds: bags that pages and stacks save, written back as fuzz inputs.
std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  auto key = [](const std::vector<std::string>& keys, const char* name) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == name) return uint8_t(i);
    return uint8_t(0);
  };
  const auto& p = PageKeys();
  auto text = [](std::vector<uint8_t>& s, const std::string& t) {
    s.push_back(7);
    s.push_back(uint8_t(t.size()));
    s.insert(s.end(), t.begin(), t.end());
  };
  std::vector<uint8_t> page = {0, key(p, "Title")};
  text(page, "Basic setup");
  page.insert(page.end(),
              {key(p, "TitleStyle"), 3, 2, 0, 0, 0, key(p, "Active"), 6, 0, key(p, "LeftMargin"), 3, 9, 0, 0, 0});
  page.push_back(key(p, "MaxButtonToolTip"));
  text(page, "Maximize");
  page.push_back(key(p, "Font"));
  text(page, "DejaVu Sans,10,-1,5,700,0,0,0,0,0");
  std::vector<uint8_t> stack = {1, key(StackKeys(), "LeftIndent"), 3, 12, 0, 0, 0, key(StackKeys(), "Enabled"), 6, 0};
  return {page, stack, {0}, {1}};
}
