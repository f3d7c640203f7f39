# Our warnings, for every target of ours, native and web alike. VEXLO_WERROR makes them errors
# (CI's builds).
option(VEXLO_WERROR "Treat our warnings as errors" OFF)
set(VEXLO_WARNINGS -Wall -Wextra -Wpedantic)
if(VEXLO_WERROR)
    list(APPEND VEXLO_WARNINGS -Werror)
    # GCC 12 under AddressSanitizer sees "maybe uninitialized" members inside libstdc++ (<regex>'s
    # std::function states) that its release builds do not: it stays a warning there.
    if(VEXLO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND VEXLO_WARNINGS -Wno-error=maybe-uninitialized)
    endif()
endif()
