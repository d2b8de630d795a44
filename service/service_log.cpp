#include "service/service_log.h"

namespace service {

std::string LevelPrefix(LogLevel level) {
  return "<" + std::to_string(static_cast<int>(level)) + ">";
}

ServiceLog::Line::~Line() {
  const std::string prefix = LevelPrefix(level_);
  // A text of several lines (a tool's output) keeps its level on each of them.
  std::string text = text_.str();
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    text.insert(at + 1, prefix);
  }
  sink_ << prefix << "tarvonethd: " << text << std::endl;
}

}  // namespace service
