# The conversion's folders are one static library each, linked bottom to top (ARCHITECTURE.md).
# Headers are included by folder ("colour/palette.h"), so the project folder cannot be an include
# directory of these libraries: it would show every folder to each of them. Instead each library's
# include directory holds one link, to its own folder, and a library sees another folder's headers
# only by linking it: an include of a higher folder fails to compile.
get_filename_component(VEXLO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(vexlo_folder_headers target scope folder)
    set(headers ${PROJECT_BINARY_DIR}/headers/${target})
    file(MAKE_DIRECTORY ${headers})
    file(CREATE_LINK ${VEXLO_SOURCE_ROOT}/${folder} ${headers}/${folder} SYMBOLIC)
    target_include_directories(${target} ${scope} ${headers})
endfunction()

# vexlo_folder_library(<target> <folder> <sources...>): no Qt, position independent in the native
# build (the conversion is also linked into the imaging module), our warnings (cmake/Warnings.cmake).
# The web build (web/CMakeLists.txt) adds the same folders.
function(vexlo_folder_library target folder)
    add_library(${target} STATIC ${ARGN})
    vexlo_folder_headers(${target} PUBLIC ${folder})
    if(NOT EMSCRIPTEN)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_compile_options(${target} PRIVATE ${VEXLO_WARNINGS})
endfunction()
