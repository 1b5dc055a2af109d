// Headers precompiled once for every test executable (marquelle_precompile_headers, kind "test"):
// GoogleTest, which each test file includes, and the standard headers it brings or most tests
// use. GoogleMock stays out: few tests use it, and every test would pay for loading it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
