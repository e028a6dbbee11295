/*
 * Implements SecretProtector on DPAPI. Both directions view the input and a purpose-dependent
 * entropy text as DATA_BLOBs, make the system call, and copy the result out of a LocalBlob that
 * wipes and frees the system's buffer. A failed call gives nothing.
 */
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "app/settings/secret_protector.h"

namespace grazeling::settings {
namespace {

// DPAPI hands its output back in LocalAlloc'd memory.
class LocalBlob {
 public:
  LocalBlob() = default;
  ~LocalBlob() {
    // The pointer stays null when no output was handed over. Otherwise the buffer may hold a plain
    // secret, so it is wiped before it is freed.
    if (blob.pbData != nullptr) {
      ::SecureZeroMemory(blob.pbData, blob.cbData);
      ::LocalFree(blob.pbData);
    }
  }
  // A copy would free the same buffer a second time.
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  std::string bytes() const {
    return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  }
  DATA_BLOB blob{0, nullptr};
};

// Copies nothing: the bytes must outlive the returned blob. The cast drops const only because
// DATA_BLOB has no const form; the calls below use these blobs as input.
DATA_BLOB view(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Optional entropy: a blob made for one settings key does not open under another.
std::string entropy_for(std::string_view purpose) {
  return std::string("grazeling.settings\n").append(purpose);
}

class DpapiProtector final : public SecretProtector {
 public:
  std::optional<std::string> protect(std::string_view plain,
                                     std::string_view purpose) const override {
    // Keeps the narrowing to DWORD in view() from cutting the length.
    if (plain.size() > 0x7fffffff) return std::nullopt;
    DATA_BLOB in = view(plain);
    // Needs a name of its own, since a view of a temporary string would dangle by the time of the
    // call.
    const std::string entropy_bytes = entropy_for(purpose);
    DATA_BLOB entropy = view(entropy_bytes);
    LocalBlob out;
    // With UI forbidden the call fails where it would otherwise show a prompt.
    if (!::CryptProtectData(&in, L"Grazeling", &entropy, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
      return std::nullopt;
    }
    return out.bytes();
  }

  std::optional<std::string> unprotect(std::string_view sealed,
                                       std::string_view purpose) const override {
    if (sealed.empty() || sealed.size() > 0x7fffffff) return std::nullopt;
    DATA_BLOB in = view(sealed);
    const std::string entropy_bytes = entropy_for(purpose);
    DATA_BLOB entropy = view(entropy_bytes);
    LocalBlob out;
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out.blob)) {
      return std::nullopt;
    }
    return out.bytes();
  }
};

}  // namespace

std::shared_ptr<const SecretProtector> platform_secret_protector() {
  static const auto protector = std::make_shared<const DpapiProtector>();
  return protector;
}

}  // namespace grazeling::settings
