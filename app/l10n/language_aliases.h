#pragma once

#include <array>
#include <string_view>

namespace app {

struct LanguageAlias {
  std::string_view deprecated;
  std::string_view preferred;
};

// Sorted by the deprecated code (generated; see generate_language_aliases.py).
extern const std::array<LanguageAlias, 108> kLanguageAliases;

// The preferred value of a deprecated language code, or the code itself.
std::string_view CanonicalLanguage(std::string_view code);

}  // namespace app
