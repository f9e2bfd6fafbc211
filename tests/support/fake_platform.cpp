/*
 * Runs an HTTP or HTTPS server on a loopback port, on a thread of its own, that records every
 * request and answers from responses the test registered. The constructor builds the server, with
 * TLS from a freshly generated test PKI, routes every method and path to one handler, binds and
 * waits until it listens; the destructor stops it and joins the thread. The handler records the
 * request, chooses an answer under the mutex (a per-method-and-path queue, then a per-method or
 * any-method fallback, then a 404), appends the record, then sleeps for the answer's delay and
 * writes the answer. on, queue and otherwise change the answers under the same mutex.
 */
#include "fake_platform.hpp"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace ov::testing {
namespace {

// This comparison ignores ASCII case only, which suits header names.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The result is null when the text does not parse, and the BIO is freed either way.
X509* read_cert(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

EVP_PKEY* read_key(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

std::string common_name(X509* cert) {
  char buffer[256] = {};
  // The buffer starts zeroed and holds at most 255 characters, so a longer common name is cut
  // short.
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

Answer json_answer(std::string body, int status) {
  Answer a;
  a.status = status;
  a.headers = {{"content-type", "application/json"}};
  a.body = std::move(body);
  return a;
}

// The values come back in the order they were recorded, with all headers of that name included.
std::vector<std::string> RecordedRequest::header_values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) values.push_back(v);
  }
  return values;
}

// Only the first header with that name is returned.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

FakePlatform::FakePlatform() : FakePlatform(Options{}) {}

FakePlatform::FakePlatform(Options options) : options_(options) {
  if (options_.tls) {
    pki_ = TestPki::generate();
    // The callback captures this object's own PKI by reference, not a local copy.
    const TestPki& pki = pki_;
    server_ = std::make_unique<httplib::SSLServer>([&pki](SSL_CTX& ctx) {
      X509* cert = read_cert(pki.server_cert);
      EVP_PKEY* key = read_key(pki.server_key);
      X509* ca = read_cert(pki.ca_cert);
      // ok holds only when all three PEM texts parsed and the certificate and key were accepted.
      bool ok = cert && key && ca && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
                SSL_CTX_use_PrivateKey(&ctx, key) == 1;
      if (ok) {
        // Ask for a client certificate signed by the test CA, without requiring one: the
        // handlers decide per endpoint.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(&ctx), ca);
        SSL_CTX_add_client_CA(&ctx, ca);
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, nullptr);
        // Without a context a server that asks for client certificates refuses to resume a
        // session, as a client's next connection offers to.
        static constexpr unsigned char context[] = "orvelle fake platform";
        ok = SSL_CTX_set_session_id_context(&ctx, context, sizeof context - 1) == 1;
      }
      // These are freed whether or not set-up succeeded; the SSL context keeps its own references
      // to what it uses.
      X509_free(cert);
      EVP_PKEY_free(key);
      X509_free(ca);
      return ok;
    });
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // A failed TLS callback leaves the server invalid, so construction stops here.
  if (!server_->is_valid()) throw std::runtime_error("fake platform: server set-up failed");

  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    for (const auto& [name, value] : req.headers) {
      // httplib adds these itself; they were not sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      r.headers.emplace_back(name, value);
    }
    r.body = req.body;
    if (req.ssl != nullptr) {
      if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
        // A certificate that is presented but fails verification still has its subject recorded,
        // while client_certificate stays false.
        r.client_certificate = SSL_get_verify_result(req.ssl) == X509_V_OK;
        r.client_subject = common_name(peer);
        X509_free(peer);
      }
    }
    Answer answer;
    // With this option, any path under /agent/v1/ lacking a verified certificate gets a 401 before
    // registered answers are consulted, and the request is still recorded.
    if (options_.require_client_cert_on_agent && r.path.starts_with("/agent/v1/") &&
        !r.client_certificate) {
      answer = json_answer(R"({"code":"client_certificate_required","title":"Unauthorized"})", 401);
    } else {
      answer = answer_for(r);
    }
    {
      // The record is appended before the delay, so requests() shows a request whose answer is
      // still waiting.
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(r));
    }
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    res.status = answer.status;
    std::string content_type = "text/plain";
    // The content type is set apart because set_content sets that header itself. It defaults to
    // text/plain, and the last content-type given wins.
    for (const auto& [name, value] : answer.headers) {
      if (iequals(name, "content-type")) {
        content_type = value;
      } else {
        res.headers.emplace(name, value);
      }
    }
    res.set_content(answer.body, content_type.c_str());
  };
  // This pattern matches every path, so the one handler sees all requests of these six methods.
  const char* any = ".*";
  server_->Get(any, handler);
  server_->Post(any, handler);
  server_->Put(any, handler);
  server_->Patch(any, handler);
  server_->Delete(any, handler);
  server_->Options(any, handler);

  port_ = server_->bind_to_any_port("127.0.0.1");
  // A port of zero or less means no bind succeeded.
  if (port_ <= 0) throw std::runtime_error("fake platform: no free port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakePlatform::~FakePlatform() {
  // Stopping makes listen_after_bind return, so the join below can finish.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakePlatform::url() const {
  // With TLS the address uses the name localhost; without it, the numeric loopback address.
  return (options_.tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::string FakePlatform::url_by_name() const {
  return std::string("https://") + looked_up_server_name + ":" + std::to_string(port_);
}

void FakePlatform::on(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  // The queue holds a single answer, and since the last answer is never popped, it repeats for
  // every matching request.
  answers_[{method, path}] = std::deque<Answer>{std::move(answer)};
}

void FakePlatform::otherwise(const std::string& method, Answer answer) {
  std::lock_guard lock(mutex_);
  otherwise_[method] = std::move(answer);
}

void FakePlatform::queue(const std::string& method, const std::string& path,
                         std::vector<Answer> answers) {
  std::lock_guard lock(mutex_);
  // An empty list leaves an empty queue, which answer_for treats like no entry at all.
  answers_[{method, path}] = std::deque<Answer>(answers.begin(), answers.end());
}

Answer FakePlatform::answer_for(const RecordedRequest& request) {
  std::lock_guard lock(mutex_);
  const auto it = answers_.find({request.method, request.path});
  if (it == answers_.end() || it->second.empty()) {
    // The request's own method is tried first, then the empty string, which serves as a fallback
    // for any method.
    for (const std::string& method : {request.method, std::string()}) {
      if (const auto other = otherwise_.find(method); other != otherwise_.end()) {
        return other->second;
      }
    }
    return json_answer(R"({"code":"not_found","title":"Not Found"})", 404);
  }
  Answer answer = it->second.front();
  // With a queue of A then B, the first request gets A, and the second and every later one get B.
  if (it->second.size() > 1) it->second.pop_front();
  return answer;
}

std::vector<std::string> request_lines(const std::vector<RecordedRequest>& requests,
                                       bool with_bodies) {
  std::vector<std::string> lines;
  lines.reserve(requests.size());
  for (const auto& r : requests) {
    // The target keeps the query string, so a line reads like "GET /x?y=1", followed by the body
    // when asked for and not empty.
    std::string line = r.method + " " + r.target;
    if (with_bodies && !r.body.empty()) line += " " + r.body;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<RecordedRequest> FakePlatform::requests() const {
  std::lock_guard lock(mutex_);
  // This returns a copy taken under the lock, so the caller may read it while the server keeps
  // recording.
  return requests_;
}

void FakePlatform::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace ov::testing
