#pragma once

// What the views' slots, event handlers and scene-graph callbacks ask of the model runs through
// guarded: an exception it throws is logged to "app.views" as a warning, prefixed by what was
// being done, and goes no further (Qt must never see one). Any thread.

#include <exception>

#include "core/diagnostics/logger.h"

namespace marquelle::app::views {

core::diagnostics::Logger& viewLogger();

template <class Work>
void guarded(const char* what, Work&& work) {
  try {
    work();
  } catch (const std::exception& error) {
    viewLogger().beginReport(core::diagnostics::level::Warning) << what << ": " << error.what();
    viewLogger().endReport();
  } catch (...) {
    viewLogger().beginReport(core::diagnostics::level::Warning) << what << ": unknown error";
    viewLogger().endReport();
  }
}

}  // namespace marquelle::app::views
