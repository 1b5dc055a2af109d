// Headers precompiled once for every library of the 3-D widgets and the views (app/osggui,
// app/qosgutil, app/views, app/common/imagewidget; marquelle_precompile_headers, kind
// "scene_library"): the Qt kind's headers, Boost's serialization (serialization.h), the models'
// (models.h) and the scene graph's (scene.h).
#include "qt_library.h"

#include "serialization.h"
#include "models.h"
#include "scene.h"
