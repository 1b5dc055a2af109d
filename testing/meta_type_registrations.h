#pragma once

// The meta-type registrations of the application libraries above the framework, for the Qt test
// main: a test program that links such a library also links a small object library of testing/
// whose static registration object names the library's registerMetaTypes, and the main calls
// every function so named after the framework's, before the first test, as the program's main
// does.

namespace marquelle::testing {

class MetaTypeRegistration {
 public:
  explicit MetaTypeRegistration(void (*registerTypes)());
};

// Calls every function named by a MetaTypeRegistration, in the order they were made.
void registerApplicationMetaTypes();

}  // namespace marquelle::testing
