/*
 * Carries one HTTPS POST over Winsock and Schannel, and offers the TLS stream beneath it for use
 * on its own. connect_tls resolves and connects, runs the handshake and checks the server's
 * certificate before it hands out a TlsStream, so nothing is written to an unchecked server. The
 * stream keeps encrypted and plain bytes in the buffers of its State: write fills one that flush
 * sends, and read empties one that decrypt fills. post_json sends the request, then reads and
 * parses until the response is complete, under one deadline that also covers connecting.
 */
#include "net/transport_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define SECURITY_WIN32
// The newer credential structure is declared only with this set.
#define SCHANNEL_USE_BLACKLISTS
#include <winternl.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/win/wide.h"

namespace grazeling_net::transport {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The most asked of the socket in one handshake read. Longer messages are gathered over several
// reads, so this is no limit on their size.
constexpr std::size_t kHandshakeReadBytes = 16384;

std::string code_text(unsigned long code) {
  std::string text = grazeling_core::win::system_error_text(code);
  // Codes without a system text still have to be recognisable: 5 would give "error 0x00000005".
  if (text.empty()) return fmt::format("error 0x{:08x}", code);
  return text;
}

TransportError tls_error(std::string_view what, SECURITY_STATUS status) {
  return transport_error(ErrorKind::Other,
                         fmt::format("TLS {}: {}", what, code_text(static_cast<unsigned long>(status))));
}

TransportError timed_out() { return transport_error(ErrorKind::TimedOut, "timed out"); }

void start_winsock() {
  // Winsock has to be started before the first lookup or socket call. call_once also makes a
  // second thread wait until the first has finished starting it.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Milliseconds left, rounded up and capped for the socket options; zero once passed.
DWORD remaining_ms(Deadline deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding up matters, as 0.4 ms left must give 1 and not 0: callers take 0 as "too late", and
  // Windows takes a timeout option of 0 as "wait for ever".
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  return ms > static_cast<long long>(UINT_MAX) ? UINT_MAX : static_cast<DWORD>(ms);
}

// Sole owner of one socket handle. It can be moved but not copied, and a moved-from object holds
// INVALID_SOCKET, so a handle is closed once.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SOCKET s) : s_(s) {}
  ~Socket() { reset(); }
  Socket(Socket&& o) noexcept : s_(std::exchange(o.s_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&& o) noexcept {
    // Moving an object onto itself would otherwise close the handle it is meant to keep.
    if (this != &o) {
      reset();
      s_ = std::exchange(o.s_, INVALID_SOCKET);
    }
    return *this;
  }
  SOCKET get() const { return s_; }
  bool valid() const { return s_ != INVALID_SOCKET; }
  void reset() {
    if (valid()) ::closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

// Windows takes these options as a DWORD of milliseconds, and 0 switches the limit off.
std::expected<void, TransportError> set_timeout_option(SOCKET s, int option, DWORD ms) {
  if (::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) != 0) {
    return std::unexpected(socket_error(::WSAGetLastError()));
  }
  return {};
}

std::expected<void, TransportError> set_nonblocking(SOCKET s, bool on) {
  u_long mode = on ? 1 : 0;
  if (::ioctlsocket(s, FIONBIO, &mode) != 0) {
    return std::unexpected(socket_error(::WSAGetLastError()));
  }
  return {};
}

// Connects to one address within `ms`. A blocking connect has no time limit of its own, so the
// socket is non-blocking while connecting and select does the waiting. On each early return the
// Socket closes the handle.
std::expected<Socket, TransportError> connect_address(const ADDRINFOW& address, DWORD ms) {
  // Windows honours the send and receive timeouts on sockets from WSASocketW only if they are
  // overlapped. The second flag keeps child processes from inheriting the handle.
  Socket s(::WSASocketW(address.ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s.valid()) return std::unexpected(socket_error(::WSAGetLastError()));
  if (auto r = set_nonblocking(s.get(), true); !r) return std::unexpected(r.error());
  if (::connect(s.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    const int error = ::WSAGetLastError();
    // WSAEWOULDBLOCK is the normal answer here: the connection is under way.
    if (error != WSAEWOULDBLOCK) return std::unexpected(socket_error(error));
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.get(), &writable);
    FD_SET(s.get(), &failed);
    // Splits into seconds and microseconds: 2500 ms become 2 and 500000.
    timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    // Windows reports a failed connection through the exception set, not the writable one, so both
    // are watched. The first argument is ignored there.
    const int n = ::select(0, nullptr, &writable, &failed, &tv);
    if (n < 0) return std::unexpected(socket_error(::WSAGetLastError()));
    if (n == 0) return std::unexpected(timed_out());
    int so_error = 0;
    int len = sizeof so_error;
    ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
    // The socket's own error says why it failed; connection refused stands in when there is none.
    if (FD_ISSET(s.get(), &failed) || so_error != 0) {
      return std::unexpected(socket_error(so_error != 0 ? so_error : WSAECONNREFUSED));
    }
  }
  // Back to blocking, since from here on the timeout options are to limit the waiting.
  if (auto r = set_nonblocking(s.get(), false); !r) return std::unexpected(r.error());
  return s;
}

std::expected<Socket, TransportError> connect_tcp(std::string_view host, std::uint16_t port,
                                                  Deadline deadline) {
  start_winsock();
  const std::wstring wide_host = grazeling_core::win::wide_from_utf8(host);
  const std::wstring service = std::to_wstring(port);
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* list = nullptr;
  const int rc = ::GetAddrInfoW(wide_host.c_str(), service.c_str(), &hints, &list);
  if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) {
    return std::unexpected(transport_error(ErrorKind::NotFound, "no address"));
  }
  if (rc != 0) return std::unexpected(socket_error(rc));
  // The list has to live until the loop is done and is freed on each way out.
  std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> owned(list, &::FreeAddrInfoW);

  // Reported if the list is empty; otherwise replaced by the error of the latest address that
  // failed.
  TransportError error = transport_error(ErrorKind::NotFound, "no address");
  for (const ADDRINFOW* a = list; a != nullptr; a = a->ai_next) {
    // Measured anew for each address, so all attempts share one deadline. An address that uses up
    // the time leaves none for the next.
    const DWORD ms = remaining_ms(deadline);
    if (ms == 0) return std::unexpected(timed_out());
    auto s = connect_address(*a, ms);
    if (s) return s;
    error = s.error();
  }
  return std::unexpected(error);
}

struct CertContextDeleter {
  void operator()(const CERT_CONTEXT* c) const { ::CertFreeCertificateContext(c); }
};
struct ChainDeleter {
  void operator()(const CERT_CHAIN_CONTEXT* c) const { ::CertFreeCertificateChain(c); }
};

// Certificates are checked by hand after the handshake (Schannel's own check is switched
// off): it is the only check that behaves the same on every system we run on.
constexpr DWORD kCredentialFlags =
    SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

// Asks for credentials with the newer structure first and, if that fails for whatever reason, with
// the older one. The first names the protocols to leave out, the second those to allow. The caller
// sets has_credentials after success, so a handle that was not acquired is not freed.
std::expected<void, TransportError> acquire_credentials(CredHandle& handle) {
  TimeStamp expiry;
  // TLS 1.2 and everything newer: only the older protocols are disabled.
  TLS_PARAMETERS parameters{};
  parameters.grbitDisabledProtocols =
      SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
  SCH_CREDENTIALS credentials{};
  credentials.dwVersion = SCH_CREDENTIALS_VERSION;
  credentials.dwFlags = kCredentialFlags;
  credentials.cTlsParameters = 1;
  credentials.pTlsParameters = &parameters;
  // The call takes a pointer to non-const text, so the package name is copied into an array.
  wchar_t package[] = UNISP_NAME_W;
  SECURITY_STATUS status =
      ::AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &credentials,
                                  nullptr, nullptr, &handle, &expiry);
  if (status != SEC_E_OK) {
    // Older systems know only the older structure.
    SCHANNEL_CRED old{};
    old.dwVersion = SCHANNEL_CRED_VERSION;
    old.dwFlags = kCredentialFlags;
    old.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
    status = ::AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &old,
                                         nullptr, nullptr, &handle, &expiry);
  }
  if (status != SEC_E_OK) return std::unexpected(tls_error("credentials", status));
  return {};
}

// Frees a token that Schannel allocated, which it does because kContextFlags asks for
// ISC_REQ_ALLOCATE_MEMORY. Being tied to the scope, it also covers the early returns of the
// handshake.
struct ContextBuffer {
  void* data = nullptr;
  ~ContextBuffer() {
    if (data) ::FreeContextBuffer(data);
  }
};

TransportError trust_error(std::string_view what, DWORD code) {
  return transport_error(ErrorKind::Other, fmt::format("TLS certificate {}: {}", what, code_text(code)));
}

// The status is a set of bits, of which the first match in this order supplies the text. For 0x21,
// which is out of date (0x1) and an untrusted root (0x20), it gives CERT_E_EXPIRED; verify_server
// appends the raw value, so the other reason is not lost.
DWORD trust_status_code(DWORD status) {
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return static_cast<DWORD>(CERT_E_EXPIRED);
  if (status & CERT_TRUST_IS_REVOKED) return static_cast<DWORD>(CRYPT_E_REVOKED);
  if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) return static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
  if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return static_cast<DWORD>(CERT_E_CHAINING);
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return static_cast<DWORD>(CERT_E_WRONG_USAGE);
  return static_cast<DWORD>(TRUST_E_FAIL);
}

// The server's chain, built against the system roots with what the server sent, must carry
// no trust error at all (a partial chain is one), and pass the SSL policy for the host name.
std::expected<void, TransportError> verify_server(const CtxtHandle& context, std::string_view host) {
  const CERT_CONTEXT* raw = nullptr;
  const SECURITY_STATUS status = ::QueryContextAttributesW(
      const_cast<CtxtHandle*>(&context), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw);
  // A success without a certificate is an error too, as there would be nothing to check.
  if (status != SEC_E_OK || raw == nullptr) return std::unexpected(tls_error("certificate", status));
  std::unique_ptr<const CERT_CONTEXT, CertContextDeleter> cert(raw);

  // Asks for a chain valid for server authentication. The API wants non-const pointers, hence the
  // local arrays.
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* raw_chain = nullptr;
  // The certificate's own store holds what the server sent, so intermediates that this machine
  // lacks can be found there.
  if (!::CertGetCertificateChain(nullptr, cert.get(), nullptr, cert->hCertStore, &para, 0,
                                 nullptr, &raw_chain)) {
    return std::unexpected(trust_error("chain", ::GetLastError()));
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter> chain(raw_chain);
  const DWORD trust = chain->TrustStatus.dwErrorStatus;
  // Compared with "no error" as a whole, so a bit that trust_status_code has no case for is
  // refused as well.
  if (trust != CERT_TRUST_NO_ERROR) {
    TransportError error = trust_error("not trusted", trust_status_code(trust));
    error.text += fmt::format(" (trust status 0x{:x})", trust);
    return std::unexpected(error);
  }

  std::wstring name = grazeling_core::win::wide_from_utf8(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // This is where the host name comes in: the chain above was built without it, and the SSL policy
  // compares it with the names in the certificate.
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS result{};
  result.cbSize = sizeof result;
  // The return value just tells whether the check could be carried out. Its verdict is in dwError,
  // so both have to be looked at.
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &result)) {
    return std::unexpected(trust_error("policy", ::GetLastError()));
  }
  if (result.dwError != 0) return std::unexpected(trust_error("refused", result.dwError));
  return {};
}

// Two of these shape the code below: ISC_REQ_ALLOCATE_MEMORY lets Schannel allocate the tokens
// that ContextBuffer frees, and ISC_REQ_EXTENDED_ERROR makes it supply an alert to send when the
// handshake fails.
constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

}  // namespace

// Singles out the codes that callers act on, such as those after_read_error sorts, and leaves the
// others as Socket. 10054 becomes ConnectionReset, with "(os error 10054)" at the end of the text
// and 10054 in `code`.
TransportError socket_error(int code) {
  ErrorKind kind = ErrorKind::Socket;
  switch (code) {
    case WSAEINTR: kind = ErrorKind::Interrupted; break;
    case WSAEWOULDBLOCK: kind = ErrorKind::WouldBlock; break;
    case WSAECONNRESET: kind = ErrorKind::ConnectionReset; break;
    case WSAECONNABORTED: kind = ErrorKind::ConnectionAborted; break;
    case WSAETIMEDOUT: kind = ErrorKind::TimedOut; break;
    default: break;
  }
  return TransportError{kind, fmt::format("{} (os error {})", code_text(static_cast<unsigned long>(code)), code),
                        code};
}

// Everything one connection owns. It sits behind a unique_ptr, so the handles and buffers keep
// their addresses when the TlsStream is moved. The two flags tell the destructor what was really
// acquired, which lets connect_tls drop a half-built State at each step.
struct TlsStream::State {
  Socket socket;
  CredHandle credentials{};
  CtxtHandle context{};
  bool has_credentials = false;
  bool has_context = false;
  std::wstring host;
  SecPkgContext_StreamSizes sizes{};
  std::vector<std::uint8_t> incoming;   // encrypted, not yet decrypted
  std::vector<std::uint8_t> plain;      // decrypted, not yet read
  // Reading moves this forward instead of erasing from the front; read clears both once it reaches
  // the end.
  std::size_t plain_offset = 0;
  std::vector<std::uint8_t> outgoing;   // encrypted, not yet sent
  // Marks the first unsent byte, so that flush can stop halfway and go on later.
  std::size_t outgoing_offset = 0;
  bool closed = false;                  // the peer sent its close notification

  ~State() {
    // The context was made from the credentials, so it goes first. The socket, being a member,
    // closes after this body has run.
    if (has_context) ::DeleteSecurityContext(&context);
    if (has_credentials) ::FreeCredentialsHandle(&credentials);
  }

  // Receives more encrypted bytes; 0 at the end of the stream.
  std::expected<std::size_t, TransportError> receive(std::size_t max) {
    // Appends behind what is already there, since a TLS record may arrive in pieces. The buffer is
    // grown for the call and cut back to what came; after an error it is as before, so no filler
    // is taken for encrypted data.
    const std::size_t old = incoming.size();
    incoming.resize(old + max);
    const int n = ::recv(socket.get(), reinterpret_cast<char*>(incoming.data() + old),
                         static_cast<int>(max), 0);
    if (n < 0) {
      incoming.resize(old);
      return std::unexpected(socket_error(::WSAGetLastError()));
    }
    incoming.resize(old + static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }

  std::expected<void, TransportError> send_all(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      // send takes an int and may accept fewer bytes than offered, hence the cap and the loop.
      const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
      const int n = ::send(socket.get(), p, chunk, 0);
      if (n < 0) return std::unexpected(socket_error(::WSAGetLastError()));
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return {};
  }

  std::expected<void, TransportError> send_token(const SecBuffer& token) {
    // A handshake step may have nothing to say to the server, which is no error.
    if (token.cbBuffer == 0 || token.pvBuffer == nullptr) return {};
    return send_all(token.pvBuffer, token.cbBuffer);
  }

  // Starts a new context (`first`) or continues the handshake from the bytes in `incoming`.
  std::expected<void, TransportError> handshake(bool first) {
    // On a continued handshake, bytes left over from decrypt are used before more are read from
    // the socket.
    bool need_read = incoming.empty();
    if (first) {
      SecBuffer out_buffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out_buffers};
      DWORD attributes = 0;
      const SECURITY_STATUS status = ::InitializeSecurityContextW(
          &credentials, nullptr, host.data(), kContextFlags, 0, 0, nullptr, 0, &context,
          &out_desc, &attributes, nullptr);
      ContextBuffer token{out_buffers[0].pvBuffer};
      // A client's opening message needs an answer, so the one good status here is "continue";
      // even SEC_E_OK counts as a failure.
      if (status != SEC_I_CONTINUE_NEEDED) return std::unexpected(tls_error("handshake", status));
      // Set before the token is sent, so that the context is deleted even if sending fails.
      has_context = true;
      if (auto sent = send_token(out_buffers[0]); !sent) return std::unexpected(sent.error());
      need_read = true;
    }
    while (true) {
      if (need_read) {
        auto n = receive(kHandshakeReadBytes);
        if (!n) {
          // Both kinds mean that no answer came in time, and the caller gets them as one timeout
          // that names the handshake.
          if (n.error().kind == ErrorKind::TimedOut || n.error().kind == ErrorKind::WouldBlock) {
            return std::unexpected(transport_error(ErrorKind::TimedOut, "TLS handshake timed out"));
          }
          return std::unexpected(n.error());
        }
        if (*n == 0) {
          return std::unexpected(
              transport_error(ErrorKind::Other, "TLS handshake: the server closed the connection"));
        }
      }
      // Offers everything received so far. The second buffer is empty on the way in; Schannel uses
      // it to report bytes that it did not need.
      SecBuffer in_buffers[2] = {
          {static_cast<unsigned long>(incoming.size()), SECBUFFER_TOKEN, incoming.data()},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in_buffers};
      SecBuffer out_buffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out_buffers};
      DWORD attributes = 0;
      const SECURITY_STATUS status = ::InitializeSecurityContextW(
          &credentials, &context, host.data(), kContextFlags, 0, 0, &in_desc, 0, nullptr,
          &out_desc, &attributes, nullptr);
      ContextBuffer token{out_buffers[0].pvBuffer};
      // On failure there may be a token too, the alert that tells the server why. It is sent
      // before the error is returned below.
      if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
          (FAILED(status) && (attributes & ISC_RET_EXTENDED_ERROR))) {
        if (auto sent = send_token(out_buffers[0]); !sent) return std::unexpected(sent.error());
      }
      // Part of a message is missing. `incoming` stays as it is, and the next read appends the
      // rest.
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        need_read = true;
        continue;
      }
      if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
        return std::unexpected(tls_error("handshake", status));
      }
      // Keep what the provider did not use.
      if (in_buffers[1].BufferType == SECBUFFER_EXTRA && in_buffers[1].cbBuffer > 0) {
        incoming.erase(incoming.begin(),
                       incoming.end() - static_cast<std::ptrdiff_t>(in_buffers[1].cbBuffer));
      } else {
        incoming.clear();
      }
      // What is left in `incoming` at this point is picked up by the first decrypt.
      if (status == SEC_E_OK) return {};
      // Reading now, with unused bytes at hand, could wait for a server that has nothing more to
      // send.
      need_read = incoming.empty();
    }
  }

  // Decrypts one record from `incoming`. Nothing when it needs more bytes.
  std::expected<bool, TransportError> decrypt() {
    if (incoming.empty()) return false;
    // DecryptMessage works in place and wants four buffers: the first holds the input, and on
    // return their types tell which parts are plain data and which belong to later records.
    SecBuffer buffers[4] = {
        {static_cast<unsigned long>(incoming.size()), SECBUFFER_DATA, incoming.data()},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::DecryptMessage(&context, &desc, 0, nullptr);
    // The buffer is left untouched, so that the call can be repeated once more bytes are in.
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    // The last two are not failures: one is the peer's close notification, the other a handshake
    // message for the provider.
    if (status != SEC_E_OK && status != SEC_I_CONTEXT_EXPIRED && status != SEC_I_RENEGOTIATE) {
      return std::unexpected(tls_error("read", status));
    }
    // The leftover points into `incoming`, so it is copied out before that buffer is replaced.
    std::vector<std::uint8_t> extra;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
        const auto* p = static_cast<const std::uint8_t*>(b.pvBuffer);
        plain.insert(plain.end(), p, p + b.cbBuffer);
      } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) {
        const auto* p = static_cast<const std::uint8_t*>(b.pvBuffer);
        extra.assign(p, p + b.cbBuffer);
      }
    }
    // Has to come before the handshake call below, which takes its input from `incoming`.
    incoming = std::move(extra);
    if (status == SEC_I_CONTEXT_EXPIRED) {
      closed = true;
      // Nothing valid can follow the close notification.
      incoming.clear();
    } else if (status == SEC_I_RENEGOTIATE) {
      // Post-handshake messages (session tickets, a key update): the provider takes them
      // through the handshake call.
      if (auto r = handshake(false); !r) return std::unexpected(r.error());
    }
    // True means progress, not data: a record may hold no plain bytes, and the loop in read then
    // simply tries again.
    return true;
  }
};

TlsStream::TlsStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the class because destroying a unique_ptr to State needs the complete
// type, which exists from this point on.
TlsStream::~TlsStream() = default;
TlsStream::TlsStream(TlsStream&&) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&&) noexcept = default;

SOCKET TlsStream::socket() const { return state_->socket.get(); }

// When not blocking, read and flush fail with the kind WouldBlock if they would have to wait.
// Bytes already received or still unsent stay in State, so the call can be repeated.
std::expected<void, TransportError> TlsStream::set_blocking(bool blocking) {
  return set_nonblocking(state_->socket.get(), !blocking);
}

// A timeout of zero means no limit to Windows, and negative values are raised to zero; post_json
// therefore gives up before it would pass 0.
std::expected<void, TransportError> TlsStream::set_receive_timeout(milliseconds timeout) {
  return set_timeout_option(state_->socket.get(), SO_RCVTIMEO,
                            static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, UINT_MAX)));
}

std::expected<void, TransportError> TlsStream::set_send_timeout(milliseconds timeout) {
  return set_timeout_option(state_->socket.get(), SO_SNDTIMEO,
                            static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, UINT_MAX)));
}

// Hands out plain bytes that are already there before it touches the socket: with 10 waiting and
// room for 4, three calls give 4, 4 and 2. The result 0 means the end of the stream, so `out` must
// not be empty.
std::expected<std::size_t, TransportError> TlsStream::read(std::span<std::uint8_t> out) {
  State& s = *state_;
  while (s.plain_offset == s.plain.size()) {
    s.plain.clear();
    s.plain_offset = 0;
    // Checked once the plain bytes are used up, so data that came ahead of the close notification
    // is still delivered.
    if (s.closed) return 0;
    auto got = s.decrypt();
    if (!got) return std::unexpected(got.error());
    // Records already received are decrypted first, since waiting on the socket while one is at
    // hand could block for nothing.
    if (*got) continue;
    // Room for at least one record of the largest size, so that a full one can arrive in a single
    // read.
    const std::size_t want = std::max<std::size_t>(
        kReadChunkBytes, s.sizes.cbHeader + s.sizes.cbMaximumMessage + s.sizes.cbTrailer);
    auto n = s.receive(want);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return 0;
  }
  const std::size_t n = std::min(out.size(), s.plain.size() - s.plain_offset);
  std::memcpy(out.data(), s.plain.data() + s.plain_offset, n);
  s.plain_offset += n;
  return n;
}

// Encrypts into `outgoing` and sends nothing; flush has to follow. Data longer than one record is
// split: with a maximum of 16384, 20000 bytes become records of 16384 and 3616.
std::expected<void, TransportError> TlsStream::write(std::span<const std::uint8_t> data) {
  State& s = *state_;
  while (!data.empty()) {
    const std::size_t n = std::min<std::size_t>(data.size(), s.sizes.cbMaximumMessage);
    // Header, data and trailer lie side by side in one block, because EncryptMessage works in
    // place and the result is sent as one run of bytes.
    std::vector<std::uint8_t> record(s.sizes.cbHeader + n + s.sizes.cbTrailer);
    std::memcpy(record.data() + s.sizes.cbHeader, data.data(), n);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<unsigned long>(n), SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
        {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + n},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::EncryptMessage(&s.context, 0, &desc, 0);
    if (status != SEC_E_OK) return std::unexpected(tls_error("write", status));
    // The trailer can turn out shorter than the room kept for it, so the length is taken from the
    // buffers after the call. Sending the unused rest would corrupt the stream.
    const std::size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    s.outgoing.insert(s.outgoing.end(), record.begin(),
                      record.begin() + static_cast<std::ptrdiff_t>(total));
    data = data.subspan(n);
  }
  return {};
}

std::expected<void, TransportError> TlsStream::flush() {
  State& s = *state_;
  while (s.outgoing_offset < s.outgoing.size()) {
    // On an error the offset stays at the first unsent byte, so a later flush goes on from there
    // without repeating or skipping any.
    const std::size_t left = s.outgoing.size() - s.outgoing_offset;
    const int chunk = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
    const int n = ::send(s.socket.get(),
                         reinterpret_cast<const char*>(s.outgoing.data() + s.outgoing_offset),
                         chunk, 0);
    if (n < 0) return std::unexpected(socket_error(::WSAGetLastError()));
    s.outgoing_offset += static_cast<std::size_t>(n);
  }
  s.outgoing.clear();
  s.outgoing_offset = 0;
  return {};
}

bool TlsStream::has_pending_output() const {
  return state_->outgoing_offset < state_->outgoing.size();
}

std::expected<TlsStream, TransportError> connect_tls(std::string_view host, std::uint16_t port,
                                                     Deadline deadline) {
  auto socket = connect_tcp(host, port, deadline);
  if (!socket) return std::unexpected(socket.error());
  // A plain copy of the handle, which stays valid when the Socket moves into the State below.
  const SOCKET s = socket->get();
  // Without this, small writes could be held back until earlier ones are acknowledged.
  const BOOL on = TRUE;
  if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    return std::unexpected(socket_error(::WSAGetLastError()));
  }
  // These limits hold for each single send or receive during the handshake. post_json sets the
  // receive limit anew before its reads.
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    const DWORD ms = remaining_ms(deadline);
    if (ms == 0) return std::unexpected(timed_out());
    if (auto r = set_timeout_option(s, option, ms); !r) return std::unexpected(r.error());
  }

  auto state = std::make_unique<TlsStream::State>();
  state->socket = std::move(*socket);
  state->host = grazeling_core::win::wide_from_utf8(host);
  if (auto r = acquire_credentials(state->credentials); !r) return std::unexpected(r.error());
  state->has_credentials = true;
  if (auto r = state->handshake(true); !r) return std::unexpected(r.error());
  // Has to succeed before a stream is returned, as Schannel's own check is switched off and the
  // handshake also completes with a certificate that fails this one.
  if (auto r = verify_server(state->context, host); !r) return std::unexpected(r.error());
  // Known only once the handshake is done; write sizes its records by these values and read its
  // requests to the socket.
  const SECURITY_STATUS status =
      ::QueryContextAttributesW(&state->context, SECPKG_ATTR_STREAM_SIZES, &state->sizes);
  if (status != SEC_E_OK) return std::unexpected(tls_error("stream sizes", status));
  return TlsStream(std::move(state));
}

std::expected<HttpResponse, TransportError> post_json(std::string_view host, std::uint16_t port,
                                                      std::string_view path,
                                                      std::string_view headers,
                                                      std::span<const std::uint8_t> body) {
  // Taken before the lookup and the connection, so the 12 seconds cover the whole exchange and not
  // each step.
  const Deadline deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(kRequestDeadlineS));
  auto stream = connect_tls(host, port, deadline);
  if (!stream) return std::unexpected(stream.error());

  const std::string head = request_head(host, port, path, headers, body.size());
  // Head and body are both queued by write and go out together in the one flush below.
  if (auto r = stream->write({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = stream->write(body); !r) return std::unexpected(r.error());
  if (auto r = stream->flush(); !r) return std::unexpected(r.error());

  std::vector<std::uint8_t> buffer;
  std::uint8_t chunk[kReadChunkBytes];
  while (true) {
    const DWORD ms = remaining_ms(deadline);
    if (ms == 0) return std::unexpected(timed_out());
    // Shrinks the limit to what is left, so a server that sends a little at a time cannot stretch
    // the whole beyond the deadline.
    if (auto r = stream->set_receive_timeout(milliseconds(ms)); !r) return std::unexpected(r.error());
    auto n = stream->read(chunk);
    if (!n) {
      const ReadStep step = after_read_error(n.error().kind, !buffer.empty());
      // Goes back to the top, where the time left is checked again.
      if (step == ReadStep::Retry) continue;
      if (step == ReadStep::Fail) return std::unexpected(n.error());
      break;
    }
    if (*n == 0) break;
    buffer.insert(buffer.end(), chunk, chunk + *n);
    // The parser starts from the first byte each time, so it gets the whole buffer and not just
    // the new chunk.
    auto parsed = parse_response(buffer, false);
    if (!parsed) return std::unexpected(parsed.error());
    // Returns as soon as the framing says that the response is complete, without waiting for the
    // server to close.
    if (parsed->has_value()) return std::move(**parsed);
    // Checked after parsing, so a response completed by the read that crosses the limit still
    // counts. The buffer thus holds at most 65536 + 4096 = 69632 bytes.
    if (buffer.size() > kResponseLimitBytes) {
      return std::unexpected(transport_error(ErrorKind::InvalidData, "response too large"));
    }
  }
  // The stream has ended, which completes a body that is framed by neither chunks nor a length. An
  // empty buffer has no head and ends in the error below.
  auto parsed = parse_response(buffer, true);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->has_value()) return std::move(**parsed);
  return std::unexpected(transport_error(ErrorKind::UnexpectedEof, "incomplete response"));
}

std::expected<HttpResponse, TransportError> post_json(std::string_view host, std::uint16_t port,
                                                      std::string_view path,
                                                      std::string_view headers,
                                                      std::string_view body) {
  // Views the text as bytes without copying; the span overload does the work.
  return post_json(host, port, path, headers,
                   std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

}  // namespace grazeling_net::transport
