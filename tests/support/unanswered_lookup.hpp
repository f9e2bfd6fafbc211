#pragma once
// The server's name (`looked_up_server_name`) as the system's resolver reads it on a host whose
// name server never answers: a child that enters it runs in a mount namespace of its own whose
// hosts file gives the name an IPv4 address alone (127.0.0.1), and whose resolv.conf names a
// name server on loopback that takes every query and answers none, as one behind a firewall that
// drops them does. glibc then answers the name's IPv4 look-up at once from the hosts file, while
// its IPv6 one goes on to the name server and waits out the resolver's timeout (`lookup_timeout`:
// one attempt of 30 s, the most glibc takes).

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "process_runner.hpp"

namespace ov::testing {

class UnansweredIpv6Name {
 public:
  static constexpr std::chrono::seconds lookup_timeout{30};

  // Made with its files in `dir`; or why the server cannot be given the name here, for a test to
  // skip with: a mount namespace and the name server's port 53 need root.
  static std::expected<UnansweredIpv6Name, std::string> make(const std::filesystem::path& dir);

  UnansweredIpv6Name(UnansweredIpv6Name&& other) noexcept;
  UnansweredIpv6Name& operator=(UnansweredIpv6Name&&) = delete;
  ~UnansweredIpv6Name();

  // Has the child see the hosts file and resolv.conf (and an nsswitch.conf that reads them).
  void enter(test::ProcessOptions& options) const;

  // Whether the name server has taken an IPv6 (AAAA) query of the name since it was made: none
  // where the program made no IPv6 look-up (libcurl makes none where IPv6 sockets fail), so a test
  // that ran has shown nothing and skips, saying `not_asked`.
  bool ipv6_asked();
  static constexpr const char* not_asked =
      "the program looked up no IPv6 address of the name here (no IPv6 sockets?)";

 private:
  UnansweredIpv6Name(int socket, std::filesystem::path dir)
      : socket_(socket), dir_(std::move(dir)) {}

  int socket_ = -1;
  std::filesystem::path dir_;
  bool asked_ = false;
};

}  // namespace ov::testing
