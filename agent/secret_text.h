#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace agent {

// Overwrites a buffer that held a secret before its memory is released.
void WipeText(std::string& text);
void WipeText(std::wstring& text);
void WipeBytes(std::span<std::uint8_t> bytes);

// A secret (the WireGuard private key). It has no stream output, so it cannot reach a log by
// accident, and its memory is wiped when it goes.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string value) : value_(std::move(value)) {}
  ~SecretText() { WipeText(value_); }

  SecretText(SecretText&& other) noexcept : value_(std::move(other.value_)) {
    other.value_.clear();
  }
  SecretText& operator=(SecretText&& other) noexcept {
    WipeText(value_);
    value_ = std::move(other.value_);
    other.value_.clear();
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  bool empty() const { return value_.empty(); }
  // The only way to the text: call it where the secret is used, never where it is logged.
  const std::string& reveal() const { return value_; }

 private:
  std::string value_;
};

}  // namespace agent
