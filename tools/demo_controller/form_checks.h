#pragma once

#include <string>

// What "connect/active" accepts in its form.
namespace demo {

// A UUID in its text form: 8-4-4-4-12 hexadecimal digits.
bool IsDeviceId(const std::string& text);
// A WireGuard key: base64 (with padding) of exactly 32 bytes, in its canonical 44 characters.
bool IsWireGuardKey(const std::string& text);
// One of the client platforms the controller serves.
bool IsOsType(const std::string& text);
// A version of dot-separated numbers, such as "1.1.0".
bool IsVersion(const std::string& text);

}  // namespace demo
