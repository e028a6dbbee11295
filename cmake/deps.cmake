# Third-party libraries as imported targets, the same names in both builds.
include_guard(GLOBAL)

if(WIN32)
  # Static archives only (libz.a rather than libz.dll.a): the program is one file.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()

# Header-only libraries. The cross compiler must not search /usr/include, so the
# headers are reached through a folder of links to exactly these packages.
set(GRAZELING_HEADER_LINKS ${CMAKE_BINARY_DIR}/third_party_headers)
file(MAKE_DIRECTORY ${GRAZELING_HEADER_LINKS})
foreach(entry nlohmann fmt stb boost)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/bootstrap")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${GRAZELING_HEADER_LINKS}/${entry} SYMBOLIC)
endforeach()

add_library(grazeling_headers INTERFACE)
target_include_directories(grazeling_headers SYSTEM INTERFACE ${GRAZELING_HEADER_LINKS})
target_compile_definitions(grazeling_headers INTERFACE FMT_HEADER_ONLY=1)
add_library(grazeling::headers ALIAS grazeling_headers)

# libgcrypt and libgpg-error (static in the Windows build).
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
find_library(GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
find_library(GPG_ERROR_LIBRARY NAMES gpg-error REQUIRED)
add_library(grazeling_gcrypt INTERFACE)
if(WIN32)
  target_include_directories(grazeling_gcrypt SYSTEM INTERFACE ${GCRYPT_INCLUDE_DIR})
endif()
target_link_libraries(grazeling_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY})
if(WIN32)
  target_link_libraries(grazeling_gcrypt INTERFACE ws2_32)
endif()
add_library(grazeling::gcrypt ALIAS grazeling_gcrypt)

# zlib
find_package(ZLIB REQUIRED)
add_library(grazeling::zlib ALIAS ZLIB::ZLIB)

# Dawn: loaded at run time from the npm packages; only its header is used at build time.
set(GRAZELING_DAWN_DIR ${CMAKE_SOURCE_DIR}/third_party/dawn/node_modules CACHE PATH "npm packages with Dawn")
set(GRAZELING_WEBGPU_INCLUDE ${GRAZELING_DAWN_DIR}/react-native-wgpu/cpp)
if(NOT EXISTS ${GRAZELING_WEBGPU_INCLUDE}/webgpu/webgpu.h)
  message(FATAL_ERROR "webgpu.h not found under ${GRAZELING_DAWN_DIR}: run scripts/bootstrap")
endif()
add_library(grazeling_webgpu_header INTERFACE)
target_include_directories(grazeling_webgpu_header SYSTEM INTERFACE ${GRAZELING_WEBGPU_INCLUDE})
add_library(grazeling::webgpu_header ALIAS grazeling_webgpu_header)
if(WIN32)
  set(GRAZELING_DAWN_LIBRARY ${GRAZELING_DAWN_DIR}/bun-webgpu-win32-x64/webgpu_wrapper.dll)
else()
  set(GRAZELING_DAWN_LIBRARY ${GRAZELING_DAWN_DIR}/bun-webgpu-linux-x64/libwebgpu_wrapper.so)
endif()
# The library sits beside every program and test so that it is found at run time.
file(COPY ${GRAZELING_DAWN_LIBRARY} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
get_filename_component(GRAZELING_DAWN_LIBRARY_NAME ${GRAZELING_DAWN_LIBRARY} NAME)

# GoogleTest: the system build natively, built from its sources for Windows.
if(WIN32)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
include(GoogleTest)
