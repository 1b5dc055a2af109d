// Linked into the Qt test programs of the clip models (marquelle_add_test with app_models among
// the dependencies), so that their main registers the models' meta-types.

#include "app/models/meta_types.h"
#include "testing/meta_type_registrations.h"

namespace {

const marquelle::testing::MetaTypeRegistration kModels(&marquelle::app::models::registerMetaTypes);

}  // namespace
