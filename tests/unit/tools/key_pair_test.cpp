/*
 * Loads the tunnel library at run time, has it make key pairs and checks them against the wg tool.
 * Each private key goes through a file into `wg pubkey`, whose answer must equal the library's own
 * public key.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <fstream>

#include "support/agent_fixture.h"
#include "support/temp_dir.h"

namespace {

using GenerateKeypair = void (*)(std::uint8_t*, std::uint8_t*);

std::string Base64(const std::array<std::uint8_t, 32>& key) {
  // The length includes the terminating zero, which lets the buffer be returned as a C string.
  std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)> text{};
  sodium_bin2base64(text.data(), text.size(), key.data(), key.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return text.data();
}

TEST(TunnelKeyLibrary, MakesClampedPairsThatWgAgreesWith) {
  void* library = ::dlopen((test_support::ProgramDirectory() / "tunnel.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr) << ::dlerror();
  const auto generate =
      reinterpret_cast<GenerateKeypair>(::dlsym(library, "WireGuardGenerateKeypair"));
  ASSERT_NE(generate, nullptr);

  test_support::TempDir dir;
  std::string previous;
  for (int i = 0; i < 3; ++i) {
    std::array<std::uint8_t, 32> publicKey{};
    std::array<std::uint8_t, 32> privateKey{};
    generate(publicKey.data(), privateKey.data());
    // Curve25519 clamping: the lowest three bits are clear, and of the top two bits the upper is
    // clear and the lower set.
    EXPECT_EQ(privateKey[0] & 7, 0);
    EXPECT_EQ(privateKey[31] & 0xC0, 0x40);

    { std::ofstream(dir / "key") << Base64(privateKey) << '\n'; }
    std::string wg = test_support::RunCommand("wg pubkey < '" + (dir / "key").string() + "'");
    // wg ends its answer with a line break, which is cut off before the comparison.
    EXPECT_EQ(wg.substr(0, wg.find('\n')), Base64(publicKey));
    EXPECT_NE(Base64(privateKey), previous);
    previous = Base64(privateKey);
  }
  ::dlclose(library);
}

}  // namespace
