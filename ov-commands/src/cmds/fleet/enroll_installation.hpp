#pragma once
// One host installation under --root (Vector, Logstash, Alloy) in its two steps. Before the
// enrolment request every file it will write is judged, and every file of the user's that it
// rewrites is read, from what is on disk then; once the answer has come the files are written,
// those of the user's from the texts read before: nothing is judged twice, nor by another reading.
//
// Judged before the request, so that what the user's files alone decide fails before the
// enrolment token is spent, each refusal naming the file and what to do:
// - the way to each file: every part of it that exists is a folder, or a link that leads to one
//   (the parts missing are made when it is written);
// - what is at its name: a folder, a named pipe, a socket or a device is refused. A symbolic link
//   is refused at a file that is the user's or the service package's (its environment file,
//   logstash.yml, a systemd drop-in): writing it would put a file in the link's place and leave
//   the file it leads to, where the tool that keeps it looks, with the old text. At the program's
//   own files (the bootstrap, the identity copies) the link is replaced, never followed;
// - the sources of the identity copies, read then;
// - the user's files that it rewrites, read then and passed to the writer's own function with
//   managed lines that every answer's lines stand for (the kinds say which), so that a text the
//   writer would refuse is refused then.
// What the answer decides (its texts, the lines or blocks made of them) is judged when it has
// come, as before; a file changed during the request is not read again.
//
// Once judged, still before the request, every file is begun where it will be (`begin`): its
// missing folders made and a temporary made beside it (lib::PendingFile), already with the owner,
// group and mode the file keeps in place, and grown to the room the file needs beside the one it
// replaces (`Placing::reserve`), so that the system itself answers whether this user may write
// there (permission, a read-only mount, a disk too full to hold the new files beside the old, an
// immutable or append-only folder or file). A refusal names the file and what to do. Until the
// files are placed, the temporaries and the folders made for them (lib::MadeFolders) are removed
// should the installation go unwritten, also when a signal ends the command during its request;
// nothing else of the host is touched before then.
//
// Once the answer has come (`answered`) every file is written into its temporary (`write`, ...),
// and only when all are written are they put in place, by renames alone (`place`). From the
// answer until the last rename, the sync of its folder and the result line (`finish`) the signals
// that end the process are held (enroll_answered.hpp): one that comes while the files are written
// ends the command once the file under way is written, with nothing placed; one that comes while
// they are renamed waits until every one is in place and the result line is printed. Either way
// the command says on standard error what the host has (nothing, with the token's use spent; or
// every file, with the next step), and ends as the signal asks. So a failure while writing, or a
// signal, leaves either every file placed or none. Only a rename that the system refuses after
// others were done (a folder put at a later file's name during the request) leaves some placed:
// the failure names those in place and those not.

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "enroll_answered.hpp"
#include "ov/commands/cmds/fleet/enroll.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/temporary_files.hpp"

namespace ov::enroll {

// What writing a file of the installation does with a symbolic link at its name.
enum class LinkAtName {
  replaced,  // the program's own file: the link is replaced by the file
  refused,   // a file of the user's or of the service's package: the installation stops
};

// How a file of the installation is written.
enum class Written {
  owner_only,  // 0640 and the service's group, its folders made for the service (the bootstrap)
  plain,       // a configuration file of the service: an old one's mode kept, a new one 0644
};

// A file of the user's that the installation rewrites, as read before the request.
struct KeptFile {
  std::string target;  // its absolute path on the host, before the root is put in front
  std::filesystem::path path;
  std::string text;  // empty for a file that did not exist
};

class Installation {
 public:
  // `service` names the service's own folder (/etc/{service}) and group.
  Installation(CommandContext& ctx, const cli::EnrollArgs& args, std::string_view service);

  // The root joined with the target's absolute path without its leading "/".
  std::filesystem::path rooted(std::string_view target) const;

  // --- Before the request ---

  // Fails, naming the file and what to do, when the way to the rooted target or what is at its
  // name keeps the file from being written there (the opening comment says what is judged).
  Result<void> judge_target(std::string_view target, LinkAtName link) const;

  // The first candidate that exists as a file (with `existing_file_first`), else the first whose
  // rooted folder exists, else the first: the environment file the service's unit reads on this
  // host's family of systems (Debian's /etc/default, the RHEL family's /etc/sysconfig).
  std::string_view environment_target(std::initializer_list<std::string_view> candidates,
                                      bool existing_file_first) const;

  // Judges the target as a file of the user's and reads it once; a missing file is empty.
  Result<KeptFile> read_kept(std::string_view target) const;

  // The identity copy of the file given on the command line to the target: the target judged as
  // the program's own, and the source read now, unless the two are already one file (then it is
  // only listed as written).
  Result<void> judge_identity(const std::filesystem::path& source_arg, std::string_view target);
  // The client certificate and key into `dir`, when both are given.
  Result<void> judge_client_identity(std::string_view dir);

  // Begins the file judged at the target: its missing folders made, its temporary made. Fails
  // with "writing {path}: {cause}; …what to do", nothing of it left.
  Result<void> begin(std::string_view target, Written how);
  // Begins the identity copies judged that are not their source already.
  Result<void> begin_identities();
  // Begins the environment file: plain over an old one with content, else owner-only.
  Result<void> begin_environment(const KeptFile& old);

  // --- Once the answer has come ---

  // The answer has come, enrolling `target`; `next` is the next step its result gives. Holds the
  // ending signals until the result line is printed (the opening comment says how a signal ends).
  void answered(const nlohmann::json& response, const EnrollTarget& target, std::string next);
  // Writes the text into the file begun at the target, not yet in place; fails with
  // "writing {path}: {cause}".
  Result<void> write(std::string_view target, std::string_view text);
  // The identity copies judged, in the order judged.
  Result<void> write_identities();
  // Puts every file written in place, by renames alone, once all are written, and then tells the
  // warnings. A rename that fails names the file, those placed before it and those not.
  Result<void> place(std::span<const std::string> warnings = {});
  // Prints the result line with every file written, then the next steps, and ends the hold.
  Result<void> finish();

  Installation(Installation&&) noexcept;
  ~Installation();

 private:
  struct IdentityCopy {
    std::string target;
    std::optional<std::string> content;  // none: the source is the target already
  };
  // A file begun before the request.
  struct Begun {
    std::string target;
    std::filesystem::path path;
    Written how;
    lib::PendingFile pending;
  };

  Result<void> make_directories(const std::filesystem::path& dir, bool for_private_file,
                                lib::MadeFolders& made);
  bool in_service_dir(const std::filesystem::path& dir) const;

  // From `answered` until the result line, its hold released after everything else goes.
  std::optional<AnsweredWrite> answer_;
  CommandContext& ctx_;
  const cli::EnrollArgs& args_;
  std::filesystem::path root_;
  std::string service_;
  std::filesystem::path service_dir_;
  std::optional<unsigned> group_;
  std::vector<IdentityCopy> identities_;
  // The folders made for the files begun, one entry per file, removed (when empty) from the last
  // to the first after the temporaries should the installation go unplaced.
  std::vector<lib::MadeFolders> made_;
  std::vector<Begun> begun_;
  std::vector<std::filesystem::path> written_;
};

// A refusal of a kept file's text ("line 2: …"), told after its path with what to do.
Error refused_kept_text(const KeptFile& file, const Error& error);

}  // namespace ov::enroll
