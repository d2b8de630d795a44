#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "agent/diagnostics.h"
#include "agent/key_store.h"

namespace agent {

// Reads a stored text that must fit `capacity` wide characters with its terminator. Every
// failure is reported on the console and the debugger output and gives the empty text.
std::wstring ReadKeyStoreValue(KeyStore& store, Diagnostics& out, std::wstring_view name,
                               KeyStore::ValueKind kind, std::size_t capacity);

// Stores a text, creating the store when needed. A failure is reported and otherwise ignored.
void WriteKeyStoreValue(KeyStore& store, Diagnostics& out, std::wstring_view name,
                        std::wstring_view text, KeyStore::ValueKind kind);

}  // namespace agent
