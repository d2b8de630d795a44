/*
 * Wraps the key store so that callers get plain text or nothing, while the status of each access
 * is turned into diagnostic messages. A missing value and a failed read both come back as empty
 * text, and the device identity answers either by making a new value.
 */
#include "agent/key_store_values.h"

namespace agent {

std::wstring ReadKeyStoreValue(KeyStore& store, Diagnostics& out, std::wstring_view name,
                               KeyStore::ValueKind kind, std::size_t capacity) {
  if (name.empty() || capacity == 0) {
    out.Line("Registry init Error");
    return {};
  }
  auto read = store.Read(name, kind);
  switch (read.status) {
    // A store that does not exist yet also ends here, so a first run reports this before anything
    // is stored.
    case KeyStore::Status::kOpenFailed:
      out.Debug(L"Registry Open Error\n");
      out.Line("Registry Open Error");
      return {};
    case KeyStore::Status::kValueFailed:
      out.Debug(L"RegQueryValueEx Error\n");
      out.Line("RegQueryValueEx Error");
      return {};
    case KeyStore::Status::kOk:
      break;
  }
  // `capacity` includes the terminator: with 128, a text of 127 characters passes and one of 128
  // is refused.
  if (read.text.size() + 1 > capacity) {
    out.Debug(L"not enough buffer");
    out.Line("not enough buffer");
    return {};
  }
  return std::move(read.text);
}

void WriteKeyStoreValue(KeyStore& store, Diagnostics& out, std::wstring_view name,
                        std::wstring_view text, KeyStore::ValueKind kind) {
  if (name.empty()) {
    out.Debug(L"Registry init Error\n");
    out.Line("Registry init Error");
    return;
  }
  switch (store.Write(name, text, kind)) {
    case KeyStore::Status::kOpenFailed:
      out.Debug(L"Registry Open Error\n");
      out.Line("Registry Open Error");
      return;
    case KeyStore::Status::kValueFailed:
      out.Debug(L"Registry Open NOT Error\n");
      out.Debug(L"Registry Write Error\n");
      out.Line("Registry Write Error");
      return;
    case KeyStore::Status::kOk:
      // Success goes to the debugger output only; the console gets no line.
      out.Debug(L"Registry Open NOT Error\n");
      out.Debug(L"Registry Write Succss\n");
      return;
  }
}

}  // namespace agent
