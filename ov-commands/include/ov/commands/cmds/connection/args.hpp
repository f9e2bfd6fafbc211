#pragma once
// The subcommands of `connection` (connections to outside systems that write labels, with the
// Grafana Cloud ones) and of `inventory` (records pushed to an inventory connection), with the
// records a parsed command line becomes.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::connection {

// connection list
struct ConnectionList {};
// connection show CONNECTION
struct ConnectionShow {
  std::string connection;
};
// connection create FILE
struct ConnectionCreate {
  std::filesystem::path file;
};
// connection update CONNECTION FILE
struct ConnectionUpdate {
  std::string connection;
  std::filesystem::path file;
};
// connection delete CONNECTION
struct ConnectionDelete {
  std::string connection;
};
// connection runs CONNECTION
struct ConnectionRuns {
  std::string connection;
};
// connection run CONNECTION
struct ConnectionRun {
  std::string connection;
};
// connection apply CONNECTION RUN
struct ConnectionApply {
  std::string connection;
  std::string run;
};
// connection discard CONNECTION RUN
struct ConnectionDiscard {
  std::string connection;
  std::string run;
};
// connection cloud-setup CONNECTION
struct ConnectionCloudSetup {
  std::string connection;
};
// connection cloud-discover FILE ("-" reads standard input)
struct ConnectionCloudDiscover {
  std::filesystem::path file;
};
// connection cloud-manage CONNECTION (check | renew | disconnect)
struct ConnectionCloudManage {
  std::string connection;
  std::string action;
};
// connection cloud-export CONNECTION LAYER_PATH (metrics | logs) [options]
struct ConnectionCloudExport {
  std::string connection;
  std::string layer_path;
  std::string signal;
  std::optional<std::string> change_set;
  std::vector<std::string> measurements;
  std::vector<std::string> inputs;
  std::vector<std::string> labels;  // KEY=VALUE, split by the handler
  std::string min_assurance = "low";
};

// The parsed `connection` subcommand, in definition order.
using ConnectionCommand =
    std::variant<ConnectionList, ConnectionShow, ConnectionCreate, ConnectionUpdate,
                 ConnectionDelete, ConnectionRuns, ConnectionRun, ConnectionApply,
                 ConnectionDiscard, ConnectionCloudSetup, ConnectionCloudDiscover,
                 ConnectionCloudManage, ConnectionCloudExport>;

// inventory push CONNECTION FILE [--dry-run]
struct InventoryPush {
  std::string connection;
  std::filesystem::path file;
  bool dry_run = false;
};
// inventory records CONNECTION [--missing]
struct InventoryRecords {
  std::string connection;
  bool missing = false;
};
using InventoryCommand = std::variant<InventoryPush, InventoryRecords>;

// Adds the thirteen subcommands to `connection`.
void augment_connection_command(cli::Command& cmd);
cli::Parsed<ConnectionCommand> connection_command_from_matches(const cli::Matches& matches);

// Adds push and records to `inventory`.
void augment_inventory_command(cli::Command& cmd);
cli::Parsed<InventoryCommand> inventory_command_from_matches(const cli::Matches& matches);

}  // namespace ov::connection
