// Headers precompiled once for every test executable of the clip models (app/models and its
// folders; marquelle_precompile_headers, kind "models_test"): the Qt kind's headers, Boost's
// serialization (serialization.h) and the models' own (models.h).
#include "qt_test.h"

#include "serialization.h"
#include "models.h"
