// Headers precompiled once for every test executable of the core's movies, analysers, renders and
// clips (core/movie, core/analyser, core/render, core/clip; marquelle_precompile_headers, kind
// "core_test"): the test kind's headers and Boost's serialization (serialization.h).
#include "test.h"

#include "serialization.h"
