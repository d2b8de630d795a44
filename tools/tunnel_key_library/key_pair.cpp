// A WireGuard key pair: a random Curve25519 private key, clamped as WireGuard clamps it, and
// its public key, the base point multiplied by it (what `wg pubkey` computes). The same source
// makes the Linux tunnel.so and the key half of the Windows tunnel.dll; each build's export list
// names the one function.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>

extern "C" void WireGuardGenerateKeypair(std::uint8_t publicKey[32], std::uint8_t privateKey[32]) {
  // sodium_init is idempotent and safe to call from any thread; without a working random
  // source no key must be made, and there is no way to report that through this signature.
  if (sodium_init() < 0) {
    std::abort();
  }
  randombytes_buf(privateKey, 32);
  privateKey[0] &= 248;
  privateKey[31] = static_cast<std::uint8_t>((privateKey[31] & 127) | 64);
  if (crypto_scalarmult_curve25519_base(publicKey, privateKey) != 0) {
    std::abort();
  }
}
