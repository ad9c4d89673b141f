#pragma once
// Where a method (and an engine access) works: on the device or on the offline data. Below every
// item, so that users of the interfaces name the accesses without the method class.

#include <cstdint>

enum enumDDAccessType : int32_t {
  i_ddmaTUnknown = -1,
  i_ddmaTOnline = 0,
  i_ddmaTOffline = 1,
};
