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
