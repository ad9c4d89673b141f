/*
 * Keeps the process-wide gaps and icon width of the value controls as atomics that only grow, and
 * sorts printed numbers that are not finite. The setters go through Raise and the getters load the
 * current value, so a control reads the widest request made so far. The gaps are raised one after
 * another, not as one unit.
 */
#include "displaycontrols/base/CVQDtmBase.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_distanceLabelControl{20};
std::atomic<int32_t> g_distanceControlIcon{10};
std::atomic<int32_t> g_distanceIconUnit{1};
std::atomic<int32_t> g_iconDx{1};

void Raise(std::atomic<int32_t>& value, int32_t wanted) {
  int32_t current = value.load();
  // A failed exchange reloads current, so the test runs again on the newest value: with 20 stored,
  // 15 ends the loop at once and 30 is stored.
  while (wanted > current && !value.compare_exchange_weak(current, wanted)) {}
}

}  // namespace

void CVQDtmBase::SetDefDistances(int32_t labelControl, int32_t controlIcon, int32_t iconUnit) {
  Raise(g_distanceLabelControl, labelControl);
  Raise(g_distanceControlIcon, controlIcon);
  Raise(g_distanceIconUnit, iconUnit);
}

int32_t CVQDtmBase::GetDefDistanceLabelControl() { return g_distanceLabelControl.load(); }
int32_t CVQDtmBase::GetDefDistanceControlIcon() { return g_distanceControlIcon.load(); }
int32_t CVQDtmBase::GetDefDistanceIconUnit() { return g_distanceIconUnit.load(); }
void CVQDtmBase::SetDefIcondx(int32_t width) { Raise(g_iconDx, width); }
int32_t CVQDtmBase::GetDefIcondx() { return g_iconDx.load(); }

int CVQDtmBase::isNaN(const std::string& text, std::string* out) {
  std::string result;
  int flag = 0;
  if (text.find('#') != std::string::npos || text.rfind("1.$", 0) == 0) {
    flag = 1;
    // "-1.#INF" gives the minus text, "1.#INF" the plus text, and "1.#QNAN" or "1.$" falls through
    // to ccNaN.
    if (text.find("#INF") != std::string::npos)
      result = !text.empty() && text[0] == '-' ? ccInfiniteMinus : ccInfinitePlus;
    else
      result = ccNaN;
  }
  if (out) *out = result;
  return flag;
}
