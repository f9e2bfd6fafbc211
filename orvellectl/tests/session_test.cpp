/*
 * Tests login and context_command against a TLS FakePlatform, with the config file placed under a
 * fresh temporary directory through settings_.config_path. Each call gets its streams from the
 * fixture's console(): a StringReader that counts reads, and writers that append to out_ and err_.
 * A test can therefore check what was printed and whether input was ever read. Tests then read the
 * saved config back, as raw text or through config::load, to check what login and context use
 * stored.
 */
#include "ov/app/session.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_platform.hpp"
#include "ov/app/config.hpp"

namespace ov::lib {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::json_answer;

class StringWriter : public Writer {
 public:
  // Appends to a string the fixture owns. That string must outlive the writer.
  explicit StringWriter(std::string& sink) : sink_(sink) {}
  Result<void> write(std::string_view bytes) override {
    sink_ += bytes;
    return {};
  }

 private:
  std::string& sink_;
};

class StringReader : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  // Returns up to max bytes and counts every call, including ones that return nothing.
  Result<std::string> read(std::size_t max) override {
    ++reads;
    std::string chunk = text_.substr(0, max);
    text_.erase(0, chunk.size());
    return chunk;
  }
  int reads = 0;

 private:
  std::string text_;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ov-session-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    files_ = testing::write_pki(platform_.pki(), dir_ / "pki");
    // The cfg/orvellectl directories do not exist yet. A successful login has to create them.
    settings_.config_path = dir_ / "cfg" / "orvellectl" / "config.toml";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces all three streams of the one console_ on each call. It keeps a raw pointer to the
  // reader, which console_.in owns, so tests can count reads.
  app::Console& console(std::string input) {
    auto reader = std::make_unique<StringReader>(std::move(input));
    reader_ = reader.get();
    console_.in = std::move(reader);
    console_.out = std::make_unique<StringWriter>(out_);
    console_.err = std::make_unique<StringWriter>(err_);
    return console_;
  }
  Result<void> login(cli::LoginArgs args, std::string input) {
    return lib::login(args, console(std::move(input)), settings_);
  }
  cli::LoginArgs args(std::string server) {
    // A server, no context name, and the fixture CA.
    return cli::LoginArgs{std::move(server), std::nullopt, files_.ca_cert};
  }
  Result<void> context(cli::ContextCommand command,
                       cli::OutputFormat format = cli::OutputFormat::table) {
    return context_command(command, console(""), settings_, format);
  }

  FakePlatform platform_;
  fs::path dir_;
  testing::PkiFiles files_;
  config::StartupSettings settings_;
  std::string out_, err_;
  app::Console console_;
  StringReader* reader_ = nullptr;
};

TEST_F(Session, LoginChecksTheTokenAndSavesTheContext) {
  platform_.on("GET", "/api/v1/me",
               json_answer(R"({"display_name":"Ada","tenant":{"slug":"acme"}})"));
  // The token comes with spaces and a second line. Only the trimmed first line is used, and the
  // server's trailing slashes are dropped.
  const auto r = login(args(platform_.url() + "///"), " ovt_good \nsecond line\n");
  ASSERT_TRUE(r) << r.error().full_text();
  EXPECT_EQ(out_,
            "logged in to " + platform_.url() + " as Ada in tenant acme; context localhost\n");
  EXPECT_EQ(err_, "");  // piped input: no prompt

  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/me");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer ovt_good");

  // With no name given, the context is saved as localhost for this server, and it becomes current.
  EXPECT_EQ(read_file(settings_.config_path),
            "current = \"localhost\"\n\n[contexts.localhost]\nserver = \"" + platform_.url() +
                "\"\ntoken = \"ovt_good\"\nca_cert = \"" + files_.ca_cert.string() + "\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(settings_.config_path.c_str(), &st), 0);
  // The file holds a token, so it must be readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Session, LoginNamesTheContextAndFormsTheGreeting) {
  struct Case {
    const char* answer;
    const char* greeting;
  };
  const Case cases[] = {
      {R"({"display_name":"Root","platform":true})", "as Root on the platform"},
      {R"({"display_name":"Bo","tenant":{"slug":7},"platform":true})", "as Bo on the platform"},
      {R"({"tenant":{"slug":"t"}})", "as ? in tenant t"},
      {R"({"display_name":5,"platform":"yes"})", "as ?"},
  };
  for (const auto& c : cases) {
    out_.clear();
    platform_.on("GET", "/api/v1/me", json_answer(c.answer));
    auto a = args(platform_.url());
    a.name = "mine";
    ASSERT_TRUE(login(a, "ovt_x"));
    EXPECT_EQ(out_, "logged in to " + platform_.url() + " " + c.greeting + "; context mine\n");
  }
  // An empty answer is no one's: nothing is saved for it.
  platform_.on("GET", "/api/v1/me", json_answer(""));
  auto other = args(platform_.url());
  other.name = "empty";
  EXPECT_FALSE(login(other, "ovt_x"));
  // The failed login left the earlier context, mine, current and alone.
  const auto config = config::load(settings_.config_path).value();
  EXPECT_EQ(config.current, "mine");
  EXPECT_EQ(config.contexts.size(), 1u);
}

TEST_F(Session, LoginRefusesBadServersBeforeAskingForTheToken) {
  // Empty, slashes only, an upper-case scheme, another scheme, no scheme: all are refused with
  // exit code 2 before any input is read.
  for (const char* server : {"", "///", "HTTPS://x.example", "ftp://x.example", "x.example"}) {
    const auto r = login(args(server), "ovt_x\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full_text(), "--server must be an http(s) URL");
    EXPECT_EQ(exit_code(r.error()), 2);
    EXPECT_EQ(reader_->reads, 0);
  }
}

TEST_F(Session, LoginFailuresSaveNothingAndNeverShowTheToken) {
  platform_.on("GET", "/api/v1/me",
               json_answer(R"({"code":"unauthenticated","title":"Unauthorized",
                               "detail":"token revoked"})",
                           401));
  struct Case {
    cli::LoginArgs args;
    std::string input;
    std::string message;
    int exit;
  };
  const std::string url = platform_.url();
  const Case cases[] = {
      {args(url), "abc_secret\n", "an API token starts with ovt_", 2},
      {args(url), "", "an API token starts with ovt_", 2},
      {args(url), "ovt_secret\n",
       url + " did not accept the token: 401 token revoked (unauthenticated)", 1},
      {cli::LoginArgs{url, std::nullopt, std::nullopt}, "ovt_secret",
       "cannot reach " + url + " over TLS: GET " + url + "/api/v1/me: ", 1},
      {cli::LoginArgs{url, std::nullopt, dir_ / "missing.pem"}, "ovt_secret",
       "reading " + (dir_ / "missing.pem").string() + ": No such file", 1},
  };
  for (const auto& c : cases) {
    const auto r = login(c.args, c.input);
    ASSERT_FALSE(r) << c.message;
    const std::string text = r.error().full_text();
    EXPECT_TRUE(text.starts_with(c.message)) << text;
    EXPECT_EQ(exit_code(r.error()), c.exit) << text;
    // Every token here contains secret, so this checks that no error echoes the token.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  }
  // No failure may create the config file.
  EXPECT_FALSE(fs::exists(settings_.config_path));
}

TEST_F(Session, AnUntrustedServerGetsTheTwoLineHint) {
  const auto r = login(cli::LoginArgs{platform_.url(), std::nullopt, std::nullopt}, "ovt_x");
  ASSERT_FALSE(r);
  const std::string text = r.error().full_text();
  EXPECT_NE(text.find("certificate"), std::string::npos);
  EXPECT_TRUE(text.ends_with(
      "\nIf the server uses a private CA, pass it with --ca-cert FILE (or ORVELLECTL_CA_CERT)."))
      << text;
}

TEST_F(Session, TheEnvironmentCaIsUsedAndSavedAsAnAbsolutePath) {
  platform_.on("GET", "/api/v1/me", json_answer("{}"));
  // A CA from the settings is used when the login arguments give none, and it is saved in the
  // context.
  settings_.ca_cert = files_.ca_cert;
  ASSERT_TRUE(login(cli::LoginArgs{platform_.url(), std::string("env"), std::nullopt}, "ovt_x"));
  EXPECT_EQ(config::load(settings_.config_path).value().contexts.at("env").ca_cert, files_.ca_cert);
}

TEST_F(Session, ContextListAndUse) {
  // No file: the header line alone, or [].
  ASSERT_TRUE(context(cli::ContextList{}));
  EXPECT_EQ(out_, "CURRENT  NAME  SERVER\n");
  out_.clear();
  ASSERT_TRUE(context(cli::ContextList{}, cli::OutputFormat::json));
  EXPECT_EQ(out_, "[]\n");

  config::Config c;
  c.current = "prod";
  // Ctx fields are server, token and an optional CA path.
  c.contexts["prod"] = config::Ctx{"https://prod.example", "ovt_p", fs::path("/ca.pem")};
  c.contexts["lab.example"] = config::Ctx{"https://lab.example:8443", "ovt_l", std::nullopt};
  ASSERT_TRUE(config::save(c, settings_.config_path));

  out_.clear();
  ASSERT_TRUE(context(cli::ContextList{}));
  // Rows are sorted by name, columns are padded to the widest value, and * marks the current
  // context.
  EXPECT_EQ(out_,
            "CURRENT  NAME         SERVER\n"
            "         lab.example  https://lab.example:8443\n"
            "*        prod         https://prod.example\n");
  out_.clear();
  ASSERT_TRUE(context(cli::ContextList{}, cli::OutputFormat::json));
  EXPECT_EQ(out_,
            "[\n"
            "  {\n    \"current\": false,\n    \"name\": \"lab.example\",\n"
            "    \"server\": \"https://lab.example:8443\"\n  },\n"
            "  {\n    \"current\": true,\n    \"name\": \"prod\",\n"
            "    \"server\": \"https://prod.example\"\n  }\n"
            "]\n");

  out_.clear();
  const auto unknown = context(cli::ContextUse{"nope"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().full_text(), "no context nope");
  EXPECT_EQ(exit_code(unknown.error()), 1);
  // A failed use leaves the saved config equal to what was written.
  EXPECT_EQ(config::load(settings_.config_path).value(), c);

  ASSERT_TRUE(context(cli::ContextUse{"lab.example"}));
  EXPECT_EQ(out_, "using context lab.example\n");
  EXPECT_EQ(config::load(settings_.config_path).value().current, "lab.example");
}

TEST_F(Session, ADanglingCurrentMarksNoRow) {
  fs::create_directories(settings_.config_path.parent_path());
  // current names a context that is not in the file.
  std::ofstream(settings_.config_path)
      << "current = \"gone\"\n[contexts.a]\nserver = \"https://a\"\ntoken = \"ovt_a\"\n";
  ASSERT_TRUE(context(cli::ContextList{}));
  // The listing still succeeds, and no row gets the star.
  EXPECT_EQ(out_, "CURRENT  NAME  SERVER\n         a     https://a\n");
}

}  // namespace
}  // namespace ov::lib
