// The one reading of credentials that every importer's values pass: keys that name one, and
// texts that carry a password in the forms the agents' configurations hold one.
#include "ov/spec/import/credentials.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::import {
namespace {

using json = nlohmann::json;

TEST(CredentialKeys, NamesOfSecretsButNotOfIds) {
  for (const char* key : {"password",
                          "sasl_password",
                          "passphrase",
                          "key_passphrase",
                          "pwd",
                          "tls_key_pwd",
                          "token",
                          "auth_token",
                          "bearer_token",
                          "secret",
                          "client_secret",
                          "api_key",
                          "default_api_key",
                          "apikey",
                          "secret_key",
                          "aws_secret_key",
                          "secret_access_key",
                          "private_key",
                          "ssh_private_key",
                          "account_key",
                          "license_key",
                          "community",
                          "credentials",
                          "key_pass",
                          "key_pem",
                          "cloud_auth"})
    EXPECT_TRUE(is_credential_key(key)) << key;
  for (const char* key :
       {"", "username", "user", "access_key", "access_key_id", "token_file", "password_file",
        "credentials_file", "secretRef", "tokens", "passwords", "mypassword", "community_string",
        "key", "tls_key", "private_key_path", "url", "api_key_id"})
    EXPECT_FALSE(is_credential_key(key)) << key;
}

TEST(CredentialTexts, PasswordsInEveryFormAndControlsWithout) {
  struct Case {
    const char* text;
    bool holds;
  };
  const Case cases[] = {
      // A URL's user information, as the URL Standard reads it.
      {"http://admin:hunter2@influx:8086", true},
      {"postgresql://postgres:pw@localhost:5432/db", true},
      {"https://user:p%40ss@prom.example/api/v1/write", true},
      {"tcp://:redispw@localhost:6379", true},
      {"amqp://guest:a@b@rabbit/vhost", true},
      {"http://influx:8086", false},
      {"https://user@prom.example/api/v1/write", false},
      {"https://user:@prom.example/", false},
      {"postgresql://postgres:${PG_PASSWORD}@localhost:5432/db", false},
      {"postgresql://postgres:SECRET[vault.pg]@localhost:5432/db", false},
      {"https://user:@{vault:pw}@prom.example/", false},
      // A password parameter of a URL's query; a JDBC URL is "jdbc:" and the driver's URL.
      {"jdbc:postgresql://db:5432/x?user=u&password=s3cret", true},
      {"postgresql://db/x?user=u&Password=s3cret", true},
      {"jdbc:mysql://u:s3cret@db:3306/x", true},
      {"JDBC:mysql://u:s3cret@db:3306/x", true},
      {"jdbc:postgresql://db:5432/x?user=u", false},
      {"jdbc:postgresql://db:5432/x?user=u&password=", false},
      {"jdbc:postgresql://db:5432/x?user=u&password=%24%7BPW%7D", false},
      {"https://example.com/?passwordless=1&x=y", false},
      // Multi-host URIs, which the Standard refuses for their hosts.
      {"mongodb://u:s3cret@h1:27017,h2:27017/db?replicaSet=rs", true},
      {"mongodb://u:s3cret@h1,h2/db", true},
      {"mongodb://u@h1:27017,h2:27017/db", false},
      {"mongodb://u:${MONGO_PW}@h1:27017,h2:27017/db", false},
      // Go MySQL DSNs.
      {"root:s3cret@tcp(127.0.0.1:3306)/", true},
      {"u:s3c/ret@unix(/run/mysqld.sock)/db?tls=false", true},
      {"u:s3cret@/db", true},
      {":s3cret@tcp(db)/", true},
      {"u@tcp(127.0.0.1:3306)/", false},
      {"u:@tcp(127.0.0.1:3306)/", false},
      {"u:${MYSQL_PW}@tcp(127.0.0.1:3306)/", false},
      {"mailto:ops@example.com", false},
      {"Error: no route to db@tcp(db)/x", false},
      {"see https://u:s3cret@h.example/ for details", false},
      {"ops@example.com", false},
      {"%{IP:client} %{USER:user}@%{HOSTNAME:host}/%{DATA:path}", false},
      // Connection strings of settings: libpq, ODBC, ADO, SQL Server's JDBC, a JAAS line.
      {"host=db user=telegraf password=s3cret sslmode=disable", true},
      {"host=db user=u password = 'a b c' port=5432", true},
      {"Server=db;Port=1433;User Id=u;Password=s3cret;app name=telegraf;log=1;", true},
      {"Driver={ODBC Driver 18};Server=db;UID=u;PWD={s;3cret};", true},
      {"jdbc:sqlserver://db:1433;user=u;password=s3cret", true},
      {"org.apache.kafka.common.security.plain.PlainLoginModule required username='u' "
       "password='s3cret';",
       true},
      {"host=db user=telegraf sslmode=disable", false},
      {"host=db user=u password=${PG_PASSWORD}", false},
      {"sudo: %{DATA:user} : TTY=%{DATA:tty} ; PWD=%{DATA:pwd} ; USER=%{DATA:as}", false},
      {"host=db user=u password=''", false},
      {"Server=db;Uid=u;Pwd=;", false},
      {"host=db db_password=x", false},
      {"password=\\S+", false},
      {"a=b c=d", false},
      {"", false},
      {"@", false},
      {"=", false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_credential(c.text), c.holds) << c.text;
}

TEST(CredentialTexts, SecretReferences) {
  for (const char* text :
       {"${PW}", "${}", "@{vault:pw}", "SECRET[vault.pw]", "SECRET[]", "%{[@metadata][pw]}"})
    EXPECT_TRUE(is_secret_reference(text)) << text;
  for (const char* text :
       {"", "$PW", "${PW", "x${PW}", "@{vault:pw", "SECRET[x", "secret[x]", "{PW}", "%{x"})
    EXPECT_FALSE(is_secret_reference(text)) << text;
}

// Every value is looked at: under a credential key or holding a credential itself, in nested
// tables and arrays, each warned about once, naming its option and never its value.
TEST(Credentials, EveryValueIsReadInEveryForm) {
  const json options = {
      {"address", "host=db user=u password=pg-secret"},
      {"urls", json::array({"http://influx:8086", "http://admin:url-secret@influx:8086"})},
      {"password", "postgresql://u:both-secret@db/x"},
      {"auth", {{"secret_access_key", "aws-secret"}, {"access_key_id", "AKIDEXAMPLE"}}},
      {"servers", json::array({json::array({"u:dsn-secret@tcp(db)/"}), {{"uri", "${URI}"}}})},
      {"endpoint", "postgresql://u:SECRET[pg.pw]@db/x"},
      {"port", 5432},
  };
  std::vector<std::string> warnings;
  credential_warnings("v.yaml", "sources.postgresql_metrics.pg", options, warnings);
  const std::string tail = " holds a credential; replace it by a secret reference";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "v.yaml: sources.postgresql_metrics.pg.address" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.auth.secret_access_key" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.password" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.servers.0.0" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.urls.1" + tail,
                      }));
}

}  // namespace
}  // namespace ov::import
