// The standard library's common headers, precompiled with <gtest/gtest.h> for the tests and the test
// support that link no Qt (cmake/KvPrecompiled.cmake).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
