# The native libraries that are not Debian packages: the Wasmtime C API and QuickJS, libcurl
# with only what the transport uses (Debian's links LDAP, Kerberos, SSH, GnuTLS and more, which
# the loader would bring in on every start), and ada (the URL Standard's parser), built by cargo
# from native/ as one static library. Cargo's target directory lives outside the clone
# ($HOME/.cache/orvellectl-cargo) so every build directory and every CI run reuses it; each
# build directory keeps its own copy of the library and headers so its dependency tracking
# stays local.
#
# Imported targets: ov::wasmtime (wasm.h, wasmtime.h), ov::quickjs (quickjs.h), ov::curl
# (curl/curl.h) and ov::ada (ada_c.h, and ada.h, included only by ov-core's URL adapter).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProgramLibraries.cmake)

set(_ov_native_src ${CMAKE_SOURCE_DIR}/native)
set(_ov_native_out ${CMAKE_BINARY_DIR}/native)

# rustup installs cargo in ~/.cargo/bin, which a non-login shell may not have on PATH.
find_program(OV_CARGO cargo PATHS "$ENV{CARGO_HOME}/bin" "$ENV{HOME}/.cargo/bin")
if(NOT OV_CARGO)
  message(FATAL_ERROR "cargo not found: run scripts/setup.sh, or set OV_CARGO to its path")
endif()

if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(_ov_cargo_target_default "$ENV{HOME}/.cache/orvellectl-cargo")
else()
  set(_ov_cargo_target_default "${CMAKE_BINARY_DIR}/cargo-target")
endif()
set(OV_CARGO_TARGET_DIR "${_ov_cargo_target_default}" CACHE PATH
    "Cargo target directory for the native libraries (shared between build directories)")

set(_ov_native_lib ${_ov_native_out}/libov_native.a)
set(_ov_native_stamp ${_ov_native_out}/cargo.stamp)
file(GLOB_RECURSE _ov_native_rust CONFIGURE_DEPENDS ${_ov_native_src}/src/*.rs)

add_custom_command(
  OUTPUT ${_ov_native_stamp}
  BYPRODUCTS ${_ov_native_lib}
  COMMAND ${CMAKE_COMMAND}
          -DCARGO=${OV_CARGO}
          -DMANIFEST=${_ov_native_src}/Cargo.toml
          -DTARGET_DIR=${OV_CARGO_TARGET_DIR}
          -DOUT_DIR=${_ov_native_out}
          -P ${CMAKE_SOURCE_DIR}/cmake/CargoBuild.cmake
  DEPENDS ${_ov_native_src}/Cargo.toml ${_ov_native_src}/Cargo.lock ${_ov_native_rust}
          ${CMAKE_SOURCE_DIR}/cmake/CargoBuild.cmake
  COMMENT "Building the native libraries (Wasmtime, QuickJS, libcurl, ada) with cargo"
  USES_TERMINAL)
add_custom_target(ov-native DEPENDS ${_ov_native_stamp})

# Imported include directories must exist when the build system is generated.
file(MAKE_DIRECTORY ${_ov_native_out}/include/wasmtime-c-api ${_ov_native_out}/include/quickjs
                    ${_ov_native_out}/include/curl ${_ov_native_out}/include/ada)

find_package(Threads REQUIRED)
foreach(_ov_lib IN ITEMS wasmtime quickjs curl ada)
  add_library(ov::${_ov_lib} STATIC IMPORTED GLOBAL)
  set_target_properties(ov::${_ov_lib} PROPERTIES IMPORTED_LOCATION ${_ov_native_lib})
  # What the Rust standard library inside the archive needs (rustc --print native-static-libs;
  # libgcc_s comes with every C++ link).
  target_link_libraries(ov::${_ov_lib} INTERFACE Threads::Threads ${CMAKE_DL_LIBS} m rt util)
  add_dependencies(ov::${_ov_lib} ov-native)
endforeach()
target_include_directories(ov::wasmtime SYSTEM INTERFACE ${_ov_native_out}/include/wasmtime-c-api)
target_include_directories(ov::quickjs SYSTEM INTERFACE ${_ov_native_out}/include/quickjs)
target_include_directories(ov::curl SYSTEM INTERFACE ${_ov_native_out}/include/curl)
target_include_directories(ov::ada SYSTEM INTERFACE ${_ov_native_out}/include/ada)
target_compile_definitions(ov::curl INTERFACE CURL_STATICLIB)
# The system OpenSSL and zlib, shared or static as the program is linked.
target_link_libraries(ov::curl INTERFACE ov::ssl ov::zlib)
