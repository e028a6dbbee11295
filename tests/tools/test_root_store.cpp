// Adds the test run's throw-away root certificate to the machine's Root store of the Wine
// prefix the tests run in, or removes it again:
//   test_root_store add <root.der>     (first removes any earlier test root)
//   test_root_store remove
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kRootName[] = L"Grazeling Test Root";

// The registry part of the store: Wine keeps the system view of "Root" in memory only, and
// builds chains from what the registry holds.
HCERTSTORE open_root() {
  return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                         CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG,
                         L"Root");
}

void remove_test_roots(HCERTSTORE store) {
  while (const CERT_CONTEXT* found =
             ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                          kRootName, nullptr)) {
    ::CertDeleteCertificateFromStore(found);  // frees `found`
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring action = argc > 1 ? argv[1] : L"";
  if (!((action == L"add" && argc == 3) || (action == L"remove" && argc == 2))) {
    std::fprintf(stderr, "usage: test_root_store add <root.der> | remove\n");
    return 2;
  }
  std::vector<char> der;
  if (action == L"add") {
    std::ifstream in(argv[2], std::ios::binary);
    der.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  HCERTSTORE store = open_root();
  if (store == nullptr) {
    std::fprintf(stderr, "test_root_store: cannot open the Root store (%lu)\n", ::GetLastError());
    return 1;
  }
  remove_test_roots(store);
  int rc = 0;
  if (action == L"add") {
    if (der.empty() ||
        !::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                            reinterpret_cast<const BYTE*>(der.data()),
                                            static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      std::fprintf(stderr, "test_root_store: cannot add the root (%lu)\n", ::GetLastError());
      rc = 1;
    }
  }
  ::CertCloseStore(store, 0);
  return rc;
}
