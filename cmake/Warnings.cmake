# Our warnings, for every target of ours, native and web alike. VEXLO_WERROR makes them errors
# (CI's builds).
option(VEXLO_WERROR "Treat our warnings as errors" OFF)
set(VEXLO_WARNINGS -Wall -Wextra -Wpedantic)
if(VEXLO_WERROR)
    list(APPEND VEXLO_WARNINGS -Werror)
endif()
