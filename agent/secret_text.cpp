#include "agent/secret_text.h"

namespace agent {
namespace {

template <typename Text>
void Wipe(Text& text) {
  // Volatile stores, so that the compiler keeps them although the buffer dies right after.
  volatile auto* data = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    data[i] = 0;
  }
  text.clear();
}

}  // namespace

void WipeText(std::string& text) {
  Wipe(text);
}
void WipeBytes(std::span<std::uint8_t> bytes) {
  volatile std::uint8_t* data = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    data[i] = 0;
  }
}
void WipeText(std::wstring& text) {
  Wipe(text);
}

}  // namespace agent
