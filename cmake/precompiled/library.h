// Headers precompiled once for every library of the build (marquelle_precompile_headers, kind
// "library"): standard headers that most translation units include anyway. Only stable headers
// belong here, and none whose meaning depends on a macro that some targets define and others not:
// a precompiled header is refused (and the text parsed instead) when a macro it mentions differs.
// Every size of header here is paid by each translation unit that loads it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
