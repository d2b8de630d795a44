/*
 * Checks the resources and the export table of a built executable, test_host.exe in the program
 * folder, without running it. The version strings come through the version API, the manifest and
 * the icon through a module handle that the fixture loads for each test, and the exported names
 * straight from the file's bytes. The expected values are written out in the tests, so a
 * deliberate change to the version, icon, manifest or exports has to be made here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "support/temp_folder.h"

namespace {

using ::testing::HasSubstr;

// A program built from the host as ostrevan.exe is, with its resources and export.
std::filesystem::path HostProgram() {
  return wine_test::ProgramFolder() / L"test_host.exe";
}

// Looks up one string in the 040904b0 table: language 0x0409 (US English), code page 0x04b0 (1200,
// Unicode). The API hands back a pointer into the block, so the text is copied out. A missing name
// gives a visible marker, which makes the comparison fail with a readable message.
std::wstring VersionString(const std::vector<std::uint8_t>& block, const wchar_t* name) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return L"<missing>";
  }
  return std::wstring(value);
}

TEST(HostResources, TheVersionBlockNamesTheProductAndItsVersion) {
  const std::wstring program = HostProgram().wstring();
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
  EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.1.0");
  EXPECT_EQ(VersionString(block, L"ProductVersion"), L"1.1.0");
  EXPECT_EQ(VersionString(block, L"ProductName"), L"ostrevan");
  EXPECT_EQ(VersionString(block, L"InternalName"), L"ostrevan");
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"ostrevan.exe");
  EXPECT_EQ(VersionString(block, L"CompanyName"), L"com.tarvoneth.vpn");
}

class HostModuleTest : public ::testing::Test {
 protected:
  // Loaded as data, the program's entry point does not run and its imports are not resolved. A
  // failed load leaves the handle null, so each test asserts on it before reading a resource.
  HostModuleTest()
      : module_(::LoadLibraryExW(HostProgram().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~HostModuleTest() override {
    if (module_ != nullptr) {
      ::FreeLibrary(module_);
    }
  }
  // Copies the resource's bytes, binary or text, by its size and not up to a zero byte. A resource
  // that is not found gives an empty string, which the callers' checks then reject.
  std::string Resource(const wchar_t* type, int id) {
    const HRSRC found = ::FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
      return {};
    }
    const HGLOBAL loaded = ::LoadResource(module_, found);
    const auto* data = static_cast<const char*>(::LockResource(loaded));
    return std::string(data, ::SizeofResource(module_, found));
  }
  HMODULE module_;
};

TEST_F(HostModuleTest, TheManifestAsksForAdministratorAndPerMonitorDpi) {
  ASSERT_NE(module_, nullptr);
  const std::string manifest = Resource(RT_MANIFEST, 1);
  EXPECT_THAT(manifest, HasSubstr("<requestedExecutionLevel level=\"requireAdministrator\" "
                                  "uiAccess=\"false\"/>"));
  EXPECT_THAT(manifest, HasSubstr(">PerMonitorV2</dpiAwareness>"));
  for (const char* os :
       {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {
    EXPECT_THAT(manifest, HasSubstr(std::string("<supportedOS Id=\"") + os + "\"/>"));
  }
}

#pragma pack(push, 2)
// One entry of the icon group as it is stored: 14 bytes. With default packing the DWORD member
// would round the size up to 16, and the size check below would fail.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(HostModuleTest, IconGroup101HoldsOne48By48ImageOf32Bits) {
  ASSERT_NE(module_, nullptr);
  const std::string group = Resource(RT_GROUP_ICON, 101);
  // A header of three WORDs precedes the entries, the count being the third, at offset 4. One
  // entry makes 6 + 14 = 20 bytes; asserting this first keeps both copies below within the data.
  ASSERT_EQ(group.size(), 6 + sizeof(IconGroupEntry));
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, sizeof(count));
  EXPECT_EQ(count, 1);
  IconGroupEntry entry{};
  std::memcpy(&entry, group.data() + 6, sizeof(entry));
  EXPECT_EQ(entry.width, 48);
  EXPECT_EQ(entry.height, 48);
  EXPECT_EQ(entry.bitCount, 32);
  // The group only describes the image; its pixels are a separate RT_ICON resource, found by the
  // entry's id.
  const std::string image = Resource(RT_ICON, entry.id);
  EXPECT_EQ(image.size(), entry.bytes);
}

// The export table read from the file, so that the check sees every exported name.
std::vector<std::string> ExportedNames(const std::filesystem::path& file) {
  const auto bytes = wine_test::ReadBytes(file);
  const auto at = [&](std::size_t offset, auto& value) {
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
  };
  IMAGE_DOS_HEADER dos{};
  at(0, dos);
  IMAGE_NT_HEADERS64 nt{};
  at(static_cast<std::size_t>(dos.e_lfanew), nt);
  const IMAGE_DATA_DIRECTORY directory =
      nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // The section headers start right after the optional header, whose length is taken from the file
  // header.
  const std::size_t sections = static_cast<std::size_t>(dos.e_lfanew) +
                               offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                               nt.FileHeader.SizeOfOptionalHeader;
  // Turns an address in the loaded image into an offset in the file, since sections lie at
  // different places in each. For a section at 0x3000 stored at 0x1800, address 0x3010 gives
  // 0x1810.
  const auto fileOffset = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section{};
      at(sections + i * sizeof(section), section);
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData) {
        return rva - section.VirtualAddress + section.PointerToRawData;
      }
    }
    return 0;
  };
  std::vector<std::string> names;
  // A zero address means that the program has no export table, hence no names.
  if (directory.VirtualAddress == 0) {
    return names;
  }
  IMAGE_EXPORT_DIRECTORY exports{};
  at(fileOffset(directory.VirtualAddress), exports);
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    DWORD nameRva = 0;
    at(fileOffset(exports.AddressOfNames) + i * sizeof(DWORD), nameRva);
    names.emplace_back(reinterpret_cast<const char*>(bytes.data() + fileOffset(nameRva)));
  }
  return names;
}

// ElementsAre demands exactly this one name, so an additional named export fails the test as well.
TEST(HostResources, TheExecutableExportsTheWindowFrameEntryOnly) {
  EXPECT_THAT(ExportedNames(HostProgram()), ::testing::ElementsAre("WindowFrameNativeEntry"));
}

}  // namespace
