// The one reading of credentials that every importer's values pass: keys that name one, and
// texts that carry a password in the forms the agents' configurations hold one.
#include "ov/spec/import/credentials.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::import {
namespace {

using json = nlohmann::json;
using types::AgentKind;

TEST(CredentialKeys, NamesOfSecretsButNotOfIds) {
  for (const char* key :
       {"password", "sasl_password", "passphrase", "key_passphrase", "pwd", "tls_key_pwd", "token",
        "auth_token", "bearer_token", "secret", "client_secret", "api_key", "default_api_key",
        "apikey", "secret_key", "aws_secret_key", "secret_access_key", "private_key",
        "ssh_private_key", "account_key", "license_key", "community", "credentials", "key_pass",
        "key_pem", "cloud_auth",
        // Telegraf, Vector and Logstash names, dotted librdkafka ones, any case.
        "bearer_token_string", "insights_key", "shared_key", "valid_tokens", "auth_pass",
        "priv_pass", "sasl.password", "ssl.key.password", "PASSWORD", "DB_PASSWORD",
        "Client_Secret"})
    EXPECT_TRUE(is_credential_key(key)) << key;
  for (const char* key : {"",
                          "username",
                          "user",
                          "access_key",
                          "access_key_id",
                          "token_file",
                          "password_file",
                          "credentials_file",
                          "secretRef",
                          "tokens",
                          "passwords",
                          "mypassword",
                          "community_string",
                          "key",
                          "tls_key",
                          "private_key_path",
                          "url",
                          "api_key_id",
                          "ssl.key",
                          "sasl.username",
                          "password.file",
                          "PASSWORD_FILE",
                          "shared_key_name",
                          "auth_protocol",
                          "priv_protocol"})
    EXPECT_FALSE(is_credential_key(key)) << key;
}

TEST(CredentialHeaders, NamesThatCarryACredential) {
  for (const char* name : {"Authorization", "authorization", "Proxy-Authorization", "X-API-Key",
                           "api-key", "X-Auth-Token", "DD-API-KEY", "X-Secret", "X-Password",
                           "X-Goog-Api-Key", "Ocp-Apim-Subscription-Key", "x-honeycomb-team",
                           "X-Honeycomb-Team", "X-Auth-Key", "X-Auth-User-Service-Key"})
    EXPECT_TRUE(is_credential_header(name)) << name;
  for (const char* name : {"", "Content-Type", "Accept", "X-Scope-OrgID", "X-Request-Id",
                           "User-Agent", "X-Forwarded-For", "Cache-Control", "X-Auth-Email",
                           "X-Auth-User", "x-auth-username", "x-honeycomb-dataset"})
    EXPECT_FALSE(is_credential_header(name)) << name;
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
  for (AgentKind agent : {AgentKind::Telegraf, AgentKind::Logstash})
    for (const Case& c : cases) EXPECT_EQ(holds_credential(c.text, agent), c.holds) << c.text;
}

// The forms of Azure connection strings and SAS tokens, credential query parameters, IPMI and
// Oracle DSNs and inline PEM keys, each beside a control without its credential.
TEST(CredentialTexts, KeysSignaturesTokensAndRarerForms) {
  struct Case {
    const char* text;
    bool holds;
  };
  const Case cases[] = {
      // Azure connection strings, read as the other "key=value" strings are.
      {"Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=k+/x=;"
       "EntityPath=hub",
       true},
      {"Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;EntityPath=hub", false},
      {"Endpoint=sb://ns.servicebus.windows.net/"
       ";SharedAccessKeyName=Root;SharedAccessKey=${EH_KEY}",
       false},
      {"DefaultEndpointsProtocol=https;AccountName=acct;AccountKey=abc==;EndpointSuffix=core."
       "windows.net",
       true},
      {"DefaultEndpointsProtocol=https;AccountName=acct;EndpointSuffix=core.windows.net", false},
      {"BlobEndpoint=https://acct.blob.core.windows.net/"
       ";SharedAccessSignature=sv=2021-06-08&ss=b&sig=a%3D",
       true},
      {"sv=2021-06-08&ss=b&srt=co&sp=rl&se=2030-01-01&sig=a%3D", true},
      {"?sv=2021-06-08&ss=b&sig=a%3D", true},
      {"sv=2021-06-08&ss=b&srt=co&sp=rl&se=2030-01-01", false},
      {"sv=2021-06-08&sig=%24%7BSAS_SIG%7D", false},
      // Credential parameters of a URL's query, by name, alone or at the end of a longer one.
      {"https://listener.example/ingest?token=t0k", true},
      {"https://api.example/v1?page=2&access_token=t0k", true},
      {"https://api.example/v1?api_key=k", true},
      {"https://api.example/v1?apikey=k", true},
      {"https://api.example/v1?API-KEY=k", true},
      {"https://http-intake.logs.datadoghq.com/api/v2/logs?dd-api-key=k", true},
      {"https://acct.blob.core.windows.net/c?sv=2021-06-08&sig=a%3D", true},
      {"https://s3.example/b/o?X-Amz-Signature=abc&X-Amz-Credential=AKID", true},
      {"https://api.example/v1?signature=abc", true},
      {"https://api.example/v1?pwd=x", true},
      {"https://login.example/oauth2/token?client_id=c&client_secret=cs", true},
      {"https://login.example/oauth2/token?client_id=c&client_secret=${CS}", false},
      {"https://api.example/v1?token=", false},
      {"https://api.example/v1?token=${T}", false},
      {"https://api.example/v1?nextPageToken=abc&tokens=3&keyword=x", false},
      {"https://api.example/v1?page=2", false},
      // IPMI's "user:pw@interface(host)".
      {"USERID:PASSW0RD@lan(192.168.1.1)", true},
      {"root:pw@lanplus(bmc.example)", true},
      {"USERID@lan(192.168.1.1)", false},
      {"USERID:@lan(192.168.1.1)", false},
      {"USERID:${IPMI_PW}@lan(192.168.1.1)", false},
      {"see x:y@lan(host)", false},
      // Oracle's "user/pw@connect", alone as EZConnect or after "jdbc:oracle:thin:".
      {"jdbc:oracle:thin:scott/tiger@//db.example:1521/orcl", true},
      {"jdbc:oracle:thin:scott/tiger@db.example:1521:orcl", true},
      {"scott/tiger@//db.example:1521/orcl", true},
      {"scott/tiger@db.example:1521/orcl", true},
      {"jdbc:oracle:thin:@//db.example:1521/orcl", false},
      {"jdbc:oracle:thin:scott/${ORA_PW}@//db.example:1521/orcl", false},
      {"grafana/agent@sha256:3f1c2b", false},
      {"node_modules/pkg@1.2.3", false},
      {"docker.io/library/nginx@sha256:0123", false},
      // An inline PEM private key; a certificate is none.
      {"-----BEGIN PRIVATE KEY-----\nMIIEv\n-----END PRIVATE KEY-----\n", true},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEv\n-----END RSA PRIVATE KEY-----", true},
      {"-----BEGIN CERTIFICATE-----\nMIIDd\n-----END CERTIFICATE-----", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(holds_credential(c.text, AgentKind::Vector), c.holds) << c.text;
}

// "$NAME" is a reference for the agents that expand it (Telegraf, Vector), whole or as the
// password of a URL, DSN or connection string; for the others it is the text itself.
TEST(CredentialTexts, DollarNamesAreReferencesWhereTheAgentExpandsThem) {
  const char* texts[] = {"postgresql://postgres:$PGPASSWORD@localhost/db",
                         "host=db user=u password=$PGPASSWORD", "u:$MYSQL_PW@tcp(db:3306)/",
                         "https://api.example/v1?token=$TOKEN", "USERID:$IPMI_PW@lan(10.0.0.1)"};
  for (const char* text : texts) {
    EXPECT_FALSE(holds_credential(text, AgentKind::Telegraf)) << text;
    EXPECT_FALSE(holds_credential(text, AgentKind::Vector)) << text;
    EXPECT_TRUE(holds_credential(text, AgentKind::Logstash)) << text;
    EXPECT_TRUE(holds_credential(text, AgentKind::ElasticAgent)) << text;
    EXPECT_TRUE(holds_credential(text, AgentKind::Alloy)) << text;
  }
  // Not a name: still a password, for every agent.
  for (const char* text : {"postgresql://postgres:$1x@localhost/db", "host=db user=u password=$"})
    EXPECT_TRUE(holds_credential(text, AgentKind::Telegraf)) << text;
  EXPECT_TRUE(expands_dollar_names(AgentKind::Telegraf));
  EXPECT_TRUE(expands_dollar_names(AgentKind::Vector));
  for (AgentKind agent : {AgentKind::Logstash, AgentKind::Alloy, AgentKind::ElasticAgent})
    EXPECT_FALSE(expands_dollar_names(agent));
}

TEST(CredentialTexts, SecretReferences) {
  for (AgentKind agent : {AgentKind::Telegraf, AgentKind::Logstash}) {
    for (const char* text :
         {"${PW}", "${}", "@{vault:pw}", "SECRET[vault.pw]", "SECRET[]", "%{[@metadata][pw]}"})
      EXPECT_TRUE(is_secret_reference(text, agent)) << text;
    for (const char* text : {"", "${PW", "x${PW}", "@{vault:pw", "SECRET[x", "secret[x]", "{PW}",
                             "%{x", "$", "$1", "$PW x", "x$PW"})
      EXPECT_FALSE(is_secret_reference(text, agent)) << text;
  }
  EXPECT_TRUE(is_secret_reference("$PW", AgentKind::Telegraf));
  EXPECT_TRUE(is_secret_reference("$_PG_PASSWORD2", AgentKind::Vector));
  EXPECT_FALSE(is_secret_reference("$PW", AgentKind::Logstash));
  EXPECT_FALSE(is_secret_reference("$PW", AgentKind::Alloy));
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
  credential_warnings(AgentKind::Vector, "postgresql_metrics", "v.yaml",
                      "sources.postgresql_metrics.pg", options, warnings);
  const std::string tail = " holds a credential; replace it by a secret reference";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "v.yaml: sources.postgresql_metrics.pg.address" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.auth.secret_access_key" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.password" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.servers.0.0" + tail,
                          "v.yaml: sources.postgresql_metrics.pg.urls.1" + tail,
                      }));
}

// Header values are read by the header's name in every form an importer passes a header: a map
// under "headers" (or "…_headers", or a dotted "headers.Name"), Alloy's `header { key value }`
// blocks, a Beats httpjson transform setting "header.Name", Logstash's array of names and values.
// A reference, also after a scheme ("Bearer ${T}"), stays silent, and so does a header naming the
// user or e-mail address beside a key. Key material is told inline, and a value under a key that
// holds the secret itself whatever its shape.
TEST(Credentials, HeadersAndKeysInEveryForm) {
  const json options = {
      {"headers",
       {{"Authorization", "Bearer h1"},
        {"X-API-Key", "h2"},
        {"Content-Type", "application/json"},
        {"Proxy-Authorization", "Basic ${PROXY}"},
        {"X-Auth-Token", "Bearer $TOKEN"},
        {"X-Forwarded-For", "u:h3@tcp(db)/x"},
        {"x-honeycomb-team", "h10"},
        {"X-Auth-Email", "ops@example.com"},
        {"X-Auth-User", "ops"},
        {"X-Auth-Key", "h11"}}},
      {"http_headers", {{"api-key", "h4"}, {"X.Api.Key", "h9"}}},
      {"request", {{"headers", {{"authorization", json::array({"Bearer h5"})}}}}},
      {"headers.X-Secret", "h6"},
      {"header", json::array({{{"key", "Authorization"}, {"value", "Bearer h7"}},
                              {{"key", "X-Scope-OrgID"}, {"value", "tenant"}}})},
      {"transforms", json::array({{{"set", {{"target", "header.Authorization"}, {"value", "h8"}}}},
                                  {{"set", {{"target", "body.token"}, {"value", "x"}}}}})},
      {"ssl.key", "-----BEGIN PRIVATE KEY-----\nMIIEv\n-----END PRIVATE KEY-----"},
      {"key_pem", "-----BEGIN EC PRIVATE KEY-----\nMHc\n-----END EC PRIVATE KEY-----"},
      {"secret", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"},
      {"token", "a/b"},
      {"password", "hT6/k.9xQz"},
      {"auth_token", "/Ab3dE+fG7hI/jK=="},
  };
  std::vector<std::string> warnings;
  credential_warnings(AgentKind::Telegraf, "http", "t.conf", "outputs.http", options, warnings);
  const std::string tail = " holds a credential; replace it by a secret reference";
  std::vector<std::string> expected;
  for (const char* path :
       {"auth_token", "header.0.value", "headers.Authorization", "headers.X-API-Key",
        "headers.X-Auth-Key", "headers.X-Forwarded-For", "headers.x-honeycomb-team",
        "headers.X-Secret", "http_headers.X.Api.Key", "http_headers.api-key", "key_pem", "password",
        "request.headers.authorization.0", "secret", "ssl.key", "token", "transforms.0.set.value"})
    expected.push_back(std::string("t.conf: outputs.http.") + path + tail);
  EXPECT_EQ(warnings, expected);

  // "$TOKEN" is a value of its own where the agent does not expand it. Logstash reads a hash
  // given as an array as names and values in turn, by position; an array elsewhere is a list.
  warnings.clear();
  credential_warnings(
      AgentKind::Logstash, "http", "p.conf", "output.http.x",
      {{"headers", {{"Authorization", "Bearer $TOKEN"}, {"X-Token", "%{[@metadata][t]}"}}},
       {"custom_headers", json::array({"X-Scope-OrgID", "tenant", "x-honeycomb-team", "lsh1",
                                       "X-Auth-Email", "ops@example.com", "X-Api-Key"})},
       {"request_headers", json::array({5, "x-honeycomb-team", "X-Api-Key", "Bearer lsk"})},
       {"tags", json::array({"Authorization", "Bearer lst"})}},
      warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "p.conf: output.http.x.custom_headers.x-honeycomb-team" + tail,
                          "p.conf: output.http.x.headers.Authorization" + tail,
                          "p.conf: output.http.x.request_headers.X-Api-Key" + tail,
                      }));
}

// A pattern, program or field map is not read in the plug-ins and tables that take it so, and is
// read under the same name anywhere else; a path is no credential only under an option whose value
// is a file.
TEST(Credentials, ProgramAndFileOptionsOnlyWhereThePlugInTakesThemSo) {
  const std::string pattern = "user=(\\S+) password=\\S+";
  const std::string replacement = "user=${1} password=***";
  const std::string url = "https://u:pw@h.example/";
  struct Case {
    AgentKind agent;
    const char* plugin;
    json options;
    std::vector<std::string> warned;
  };
  const Case cases[] = {
      {AgentKind::Telegraf,
       "regex",
       {{"tags",
         json::array({{{"key", "m"}, {"pattern", pattern}, {"replacement", replacement}}})}},
       {}},
      {AgentKind::Telegraf,
       "http",
       {{"tags",
         json::array({{{"key", "m"}, {"pattern", pattern}, {"replacement", replacement}}})}},
       {"tags.0.pattern", "tags.0.replacement"}},
      {AgentKind::Telegraf, "starlark", {{"source", "def apply(m):\n  # " + pattern + "\n"}}, {}},
      {AgentKind::Telegraf, "", {{"dc", "fra"}, {"source", url}}, {"source"}},
      {AgentKind::Telegraf,
       "tail",
       {{"grok_patterns", json::array({pattern})}, {"grok_custom_patterns", "P " + pattern}},
       {}},
      {AgentKind::Telegraf,
       "logparser",
       {{"grok", {{"patterns", json::array({pattern})}, {"custom_patterns", "P " + pattern}}}},
       {}},
      {AgentKind::Telegraf,
       "tail",
       {{"grok", {{"patterns", json::array({pattern})}, {"custom_patterns", "P " + pattern}}},
        {"multiline", {{"pattern", pattern}}}},
       {"grok.custom_patterns", "grok.patterns.0"}},
      {AgentKind::Logstash,
       "grok",
       {{"match", {{"message", pattern}}}, {"pattern_definitions", {{"P", pattern}}}},
       {}},
      {AgentKind::Logstash,
       "mutate",
       {{"gsub", json::array({"message", pattern, replacement})},
        {"rename", {{"pwd", "password"}}}},
       {}},
      {AgentKind::Logstash, "ruby", {{"code", "event.set('x', '" + pattern + "')"}}, {}},
      {AgentKind::Logstash, "multiline", {{"pattern", pattern}}, {}},
      {AgentKind::Logstash, "file", {{"codec", {{"multiline", {{"pattern", pattern}}}}}}, {}},
      {AgentKind::Logstash,
       "http_poller",
       {{"urls", {{"match", url}, {"code", url}}}},
       {"urls.code", "urls.match"}},
      {AgentKind::Vector,
       "remap",
       {{"source", ". = parse_regex!(.message, r'" + pattern + "')"}},
       {}},
      {AgentKind::Vector, "filter", {{"condition", "match!(.message, r'" + pattern + "')"}}, {}},
      {AgentKind::Vector, "lua", {{"source", "-- " + pattern}}, {}},
      {AgentKind::Vector,
       "exclusive_route",
       {{"routes",
         json::array({{{"name", "auth"}, {"condition", "match!(.m, r'" + pattern + "')"}}})}},
       {}},
      {AgentKind::Vector,
       "file",
       {{"condition", pattern}, {"source", url}},
       {"condition", "source"}},
      {AgentKind::Vector, "loki", {{"labels", {{"source", url}}}}, {"labels.source"}},
      {AgentKind::Alloy,
       "discovery.relabel",
       {{"rule", json::array({{{"regex", pattern}, {"replacement", replacement}}})}},
       {}},
      {AgentKind::Alloy,
       "loki.process",
       {{"stage.regex", {{"expression", pattern}}},
        {"stage.replace", {{"expression", pattern}, {"replace", replacement}}}},
       {}},
      {AgentKind::Alloy,
       "otelcol.processor.attributes",
       {{"action", json::array({{{"key", "m"}, {"pattern", pattern}, {"action", "extract"}}})}},
       {}},
      {AgentKind::Alloy,
       "prometheus.remote_write",
       {{"external_labels", {{"regex", url}, {"expression", url}}}},
       {"external_labels.expression", "external_labels.regex"}},
      {AgentKind::ElasticAgent,
       "filestream",
       {{"processors", json::array({{{"dissect", {{"tokenizer", pattern}}}},
                                    {{"script", {{"source", "// " + pattern}}}}})},
        {"streams",
         json::array({{{"multiline.pattern", pattern},
                       {"parsers", json::array({{{"multiline", {{"pattern", pattern}}}}})},
                       {"fields", {{"source", url}, {"pattern", url}}}}})}},
       {"streams.0.fields.pattern", "streams.0.fields.source"}},
      // Paths under options whose value is a file, and under options that hold the secret.
      {AgentKind::Telegraf,
       "prometheus",
       {{"bearer_token", "/var/run/secrets/kubernetes.io/serviceaccount/token"},
        {"password", "/etc/telegraf/pw.txt"}},
       {"password"}},
      {AgentKind::Telegraf, "nats_consumer", {{"credentials", "/etc/telegraf/nats.creds"}}, {}},
      {AgentKind::Telegraf, "opcua", {{"private_key", "keys/opcua.pem"}}, {}},
      {AgentKind::Telegraf, "dcos", {{"service_account_private_key", "C:\\dcos\\sa.pem"}}, {}},
      {AgentKind::Telegraf,
       "opentelemetry",
       {{"coralogix", {{"private_key", "keys/cx.pem"}}}},
       {"coralogix.private_key"}},
      {AgentKind::Telegraf, "influxdb_v2", {{"token", "/Ab3dE+fG7hI/jK.io=="}}, {"token"}},
      {AgentKind::Alloy,
       "loki.write",
       {{"endpoint", {{"bearer_token", "/var/run/secrets/kubernetes.io/serviceaccount/token"}}}},
       {"endpoint.bearer_token"}},
      {AgentKind::Vector, "http", {{"auth", {{"password", "hT6/k.9xQz"}}}}, {"auth.password"}},
  };
  const std::string tail = " holds a credential; replace it by a secret reference";
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    credential_warnings(c.agent, c.plugin, "f", "i", c.options, warnings);
    std::vector<std::string> expected;
    for (const std::string& path : c.warned) expected.push_back("f: i." + path + tail);
    EXPECT_EQ(warnings, expected) << c.plugin << " " << c.options.dump();
  }
}

}  // namespace
}  // namespace ov::import
