#include "ov/alloy/importer.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "ov/alloy/writer.hpp"
#include "ov/alloy_syntax/parser.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/import/input_errors.hpp"
#include "ov/spec/import/layer_file.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::alloy {

namespace fs = std::filesystem;
using import::Converted;
using alloy_syntax::AlloyAttribute;
using alloy_syntax::AlloyBlock;
using alloy_syntax::AlloyExpr;
using alloy_syntax::AlloyStatement;
using alloy_syntax::RefPath;

namespace {

constexpr std::array<std::string_view, 10> kLocalConfigNames = {
    "http",    "export",   "import",    "declare",  "logging",
    "tracing", "foreach",  "argument",  "remotecfg", "livedebugging"};

bool is_local_config(const AlloyBlock& block) {
  return std::find(kLocalConfigNames.begin(), kLocalConfigNames.end(), block.name.front()) !=
         kLocalConfigNames.end();
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

std::string dotted(const std::vector<std::string>& parts) { return join(parts, parts.size()); }

bool body_needs_raw(const std::vector<AlloyStatement>& body) {
  for (const AlloyStatement& st : body) {
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node)) {
      if (needs_raw(a->value)) return true;
    } else if (body_needs_raw(std::get<AlloyBlock>(st.node).body)) {
      return true;
    }
  }
  return false;
}

void body_refs(const std::vector<AlloyStatement>& body, std::vector<RefPath>& out) {
  for (const AlloyStatement& st : body) {
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node)) {
      alloy_syntax::collect_refs(a->value, out);
    } else {
      body_refs(std::get<AlloyBlock>(st.node).body, out);
    }
  }
}

// The refusal of a number inside a nested block, seen from the body that holds the block: its
// name's parts and its label lead to it.
parse::NumberFault inside_block(parse::NumberFault refused, const AlloyBlock& block) {
  if (block.label) refused = std::move(refused).under_key(*block.label);
  for (auto part = block.name.rbegin(); part != block.name.rend(); ++part)
    refused = std::move(refused).under_key(*part);
  return refused;
}

// The texts of an expression, as the options would hold them; an expression computed by Alloy
// holds none.
nlohmann::json expr_texts(const AlloyExpr& expr) {
  switch (expr.kind) {
    case AlloyExpr::Kind::string: return expr.text;
    case AlloyExpr::Kind::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const AlloyExpr& item : expr.items) out.push_back(expr_texts(item));
      return out;
    }
    case AlloyExpr::Kind::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const alloy_syntax::AlloyField& f : expr.fields) out[f.key] = expr_texts(f.value);
      return out;
    }
    default: return nullptr;
  }
}

// The texts of a component's statements as Alloy holds them, under their attribute names and
// block titles, whether the conversion makes them options or keeps them as written (`raw`): the
// credential check reads them so, an object attribute (`headers = {…}`) under its own name.
nlohmann::json statement_texts(const std::vector<AlloyStatement>& statements) {
  nlohmann::json out = nlohmann::json::object();
  for (const AlloyStatement& st : statements) {
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node)) {
      out[a->name] = expr_texts(a->value);
      continue;
    }
    const auto& block = std::get<AlloyBlock>(st.node);
    nlohmann::json& at = out[block_title(block)];
    if (at.is_null()) {
      at = statement_texts(block.body);
    } else {
      if (!at.is_array()) at = nlohmann::json::array({std::move(at)});
      at.push_back(statement_texts(block.body));
    }
  }
  return out;
}

// The conversion of one component's body.
class BodyConversion {
 public:
  BodyConversion(AlloyConvertContext& context, const std::string& key)
      : context_(context), key_(key) {}

  Converted convert(const std::vector<AlloyStatement>& statements, bool top);

  std::vector<AlloyStatement> raw;

 private:
  AlloyConvertContext& context_;
  const std::string& key_;
};

Converted BodyConversion::convert(const std::vector<AlloyStatement>& statements, bool top) {
  std::vector<std::string> titles;
  for (const AlloyStatement& st : statements)
    if (const auto* b = std::get_if<AlloyBlock>(&st.node)) titles.push_back(block_title(*b));
  const bool order_sensitive =
      !std::is_sorted(titles.begin(), titles.end()) ||
      std::any_of(titles.begin(), titles.end(),
                  [](const std::string& t) { return t.find('.') != std::string::npos; });

  nlohmann::json options = nlohmann::json::object();
  nlohmann::json ordered = nlohmann::json::array();
  for (const AlloyStatement& st : statements) {
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node)) {
      if (top && needs_raw(a->value)) {
        raw.push_back(st);
        continue;
      }
      Converted v = expr_to_value(context_, a->value);
      if (!v) return std::unexpected(std::move(v.error()).under_key(a->name));
      const bool literal =
          a->value.kind == AlloyExpr::Kind::object ||
          (a->value.kind == AlloyExpr::Kind::array &&
           std::any_of(a->value.items.begin(), a->value.items.end(),
                       [](const AlloyExpr& item) { return item.kind == AlloyExpr::Kind::object; }));
      options[a->name] = literal ? nlohmann::json{{"literal", std::move(*v)}} : std::move(*v);
      continue;
    }
    const auto& block = std::get<AlloyBlock>(st.node);
    if (top && body_needs_raw(block.body)) {
      raw.push_back(st);
      continue;
    }
    Converted converted = convert(block.body, false);
    if (!converted) return std::unexpected(inside_block(std::move(converted.error()), block));
    nlohmann::json sub = std::move(*converted);
    const std::string title = block_title(block);
    if (top && order_sensitive) {
      ordered.push_back(nlohmann::json{{title, std::move(sub)}});
      continue;
    }
    auto found = options.find(title);
    if (found == options.end()) {
      options[title] = std::move(sub);
    } else if (found->is_array()) {
      found->push_back(std::move(sub));
    } else {
      *found = nlohmann::json::array({std::move(*found), std::move(sub)});
    }
    if (!top && order_sensitive)
      context_.warnings.push_back(parse::literal_head(key_) + ": the blocks inside " +
                                  parse::literal_head(title) +
                                  " change order when sorted; check the imported order");
  }
  if (top && !ordered.empty()) options["blocks"] = std::move(ordered);
  return options;
}

// The statements a configuration imports: the body of its `declare "orvelle"` block, when it has
// one, else its top level.
const std::vector<AlloyStatement>& import_statements(const alloy_syntax::AlloyBody& body) {
  for (const AlloyStatement& st : body.statements) {
    const auto* b = std::get_if<AlloyBlock>(&st.node);
    if (b && b->name == std::vector<std::string>{"declare"} && b->label == "orvelle") return b->body;
  }
  return body.statements;
}

void top_level_warnings(const alloy_syntax::AlloyBody& body, std::vector<std::string>& warnings) {
  for (const AlloyStatement& st : body.statements) {
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node)) {
      warnings.push_back("top-level attribute " + a->name + ": not imported");
      continue;
    }
    const auto& b = std::get<AlloyBlock>(st.node);
    if (!b.label) {
      warnings.push_back(dotted(b.name) + " block: local config, not imported");
    } else if (is_local_config(b)) {
      warnings.push_back(declared_key(b) + ": modules and local config are not imported");
    }
  }
}

// Whether the raw items of a component refer to a component that was given another key.
bool raw_refers_to_renamed(const AlloyConvertContext& context,
                           const std::vector<AlloyStatement>& raw) {
  for (const AlloyStatement& st : raw) {
    std::vector<RefPath> refs;
    if (const auto* a = std::get_if<AlloyAttribute>(&st.node)) {
      alloy_syntax::collect_refs(a->value, refs);
    } else {
      body_refs(std::get<AlloyBlock>(st.node).body, refs);
    }
    for (const RefPath& path : refs) {
      for (std::size_t k = 2; k < path.size(); ++k) {
        const std::string prefix = join(path, k);
        auto found = context.renames.find(prefix);
        if (found != context.renames.end() && found->second != prefix) return true;
      }
    }
  }
  return false;
}

Result<std::string> read_text(const fs::path& path) {
  auto bytes = lib::read_file(path);
  if (!bytes) return fail(import::error_with_path(path, bytes.error()));
  if (auto invalid = import::invalid_utf8(*bytes, parse::LineBreaks::line_feed))
    return fail(import::error_with_path(path, *invalid));
  return std::move(*bytes);
}

}  // namespace

std::string normalize_label(std::string_view label) {
  std::string out;
  utf8::for_each(label, [&](char32_t c) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '_';
    }
  });
  if (out.empty() || (out.front() >= '0' && out.front() <= '9')) out = "_" + out;
  if (out.starts_with("orvelle")) out = "c_" + out;
  return out;
}

std::string declared_key(const AlloyBlock& block) {
  return block.label ? dotted(block.name) + "." + *block.label : dotted(block.name);
}

std::string block_title(const AlloyBlock& block) {
  return block.label ? dotted(block.name) + " \"" + *block.label + "\"" : dotted(block.name);
}

bool needs_raw(const AlloyExpr& expr) {
  switch (expr.kind) {
    case AlloyExpr::Kind::null:
    case AlloyExpr::Kind::expression: return true;
    case AlloyExpr::Kind::array:
      return std::any_of(expr.items.begin(), expr.items.end(), needs_raw);
    case AlloyExpr::Kind::object:
      return std::any_of(expr.fields.begin(), expr.fields.end(),
                         [](const alloy_syntax::AlloyField& f) { return needs_raw(f.value); });
    default: return false;
  }
}

Converted expr_to_value(const AlloyConvertContext& context, const AlloyExpr& expr) {
  switch (expr.kind) {
    case AlloyExpr::Kind::boolean: return expr.boolean;
    case AlloyExpr::Kind::number: return import::decimal_number(expr.text, expr.offset);
    case AlloyExpr::Kind::string: return expr.text;
    case AlloyExpr::Kind::array: {
      nlohmann::json out = nlohmann::json::array();
      for (std::size_t i = 0; i < expr.items.size(); ++i) {
        Converted item = expr_to_value(context, expr.items[i]);
        if (!item) return std::unexpected(std::move(item.error()).at_index(i));
        out.push_back(std::move(*item));
      }
      return out;
    }
    case AlloyExpr::Kind::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const alloy_syntax::AlloyField& f : expr.fields) {
        Converted value = expr_to_value(context, f.value);
        if (!value) return std::unexpected(std::move(value.error()).under_key(f.key));
        out[f.key] = std::move(*value);
      }
      return out;
    }
    case AlloyExpr::Kind::reference: {
      const RefPath& path = expr.path;
      std::string text = dotted(path);
      for (std::size_t k = path.size() > 0 ? path.size() - 1 : 0; k >= 2; --k) {
        auto found = context.renames.find(join(path, k));
        if (found == context.renames.end()) continue;
        text = found->second;
        for (std::size_t i = k; i < path.size(); ++i) text += "." + path[i];
        break;
      }
      return nlohmann::json{{"ref", std::move(text)}};
    }
    case AlloyExpr::Kind::null:
    case AlloyExpr::Kind::expression: return nullptr;
  }
  return nullptr;
}

Result<import::ImportedFile> convert_body(std::string_view source, std::string_view text,
                                          const import::ImportOptions& options) {
  auto parsed = alloy_syntax::parse(text);
  if (!parsed) {
    const alloy_syntax::AlloyParseError& e = parsed.error();
    return fail(import::parse_error(std::string(source) + ": " + e.display(),
                                    static_cast<std::uint32_t>(std::min<std::size_t>(e.line, UINT32_MAX))));
  }
  AlloyConvertContext context;
  top_level_warnings(*parsed, context.warnings);

  std::vector<const AlloyBlock*> components;
  for (const AlloyStatement& st : import_statements(*parsed)) {
    const auto* b = std::get_if<AlloyBlock>(&st.node);
    if (b && b->label && b->name.size() >= 2 && !is_local_config(*b)) components.push_back(b);
  }

  std::vector<std::string> keys;
  std::set<std::string> taken;
  import::SuffixCounters counters;
  for (const AlloyBlock* b : components) {
    const std::string base = dotted(b->name) + "." + normalize_label(*b->label);
    std::string key = base;
    if (taken.contains(key))
      key = counters.first_free(base + "_", [&](const std::string& k) { return taken.contains(k); });
    taken.insert(key);
    const std::string declared = declared_key(*b);
    if (key != declared)
      context.warnings.push_back(declared + ": renamed to " + key +
                                 " (labels of instance keys are [a-z_][a-z0-9_]*, orvelle* is "
                                 "reserved)");
    context.renames[declared] = key;
    keys.push_back(key);
  }

  nlohmann::json instances = nlohmann::json::object();
  for (std::size_t i = 0; i < components.size(); ++i) {
    BodyConversion conversion(context, keys[i]);
    Converted converted = conversion.convert(components[i]->body, true);
    if (!converted) return fail(import::refused_number(source, text, converted.error()));
    nlohmann::json component_options = std::move(*converted);
    if (raw_refers_to_renamed(context, conversion.raw))
      context.warnings.push_back(keys[i] + ": raw refers to a renamed component; update the reference");
    import::credential_warnings(types::AgentKind::Alloy, dotted(components[i]->name), source,
                                keys[i], statement_texts(components[i]->body), context.warnings);
    nlohmann::json instance = nlohmann::json::object();
    if (!component_options.empty()) instance["options"] = std::move(component_options);
    if (!conversion.raw.empty()) {
      std::string raw = write_statements(conversion.raw, 0);
      std::string spaced;
      for (char c : raw) spaced += c == '\t' ? std::string("  ") : std::string(1, c);
      instance["raw"] = std::move(spaced);
    }
    instances[keys[i]] = std::move(instance);
  }
  if (instances.empty()) return fail(import::error_no_components(source));

  import::ObjectName named = import::input_name(fs::path(std::string(source)), source, "alloy");
  if (named.warning) context.warnings.push_back(std::move(*named.warning));
  import::LayerInput layer;
  layer.name = named.name;
  layer.path = import::file_path(options, named.name);
  layer.source = std::string(source);
  layer.warnings = std::move(context.warnings);
  layer.agent_kind = "alloy";
  layer.instances = std::move(instances);
  return import::layer_file(std::move(layer), options);
}

Result<import::ImportedFile> import_alloy(const fs::path& path, const import::ImportOptions& options) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    TRY_ASSIGN(const std::string text, read_text(path));
    return convert_body(import::path_text(path), text, options);
  }
  std::vector<fs::path> files;
  fs::directory_iterator it(path, ec);
  if (ec) return fail(os_error(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".alloy") files.push_back(it->path());
  }
  if (files.empty()) return fail_plain(import::path_text(path) + ": no .alloy files");
  std::sort(files.begin(), files.end());
  std::string text;
  for (const fs::path& file : files) {
    TRY_ASSIGN(const std::string part, read_text(file));
    text += part;
    text += '\n';
  }
  // The directory's own name; a trailing "/" names the same directory.
  fs::path dir = path;
  if (dir.filename().empty() && dir.has_parent_path()) dir = dir.parent_path();
  const fs::path last = dir.filename();
  const std::string source = (last.empty() || last == "." || last == "..")
                                 ? std::string("config.alloy")
                                 : import::path_text(last) + ".alloy";
  return convert_body(source, text, options);
}

}  // namespace ov::alloy
