#pragma once
// Response codes are part of the variables layer: ddmodel/variables/CDDResponseCode.h. This name
// stays only until the branches that still include it are merged.
#include "ddmodel/variables/CDDResponseCode.h"
