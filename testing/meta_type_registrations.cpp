#include "testing/meta_type_registrations.h"

#include <vector>

namespace marquelle::testing {
namespace {

// Filled during static initialisation, read once the main runs: a function-local static, so
// that registrations made before this file's own statics find it constructed.
std::vector<void (*)()>& registrations() {
  static std::vector<void (*)()> functions;
  return functions;
}

}  // namespace

MetaTypeRegistration::MetaTypeRegistration(void (*registerTypes)()) {
  registrations().push_back(registerTypes);
}

void registerApplicationMetaTypes() {
  for (void (*registerTypes)() : registrations()) registerTypes();
}

}  // namespace marquelle::testing
