#pragma once

#include <cstdint>

// Results of a transaction run, of the executing operations of the processing model and of the
// built-in library.
enum enumDDBuiltinResponses : int32_t {
  BI_SUCCESS = 0,
  BI_ERROR = -1,
  BI_ABORT = -2,
  BI_NO_DEVICE = -3,
  BI_COMM_ERR = -4,
  BI_CONTINUE = -5,
  BI_RETRY = -6,
};
