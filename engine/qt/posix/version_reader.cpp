/*
 * Reads a version text out of a named section of an ELF executable. ReadSection goes from the file
 * header to the section table, then to the table of section names, and returns the bytes of the
 * first match. The callers trim that text and apply it to the running program. An unreadable file
 * gives an empty string.
 */
#include "engine/qt/version_reader.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace engine::qt {
namespace {

// The contents of one named section of a 64-bit ELF file; empty when it has none.
std::string ReadSection(const std::filesystem::path& file, const char* wanted) {
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  // The entry size must match Elf64_Shdr because the table is read straight into an array of them.
  // The last test keeps the name table's index inside that array, and also rejects a count of 0.
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  in.seekg(static_cast<std::streamoff>(header.e_shoff));
  if (!in.read(reinterpret_cast<char*>(sections.data()),
               static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr)))) {
    return {};
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // The size comes from the file, so it is capped at 1 MiB before allocating.
  if (names.sh_size > (1u << 20)) {
    return {};
  }
  std::string nameTable(names.sh_size, '\0');
  in.seekg(static_cast<std::streamoff>(names.sh_offset));
  in.read(nameTable.data(), static_cast<std::streamsize>(nameTable.size()));
  for (const auto& section : sections) {
    // The offset is tested first, so that strcmp starts inside the table. A matching section over
    // 4096 bytes is passed over.
    if (section.sh_name >= nameTable.size() ||
        std::strcmp(nameTable.c_str() + section.sh_name, wanted) != 0 || section.sh_size > 4096) {
      continue;
    }
    std::string contents(section.sh_size, '\0');
    in.seekg(static_cast<std::streamoff>(section.sh_offset));
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed stream stays failed, so this also catches a short read of the name table.
    return in ? contents : std::string();
  }
  return {};
}

}  // namespace

QString ReadProductVersion(const std::filesystem::path& executable) {
  std::string version = ReadSection(executable, kVersionSection);
  version = version.substr(0, version.find('\0'));
  // Cuts at the first plus sign: "1.4.2+57" gives "1.4.2". Without one, find returns npos and the
  // text stays whole.
  version = version.substr(0, version.find('+'));
  return QString::fromStdString(version);
}

QString ApplicationVersion() {
  return ReadProductVersion("/proc/self/exe");
}

}  // namespace engine::qt
