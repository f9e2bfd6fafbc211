# The outside libraries as the programs link them. The shipped program takes static archives of
# OpenSSL, ICU, libarchive, libyaml, RE2 and zlib (and of libcurl, from native/), so that the
# dynamic loader has next to nothing to do when it starts: operators run it from scripts and shell
# completion, and pay the start-up on every call. Test and benchmark programs link the shared
# libraries, as the test-only libraries they load beside them (cpp-httplib over libssl) do; one
# process never holds two copies of a library. fmt and toml++ are compiled into the project in
# every program.
#
# Interface targets: ov::ssl, ov::crypto, ov::icu, ov::archive, ov::zlib, ov::yaml, ov::re2,
# ov::fmt, ov::tomlplusplus.
# ov_static_program(<target>) makes an executable take the static archives and the static C++
# runtime, and installs it stripped.
include_guard(GLOBAL)

find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibArchive REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(LIBYAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
find_package(fmt REQUIRED)

# The static archive lib<name>.a, found where the shared one is.
function(_ov_static_archive var name)
  find_library(OV_STATIC_${name} NAMES lib${name}.a)
  if(NOT OV_STATIC_${name})
    message(FATAL_ERROR "lib${name}.a not found: run scripts/setup.sh")
  endif()
  set(${var} ${OV_STATIC_${name}} PARENT_SCOPE)
endfunction()

# Evaluated for the program being linked, not for the library that names the target.
set(_ov_static_link "$<BOOL:$<TARGET_PROPERTY:OV_STATIC_LINK>>")

# ov::<name>: the STATIC items for a static program, the SHARED items for every other one.
function(_ov_link_choice name)
  cmake_parse_arguments(ARG "" "" "STATIC;SHARED" ${ARGN})
  add_library(ov-link-${name} INTERFACE)
  add_library(ov::${name} ALIAS ov-link-${name})
  foreach(item IN LISTS ARG_STATIC)
    target_link_libraries(ov-link-${name} INTERFACE "$<${_ov_static_link}:${item}>")
  endforeach()
  foreach(item IN LISTS ARG_SHARED)
    target_link_libraries(ov-link-${name} INTERFACE "$<$<NOT:${_ov_static_link}>:${item}>")
  endforeach()
endfunction()

_ov_static_archive(ssl_a ssl)
_ov_static_archive(crypto_a crypto)
_ov_static_archive(z_a z)
_ov_static_archive(icuuc_a icuuc)
_ov_static_archive(icudata_a icudata)
_ov_static_archive(archive_a archive)
_ov_static_archive(yaml_a yaml)
_ov_static_archive(re2_a re2)

_ov_link_choice(zlib STATIC ${z_a} SHARED ZLIB::ZLIB)
_ov_link_choice(crypto STATIC ${crypto_a} Threads::Threads ${CMAKE_DL_LIBS} SHARED OpenSSL::Crypto)
_ov_link_choice(ssl STATIC ${ssl_a} ov::crypto SHARED OpenSSL::SSL ov::crypto)
_ov_link_choice(icu STATIC ${icuuc_a} ${icudata_a} Threads::Threads ${CMAKE_DL_LIBS} m
                SHARED PkgConfig::ICU)
# Only the gzip filter and the tar formats are called, which need nothing but zlib.
_ov_link_choice(archive STATIC ${archive_a} ov::zlib SHARED LibArchive::LibArchive)
_ov_link_choice(yaml STATIC ${yaml_a} SHARED PkgConfig::LIBYAML)
_ov_link_choice(re2 STATIC ${re2_a} Threads::Threads SHARED PkgConfig::RE2)

# Headers only: fmt and toml++ keep the compile flags of Debian's packages, and their compiled
# parts are built into ov-core (src/fmt_library.cpp) and ov-spec (src/parse/toml_library.cpp).
function(_ov_headers_of name imported)
  add_library(ov-link-${name} INTERFACE)
  add_library(ov::${name} ALIAS ov-link-${name})
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${imported} ${property})
    if(value)
      set_property(TARGET ov-link-${name} PROPERTY ${property} ${value})
    endif()
  endforeach()
endfunction()
_ov_headers_of(fmt fmt::fmt)
_ov_headers_of(tomlplusplus PkgConfig::TOMLPLUSPLUS)

function(ov_static_program target)
  set_target_properties(${target} PROPERTIES OV_STATIC_LINK ON)
  # The sanitizers replace the allocator of the C++ runtime, which must then stay shared.
  if(NOT OV_SANITIZE AND NOT OV_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-all
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>\"
                COMMAND_ERROR_IS_FATAL ANY)")
endfunction()
