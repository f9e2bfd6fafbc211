#include "ov/commands/transport.hpp"

namespace ov::api {

const char* method_name(Method method) {
  switch (method) {
    case Method::GET: return "GET";
    case Method::POST: return "POST";
    case Method::PUT: return "PUT";
    case Method::PATCH: return "PATCH";
    case Method::DELETE: return "DELETE";
  }
  return "GET";
}

Sleeper& Transport::sleeper() const {
  if (!sleeper_) sleeper_ = make_sleeper();
  return *sleeper_;
}

}  // namespace ov::api
