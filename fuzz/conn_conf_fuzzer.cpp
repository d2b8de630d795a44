// "conn.conf" as the tunnel service program reads it: any bytes in the file beside it. What
// it accepts becomes a wg-quick configuration of exactly its twelve lines, with nothing but
// printable ASCII on them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "agent/tunnel_paths.h"
#include "conn_conf_file.h"
#include "conn_conf_parser.h"
#include "support/fuzz_support.h"

namespace {

using fuzz_support::Require;

// Created on the first call and kept for the whole process, so the inputs share one folder and one
// file path.
const fuzz_support::TempFolder& Program() {
  static const fuzz_support::TempFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = Program() / agent::kConfigFileName;
  fuzz_support::WriteFileBytes(file, std::span(data, size));
  auto text = service_program::ReadConnConf(file);
  const auto* wide = std::get_if<std::wstring>(&text);
  if (wide == nullptr) {
    // Only three refusals are legitimate: too many bytes, an odd count that cannot split into
    // two-byte units, or a zero character. The text is looked at only when the size alone does not
    // explain the refusal.
    Require(size > service_program::kMaxConnConfBytes || size % 2 != 0 ||
                std::get<std::string>(text).ends_with("holds a zero character"),
            "a file of a proper size is refused for another reason");
    return 0;
  }
  // Two file bytes must give one wide character, so 10 bytes give 5; a dropped or merged unit
  // would show here.
  Require(wide->size() * 2 == size, "the text does not cover the whole file");
  const auto parsed = service_program::ParseConnConf(*wide);
  const auto* definition = std::get_if<service_program::TunnelDefinition>(&parsed);
  if (definition == nullptr) {
    Require(!std::get<service_program::ParseError>(parsed).message.empty(),
            "a refusal without a reason");
    return 0;
  }
  const std::string config = service_program::FormatWgQuickConfig(*definition);
  // Counts line ends, so the last line needs one too, and a line break carried in by a value would
  // make it 13.
  Require(std::count(config.begin(), config.end(), '\n') == 12,
          "the wg-quick configuration has other lines than its twelve");
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7E.
  Require(std::all_of(config.begin(), config.end(),
                      [](char c) { return c == '\n' || (c >= 0x20 && c <= 0x7E); }),
          "the wg-quick configuration holds a control or non-ASCII character");
  return 0;
}
