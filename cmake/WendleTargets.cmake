# Warnings and sanitizers are set per target, never globally, so that third-party code built
# in this tree (whisper.cpp) keeps its own flags.
function(wendle_configure_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS)
  # Not in the sanitizer build: its instrumentation makes GCC's flow-based warnings
  # (-Wmaybe-uninitialized, -Warray-bounds) fire on correct code, and GCC's manual advises
  # against -Werror with sanitizers. The ordinary build of the same sources keeps them errors.
  if(WENDLE_WERROR AND NOT WENDLE_SANITIZE)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(WENDLE_SANITIZE)
    # Undefined behaviour stops the program, so a finding fails its test.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
