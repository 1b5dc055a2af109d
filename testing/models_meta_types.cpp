// Linked into the Qt test programs of the clip models and project-tree nodes (marquelle_add_test
// with an app_models_* library among the dependencies), so that their main registers the models'
// meta-types and the archived forms of their node kinds, as the program's main does.

#include "app/models/nodes/meta_types.h"
#include "app/models/persistence/archived_forms.h"
#include "testing/meta_type_registrations.h"

namespace {

const marquelle::testing::MetaTypeRegistration kModels(&marquelle::app::models::registerMetaTypes);
const marquelle::testing::MetaTypeRegistration kArchivedForms(
    &marquelle::app::models::persistence::registerArchivedForms);

}  // namespace
