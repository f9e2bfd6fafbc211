/*
 * Computes a 64-bit SipHash-1-3 of a byte string through OpenSSL's EVP_MAC interface; the
 * algorithm and its context are fetched, used and freed on each call.
 */
#include "digest.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdlib>

namespace ov::wasm {

std::uint64_t siphash13(std::string_view bytes) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  unsigned char key[16] = {};
  unsigned int size = 8;
  // One compression round and three finalisation rounds make this SipHash-1-3 instead of the
  // provider's default, SipHash-2-4.
  unsigned int c_rounds = 1;
  unsigned int d_rounds = 3;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };
  unsigned char out[8] = {};
  std::size_t written = 0;
  // Stops at the first step that fails; written must equal 8, so every byte of out was produced.
  const bool ok = ctx && EVP_MAC_init(ctx, key, sizeof key, params) == 1 &&
                  EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size()) == 1 &&
                  EVP_MAC_final(ctx, out, &written, sizeof out) == 1 && written == 8;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  if (!ok) std::abort();  // SipHash is part of OpenSSL's default provider
  // The hasher's 64-bit result is the little-endian reading of its output bytes.
  std::uint64_t value = 0;
  // Reading from out[7] down to out[0] puts out[0] in the lowest byte.
  for (int i = 7; i >= 0; --i) value = (value << 8) | out[i];
  return value;
}

}  // namespace ov::wasm
