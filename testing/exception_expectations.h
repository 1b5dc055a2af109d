#pragma once

// Checks that a call throws the program's own exception with exactly the given message.

#include <gtest/gtest.h>

#include <string>

#include "core/exception/exception.h"

namespace marquelle::testing {

template <class F>
void expectThrowsMessage(F&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected \"" << message << "\"";
  } catch (const core::exception::Exception& e) {
    EXPECT_EQ(message, e.getMessage());
  }
}

}  // namespace marquelle::testing
