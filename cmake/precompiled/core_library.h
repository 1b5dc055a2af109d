// Headers precompiled once for every library of the core's movies, analysers, renders and
// clips (core/movie, core/analyser, core/render, core/clip; marquelle_precompile_headers, kind
// "core_library"): the library kind's headers and Boost's serialization (serialization.h).
#include "library.h"

#include "serialization.h"
