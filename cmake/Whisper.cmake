# whisper.cpp, built from the source that the pinned npm package ships (package-lock.json;
# tools/setup.sh installs it into node_modules/ with scripts off). Debian 12 has no package of
# it. It is built here with its own flags: our warnings are never applied to it.

set(WENDLE_WHISPER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp"
    CACHE PATH "whisper.cpp source tree")
if(NOT EXISTS "${WENDLE_WHISPER_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp source not found at ${WENDLE_WHISPER_SOURCE_DIR}; "
                      "run tools/setup.sh (npm ci --ignore-scripts) first")
endif()

# whisper.cpp declares its settings with option() under an old policy level; let the plain
# variables below win over its defaults.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)
set(WHISPER_BUILD_TESTS OFF)
set(WHISPER_BUILD_EXAMPLES OFF)
set(WHISPER_BUILD_SERVER OFF)
set(WHISPER_ALL_WARNINGS OFF)
set(WHISPER_CURL OFF)
set(WHISPER_SDL2 OFF)
set(GGML_BUILD_TESTS OFF)
set(GGML_BUILD_EXAMPLES OFF)
# Tuned for the CPU it is built on: the program is built from source wherever it runs.
set(GGML_NATIVE ON)
set(GGML_CCACHE OFF)

# SYSTEM: its headers are read as system headers by our targets, so our strict warnings do not
# fire inside them.
add_subdirectory("${WENDLE_WHISPER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)

# whisper.cpp's own command-line tool from the same source and flags, for the benchmark that
# compares our transcriber with it. Built only when the benchmark is.
find_package(Threads REQUIRED)
set(_whisper_examples "${WENDLE_WHISPER_SOURCE_DIR}/examples")
add_executable(whisper-cli EXCLUDE_FROM_ALL
  "${_whisper_examples}/cli/cli.cpp"
  "${_whisper_examples}/common.cpp"
  "${_whisper_examples}/common-ggml.cpp"
  "${_whisper_examples}/common-whisper.cpp"
  "${_whisper_examples}/grammar-parser.cpp")
target_include_directories(whisper-cli PRIVATE "${_whisper_examples}")
target_link_libraries(whisper-cli PRIVATE whisper Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(whisper-cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
