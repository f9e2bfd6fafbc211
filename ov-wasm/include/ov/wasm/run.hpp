#pragma once
// Runs of plug-in modules: one module, once, in a fresh sandbox (fixed clock and random bytes,
// no files, environment or network) under the host's limits, with a JSON request on standard
// input and a JSON answer on standard output.

#include <string>
#include <string_view>

#include "ov/core/error.hpp"
#include "ov/wasm/default_time.hpp"
#include "ov/wasm/host.hpp"
#include "ov/wasm/telegraf_records.hpp"
#include "ov/wasm/vrl_records.hpp"

namespace ov::wasm {

// The protocol version this host speaks.
inline constexpr std::uint32_t host_abi = 1;

// Runs the module's "_start" with the request on standard input and the wall clock at the
// default time; the bytes it wrote to standard output, or the run's PluginError.
Result<std::string> run_module(PluginHost& host, const ModuleRef& module, std::string_view request,
                               Instant default_time);

// run_module, then the output read as a Telegraf-parser answer (Rejected for its "error",
// Response for an unreadable answer or an "abi" other than 1).
Result<RawResponse> run_module_for_raw_response(PluginHost& host, const ModuleRef& module,
                                                std::string_view request, Instant default_time);

// Runs a Telegraf-parser module on the request; the default time is filled in when absent.
Result<TelegrafParseResponse> run_telegraf_parser(PluginHost& host, std::string_view module,
                                                  TelegrafParseRequest request);

// Runs the VRL module on the request; the default time is filled in when absent.
Result<VrlResponse> run_vrl_program(PluginHost& host, std::string_view module, VrlRequest request);

}  // namespace ov::wasm
