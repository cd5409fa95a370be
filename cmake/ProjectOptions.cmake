# The language standard and warnings per target, and the sanitizer builds.

# Every target of ours is C++20 without compiler extensions, and warns.
function(binaural_warnings target)
  set_target_properties(${target} PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
endfunction()

# address: AddressSanitizer + UndefinedBehaviorSanitizer; thread: ThreadSanitizer.
# Every report ends the process with a failure.
set(BINAURAL_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or empty")
set_property(CACHE BINAURAL_SANITIZE PROPERTY STRINGS "" address thread)
if(BINAURAL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(BINAURAL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT BINAURAL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BINAURAL_SANITIZE must be address, thread or empty")
endif()

# -O1 on the targets' own code in an unoptimised (Debug) sanitizer build.
function(binaural_sanitized_hot_code)
  if(BINAURAL_SANITIZE)
    foreach(target ${ARGN})
      if(TARGET ${target})
        target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1>)
      endif()
    endforeach()
  endif()
endfunction()

# The linker: lld where it is installed links the many test executables
# (Qt, gtest, sanitizers) in a fraction of the default's time; where the
# compiler cannot use it, the default linker stays. Not mold: Debian 12's
# (1.10) can start the read-only-after-relocation range inside a gap before
# the data when a one-byte thread-local sits at a page's end, and the
# sanitized binary then does not load.
set(BINAURAL_LINKER "lld" CACHE STRING "Linker for -fuse-ld= (lld, gold; empty: the compiler's default)")
if(BINAURAL_LINKER)
  include(CheckLinkerFlag)
  string(MAKE_C_IDENTIFIER "binaural_links_with_${BINAURAL_LINKER}" linker_works)
  check_linker_flag(CXX "-fuse-ld=${BINAURAL_LINKER}" ${linker_works})
  if(${linker_works})
    add_link_options(-fuse-ld=${BINAURAL_LINKER})
  else()
    message(STATUS "No ${BINAURAL_LINKER} linker for ${CMAKE_CXX_COMPILER}: the default links")
  endif()
endif()
