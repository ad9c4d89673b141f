#pragma once
// The frame library's pictures: the header background (202), the navigation bar's strip (203),
// the module and main tool bars' strips (204, 205) and the tree's icons (254). Strips are 16 × 16
// images side by side on the teal mask colour.

#include <cstdint>

namespace kv::gui {
class ResourceModule;
}

namespace kv::gframe {

inline constexpr int32_t kHeaderPicture = 202;
inline constexpr int32_t kNavigationStrip = 203;
inline constexpr int32_t kModuleToolbarStrip = 204;
inline constexpr int32_t kMainToolbarStrip = 205;
inline constexpr int32_t kTreeIconStrip = 254;
inline constexpr int32_t kStripImageSide = 16;

const kv::gui::ResourceModule& FrameResources();

}  // namespace kv::gframe
