/*
 * Stands up a name server that never answers: a UDP socket bound to port 53 on a loopback address,
 * which nothing reads until ipv6_asked drains it, plus hosts, resolv.conf and nsswitch.conf files
 * that point a child's resolver at it. make checks for root, binds the socket, writes the files,
 * then runs /bin/true with them bound over /etc to learn whether a mount namespace can be made,
 * and only then hands the object back. The socket stays open for the object's life, so queries
 * queue on it instead of being refused.
 */
#include "unanswered_lookup.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "scratch_files.hpp"
#include "test_pki.hpp"

namespace ov::testing {
namespace {

// The name of a DNS query's first question in dotted form, and its type; false for a message
// that holds none.
bool read_question(std::string_view message, std::string& name, unsigned& type) {
  // Skips the 12-byte header; the question's name is a run of labels, each led by its length and
  // ended by a zero byte, and a length above 63 (a compression pointer) is rejected.
  constexpr std::size_t header = 12;
  if (message.size() < header) return false;
  std::size_t at = header;
  name.clear();
  while (at < message.size() && message[at] != 0) {
    const auto length = static_cast<unsigned char>(message[at]);
    if (length > 63 || at + 1 + length > message.size()) return false;
    if (!name.empty()) name += '.';
    name.append(message.substr(at + 1, length));
    at += 1 + length;
  }
  // Needs the zero byte and both type bytes; for "\x07orvelle\x04test\x00\x00\x1c" the name is
  // "orvelle.test" and the type 28.
  if (at + 3 > message.size()) return false;
  type = static_cast<unsigned>(static_cast<unsigned char>(message[at + 1])) << 8 |
         static_cast<unsigned char>(message[at + 2]);
  return true;
}

}  // namespace

std::expected<UnansweredIpv6Name, std::string> UnansweredIpv6Name::make(
    const std::filesystem::path& dir) {
  const std::string cannot = "the server cannot be given such a name here: ";
  if (::geteuid() != 0) return std::unexpected(cannot + "a mount namespace and port 53 need root");
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(cannot + "socket: " + std::strerror(errno));
  // An address of the loopback network of this process's own, so that tests run side by side
  // each have theirs; the next ones where it is taken.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  int bound = -1;
  for (unsigned i = 0; i < 64 && bound != 0; ++i) {
    // n runs from 1 to 65534; pid 1000 at i = 0 gives n = 1001, so 127.53.3.233.
    const unsigned n = (static_cast<unsigned>(::getpid()) + i * 7919) % 65534 + 1;
    address.sin_addr.s_addr = htonl(0x7f350000u | n);  // 127.53.x.y
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Only an address already in use moves on to the next; any other error ends the search.
    if (bound != 0 && errno != EADDRINUSE) break;
  }
  if (bound != 0) {
    // The message is built before close, which could overwrite errno.
    const std::string why = cannot + "a name server on loopback: " + std::strerror(errno);
    ::close(fd);
    return std::unexpected(why);
  }
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);

  write_scratch_file(dir / "hosts",
                     std::string("127.0.0.1 localhost\n127.0.0.1 ") + looked_up_server_name + "\n");
  write_scratch_file(dir / "resolv.conf", std::string("nameserver ") + text + "\noptions timeout:" +
                                              std::to_string(lookup_timeout.count()) +
                                              " attempts:1\n");
  write_scratch_file(dir / "nsswitch.conf", "passwd: files\ngroup: files\nhosts: files dns\n");
  // From here the object owns the socket, so the early return below closes it through the
  // destructor.
  UnansweredIpv6Name made(fd, dir);

  // Whether this system lets a child make the namespace.
  test::ProcessOptions probe;
  made.enter(probe);
  const test::ProcessResult tried = test::run_process("/bin/true", probe);
  if (tried.exit_code != 0) {
    return std::unexpected(cannot + "no mount namespace (exit " + std::to_string(tried.exit_code) +
                           ")");
  }
  return made;
}

// The source's socket becomes -1, so its destructor closes nothing.
UnansweredIpv6Name::UnansweredIpv6Name(UnansweredIpv6Name&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)),
      dir_(std::move(other.dir_)),
      asked_(other.asked_) {}

UnansweredIpv6Name::~UnansweredIpv6Name() {
  if (socket_ >= 0) ::close(socket_);
}

void UnansweredIpv6Name::enter(test::ProcessOptions& options) const {
  for (const char* file : {"hosts", "resolv.conf", "nsswitch.conf"}) {
    options.bound_files.emplace_back((dir_ / file).string(), std::string("/etc/") + file);
  }
}

bool UnansweredIpv6Name::ipv6_asked() {
  constexpr unsigned aaaa = 28;
  char buffer[512];
  std::string name;
  unsigned type = 0;
  // Non-blocking reads drain every queued query and stop once none is left; asked_ stays true
  // across later calls.
  for (ssize_t n; (n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
    if (read_question(std::string_view(buffer, static_cast<std::size_t>(n)), name, type) &&
        type == aaaa && name == looked_up_server_name) {
      asked_ = true;
    }
  }
  return asked_;
}

}  // namespace ov::testing
