// Headers precompiled once for every library of the clip models (app/models and its
// folders; marquelle_precompile_headers, kind "models_library"): the Qt kind's headers, Boost's
// serialization (serialization.h) and the models' own (models.h).
#include "qt_library.h"

#include "serialization.h"
#include "models.h"
