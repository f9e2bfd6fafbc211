#pragma once
// The enumerations of the spec records. Each is read from one of its texts and written back as
// that text; the texts and their order are fixed.

#include <string_view>

namespace ov::spec {

// Stability level of Alloy components: experimental, public-preview, generally-available.
enum class StabilityLevel { experimental, public_preview, generally_available };
// Kind of Infoblox object a target source queries: ipv4address, record:host.
enum class WapiObject { ipv4address, record_host };
// How Telegraf tags the host: lowercase, inventory, agent.
enum class HostTag { lowercase, inventory, agent };
// Type of a parameter: string, integer, number, boolean, duration, list, table, secret.
enum class ParamType { string, integer, number, boolean, duration, list, table, secret };
// Protocol of a published input: prometheus-remote-write.
enum class InputProfile { prometheus_remote_write };
// Characters a secret value may hold: any, printable.
enum class Charset { any, printable };
// Kind of suite notification: webhook, github, gitlab.
enum class SuiteNotifyKind { webhook, github, gitlab };
// Lowest assurance a secret asks for: low, high.
enum class Assurance { low, high };
// What keys the targets of a target set: address, name.
enum class TargetKey { address, name };

// The text of each value, as read and written.
std::string_view text_of(StabilityLevel value);
std::string_view text_of(WapiObject value);
std::string_view text_of(HostTag value);
std::string_view text_of(ParamType value);
std::string_view text_of(InputProfile value);
std::string_view text_of(Charset value);
std::string_view text_of(SuiteNotifyKind value);
std::string_view text_of(Assurance value);
std::string_view text_of(TargetKey value);

}  // namespace ov::spec
