/*
 * Passes record text to the stream without locking, so callers must hold getMutex from write
 * through endRecord.
 */
#include "core/diagnostics/handler.h"

namespace marquelle::core::diagnostics {

Handler::~Handler() = default;

Handler& StreamHandler::write(const std::string& text) {
  *mStream << text;
  return *this;
}

Handler& StreamHandler::endRecord() {
  mStream->put(mStream->widen('\n'));
  mStream->flush();
  return *this;
}

}  // namespace marquelle::core::diagnostics
