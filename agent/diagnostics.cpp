#include "agent/diagnostics.h"

namespace agent {

void Diagnostics::Line(std::string_view text) {
  // Flushed at once, so that the lines before a hang or crash are not lost in a buffer.
  console_ << text << std::endl;
}

}  // namespace agent
