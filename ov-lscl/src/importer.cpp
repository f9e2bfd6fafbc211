#include "ov/lscl/importer.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "ov/core/json_text.hpp"
#include "ov/core/os_error.hpp"
#include "ov/lscl/parser.hpp"
#include "ov/lscl/values.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/import/input_errors.hpp"
#include "ov/spec/import/layer_file.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::logstash {

namespace fs = std::filesystem;
using lscl::LsclBranch;
using lscl::LsclPlugin;
using lscl::LsclSectionKind;
using lscl::LsclStatement;

namespace {

// One file's conversion: its instances and warnings, with the pipeline's shared state. A
// number no layer holds ends it with its refusal.
class FileConversion {
 public:
  FileConversion(PipelineState& state, bool support_escapes, std::string_view source,
                 std::string_view text)
      : state_(state), support_escapes_(support_escapes), source_(source), text_(text) {}

  Result<void> walk(const std::vector<LsclStatement>& statements, LsclSectionKind section,
                    const std::vector<ConditionTerm>& terms);

  nlohmann::json instances = nlohmann::json::object();
  std::vector<std::string> warnings;

 private:
  Result<void> plugin(const LsclPlugin& p, LsclSectionKind section,
                      const std::vector<ConditionTerm>& terms);

  PipelineState& state_;
  bool support_escapes_;
  std::string_view source_;
  std::string_view text_;
};

Result<void> FileConversion::walk(const std::vector<LsclStatement>& statements,
                                  LsclSectionKind section, const std::vector<ConditionTerm>& terms) {
  for (const LsclStatement& st : statements) {
    if (const auto* p = std::get_if<LsclPlugin>(&st.node)) {
      TRY(plugin(*p, section, terms));
      continue;
    }
    const auto& branch = std::get<LsclBranch>(st.node);
    std::vector<ConditionTerm> passed = terms;
    for (const lscl::LsclClause& clause : branch.clauses) {
      std::vector<ConditionTerm> inner = passed;
      inner.push_back({false, clause.condition});
      TRY(walk(clause.body, section, inner));
      passed.push_back({true, clause.condition});
    }
    if (branch.else_body) TRY(walk(*branch.else_body, section, passed));
  }
  return {};
}

bool is_plugin_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Result<void> FileConversion::plugin(const LsclPlugin& p, LsclSectionKind kind,
                                    const std::vector<ConditionTerm>& terms) {
  const std::string section(lscl::section_name(kind));
  if (!is_plugin_name(p.name)) {
    warnings.push_back(section + " plugin " + p.name + ": not a plugin name Orvelle keys; skipped");
    return {};
  }
  import::Converted converted = lscl::attributes_to_json(p.attributes, support_escapes_, true);
  if (!converted) return fail(import::refused_number(source_, text_, converted.error()));
  nlohmann::json options = std::move(*converted);
  std::optional<std::string> id_text;
  if (auto found = options.find("id"); found != options.end()) {
    id_text = found->is_string() ? found->get<std::string>() : json::to_compact(*found);
    options.erase(found);
  }
  const std::string id = plugin_id(p.name, id_text, state_.taken_ids, state_.id_counters);
  if (id_text && *id_text != id)
    warnings.push_back(section + " " + p.name + " id " + *id_text + ": renamed to " + id +
                       " (ids are [a-z0-9_-], unique; orvelle* is reserved)");
  state_.taken_ids.insert(id);

  if (!terms.empty() && kind != LsclSectionKind::input) options["when"] = join_conditions(terms);
  if (kind == LsclSectionKind::filter) options["order"] = state_.filter_count++ * 10;
  if (!terms.empty() && kind == LsclSectionKind::input)
    warnings.push_back("input." + p.name + "." + id + ": inputs take no condition; " +
                       join_conditions(terms) + " dropped");

  const std::string key = section + "." + p.name + "." + id;
  for (const auto& [name, value] : options.items())
    if (value.is_string() && value.get_ref<const std::string&>().find("@{orvelle") != std::string::npos)
      warnings.push_back(parse::literal_head(key) + ": option " + parse::literal_head(name) +
                         " holds the reserved text @{orvelle");
  import::credential_warnings(types::AgentKind::Logstash, p.name, source_, key, options, warnings);
  instances[key] = nlohmann::json{{"options", std::move(options)}};
  return {};
}

}  // namespace

std::string plugin_id(std::string_view name, const std::optional<std::string>& id_text,
                      const std::set<std::string>& taken_ids) {
  import::SuffixCounters counters;
  return plugin_id(name, id_text, taken_ids, counters);
}

std::string plugin_id(std::string_view name, const std::optional<std::string>& id_text,
                      const std::set<std::string>& taken_ids, import::SuffixCounters& counters) {
  std::string candidate = id_text ? import::slug(*id_text, "_") : std::string();
  if (candidate.empty()) candidate = std::string(name);
  if (candidate.starts_with("orvelle")) candidate = "c_" + candidate;
  if (!taken_ids.contains(candidate)) return candidate;
  return counters.first_free(candidate + "-", [&](const std::string& id) { return taken_ids.contains(id); });
}

std::string join_conditions(const std::vector<ConditionTerm>& terms) {
  if (terms.size() == 1 && !terms.front().negated) return terms.front().text;
  std::string out;
  for (const ConditionTerm& term : terms) {
    if (!out.empty()) out += " and ";
    out += (term.negated ? "!(" : "(") + term.text + ")";
  }
  return out;
}

bool is_pipeline_file(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec) && !entry.path().filename().native().ends_with('~');
}

Result<import::ImportedFile> convert_file(PipelineState& state, std::string_view source,
                                          std::string_view text,
                                          const import::ImportOptions& options,
                                          bool support_escapes) {
  auto parsed = lscl::parse_config(text, support_escapes);
  if (!parsed) {
    const lscl::LsclParseError& e = parsed.error();
    return fail(import::parse_error(std::string(source) + ": " + e.text(),
                                    static_cast<std::uint32_t>(std::min<std::size_t>(e.line, UINT32_MAX))));
  }
  import::ObjectName named = import::input_name(fs::path(std::string(source)), source, "logstash");
  FileConversion conversion(state, support_escapes, source, text);
  for (const lscl::LsclSection& section : parsed->sections)
    TRY(conversion.walk(section.statements, section.kind, {}));
  if (conversion.instances.empty()) return fail(import::error_no_plugins(source));
  if (named.warning) conversion.warnings.push_back(std::move(*named.warning));
  import::LayerInput layer;
  layer.name = named.name;
  layer.path = import::file_path(options, named.name);
  layer.source = std::string(source);
  layer.warnings = std::move(conversion.warnings);
  layer.agent_kind = "logstash";
  layer.instances = std::move(conversion.instances);
  return import::layer_file(std::move(layer), options);
}

Result<std::vector<import::ImportedFile>> import_pipeline(const fs::path& path,
                                                          const import::ImportOptions& options,
                                                          bool support_escapes) {
  PipelineState state;
  std::vector<import::ImportedFile> out;
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    TRY_ASSIGN(const std::string text, import::read_input(path));
    TRY_ASSIGN(import::ImportedFile file,
               convert_file(state, import::path_text(path.filename()), text, options, support_escapes));
    out.push_back(std::move(file));
  } else {
    std::vector<fs::path> files;
    fs::directory_iterator it(path, ec);
    if (ec) return fail(os_error(ec.value()).context("reading " + import::path_text(path)));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (is_pipeline_file(*it)) files.push_back(it->path());
    }
    if (files.empty()) return fail_plain(import::path_text(path) + ": no config files");
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      TRY_ASSIGN(const std::string text, import::read_input(file));
      TRY_ASSIGN(import::ImportedFile imported,
                 convert_file(state, import::path_text(file.filename()), text, options, support_escapes));
      out.push_back(std::move(imported));
    }
  }
  // Files whose names give one layer path (a.conf and A.conf) get paths of their own, so no
  // file of the import replaces another.
  import::dedupe_paths(out);
  return out;
}

}  // namespace ov::logstash
