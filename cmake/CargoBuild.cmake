# cmake -DCARGO=… -DMANIFEST=… -DTARGET_DIR=… -DOUT_DIR=… -P CargoBuild.cmake
#
# Builds the native static library with cargo and copies it, with the C headers of Wasmtime
# (including the conf.h its build script generates), of QuickJS, of libcurl and of ada (its C API
# and its C++ header, for the percent-decoder the C API lacks, from the crate's own source), into
# OUT_DIR.
# Where the headers are is read from cargo's own build messages, not guessed from hashed
# directory names.
cmake_minimum_required(VERSION 3.25)

# Clones of different commits share TARGET_DIR, and cargo puts every build's library at the same
# path: the build and the copy hold one lock, so no other build's library is copied by mistake.
file(MAKE_DIRECTORY ${TARGET_DIR})
file(LOCK ${TARGET_DIR}/ov-native.lock GUARD PROCESS TIMEOUT 3600)

execute_process(
  COMMAND ${CARGO} build --release --locked --manifest-path ${MANIFEST}
          --target-dir ${TARGET_DIR} --message-format=json-render-diagnostics
  OUTPUT_VARIABLE messages
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cargo build of the native libraries failed (${result})")
endif()

# One JSON message a line; semicolons would split CMake lists and are never needed here.
string(REPLACE ";" "," messages "${messages}")
string(REPLACE "\n" ";" messages "${messages}")

set(wasmtime_include "")
set(quickjs_include "")
set(curl_include "")
set(ada_include "")
set(library "")
foreach(line IN LISTS messages)
  string(JSON reason ERROR_VARIABLE json_error GET "${line}" reason)
  if(json_error)
    continue()
  endif()
  string(JSON package ERROR_VARIABLE json_error GET "${line}" package_id)
  if(json_error)
    continue()
  endif()
  if(reason STREQUAL "build-script-executed")
    string(JSON out GET "${line}" out_dir)
    if(package MATCHES "#wasmtime-c-api-impl@")
      set(wasmtime_include ${out}/include)
    elseif(package MATCHES "#rquickjs-sys@")
      set(quickjs_include ${out})
    elseif(package MATCHES "#curl-sys@")
      set(curl_include ${out}/include)
    endif()
  elseif(reason STREQUAL "compiler-artifact" AND package MATCHES "#ada-url@")
    # The crate compiles ada from the C++ source it carries; its C header stands beside it.
    string(JSON manifest GET "${line}" manifest_path)
    get_filename_component(crate_dir ${manifest} DIRECTORY)
    set(ada_include ${crate_dir}/deps)
  elseif(reason STREQUAL "compiler-artifact" AND package MATCHES "#ov-native@")
    string(JSON count LENGTH "${line}" filenames)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON file GET "${line}" filenames ${i})
      if(file MATCHES "\\.a$")
        set(library ${file})
      endif()
    endforeach()
  endif()
endforeach()

if(NOT EXISTS "${wasmtime_include}/wasmtime/conf.h")
  message(FATAL_ERROR "cargo did not report the Wasmtime headers (got '${wasmtime_include}')")
endif()
if(NOT EXISTS "${quickjs_include}/quickjs.h")
  message(FATAL_ERROR "cargo did not report the QuickJS header (got '${quickjs_include}')")
endif()
if(NOT EXISTS "${curl_include}/curl/curl.h")
  message(FATAL_ERROR "cargo did not report the libcurl headers (got '${curl_include}')")
endif()
if(NOT EXISTS "${ada_include}/ada_c.h")
  message(FATAL_ERROR "cargo did not report the ada crate's source (got '${ada_include}')")
endif()
if(NOT EXISTS "${library}")
  message(FATAL_ERROR "cargo did not report the native static library (got '${library}')")
endif()

# file(COPY) keeps the files' timestamps, so a copy of unchanged headers rebuilds nothing; the
# old copies go first so a header dropped by a newer version does not linger.
file(REMOVE_RECURSE ${OUT_DIR}/include/wasmtime-c-api ${OUT_DIR}/include/quickjs
                    ${OUT_DIR}/include/curl ${OUT_DIR}/include/ada)
file(COPY ${wasmtime_include}/ DESTINATION ${OUT_DIR}/include/wasmtime-c-api)
file(COPY ${quickjs_include}/quickjs.h DESTINATION ${OUT_DIR}/include/quickjs)
file(COPY ${curl_include}/curl DESTINATION ${OUT_DIR}/include/curl)
file(COPY ${ada_include}/ada_c.h ${ada_include}/ada.h DESTINATION ${OUT_DIR}/include/ada)
file(COPY_FILE ${library} ${OUT_DIR}/libov_native.a ONLY_IF_DIFFERENT)
file(TOUCH ${OUT_DIR}/cargo.stamp)
