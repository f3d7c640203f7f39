# What `cmake --install <build> --prefix <dir>` puts under <dir>, and so what the Debian package
# (cmake/Package.cmake) holds under /usr:
#   bin/vexlo, lib/vexlo/libvexlo-imaging.so        the command line and its picture module
#   share/man/man1/vexlo.1.gz                       its manual page
#   share/bash-completion/completions/vexlo         its bash completion
#   share/doc/vexlo-converter/copyright, changelog.gz
# and when the window is built:
#   bin/vexlo-converter, share/man/man1/vexlo-converter.1.gz
#   share/applications/vexlo-converter.desktop      the menu entry
#   share/icons/hicolor/NxN/apps/vexlo-converter.png  its icon in six sizes (cmake/Icons.cmake)
#   share/metainfo/io.github.vexlo.converter.metainfo.xml  what software centres show
include(GNUInstallDirs)
set(VEXLO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VEXLO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vexlo-converter)

install(TARGETS vexlo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Qt half of vexlo, loaded on demand from this folder (relative to bin/, see VEXLO_MODULE_DIR).
install(TARGETS vexlo_imaging_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vexlo)
install(FILES ${VEXLO_PACKAGING_DIR}/vexlo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vexlo)
install(FILES ${VEXLO_PACKAGING_DIR}/copyright DESTINATION ${VEXLO_DOC_DIR})

# Manual pages and the changelog go in compressed, as Debian wants them; gzip -n keeps the
# name and time out of the file, so the same sources give the same package.
find_program(VEXLO_GZIP gzip)
set(VEXLO_MANUALS ${PROJECT_SOURCE_DIR}/docs/vexlo.1)
if(TARGET vexlo-converter)
    list(APPEND VEXLO_MANUALS ${PROJECT_SOURCE_DIR}/docs/vexlo-converter.1)
endif()
if(VEXLO_GZIP)
    set(VEXLO_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/compressed)
    set(VEXLO_COMPRESSED)
    foreach(source IN LISTS VEXLO_MANUALS ITEMS ${VEXLO_PACKAGING_DIR}/changelog)
        get_filename_component(name ${source} NAME)
        add_custom_command(
            OUTPUT ${VEXLO_COMPRESSED_DIR}/${name}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${VEXLO_COMPRESSED_DIR}/${name}
            COMMAND ${VEXLO_GZIP} -9 -n -f ${VEXLO_COMPRESSED_DIR}/${name}
            DEPENDS ${source}
            VERBATIM)
        list(APPEND VEXLO_COMPRESSED ${VEXLO_COMPRESSED_DIR}/${name}.gz)
    endforeach()
    add_custom_target(vexlo_compressed_docs ALL DEPENDS ${VEXLO_COMPRESSED})
    list(TRANSFORM VEXLO_MANUALS REPLACE "^.*/(.*)$" "${VEXLO_COMPRESSED_DIR}/\\1.gz")
    install(FILES ${VEXLO_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${VEXLO_COMPRESSED_DIR}/changelog.gz DESTINATION ${VEXLO_DOC_DIR})
else()
    install(FILES ${VEXLO_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${VEXLO_PACKAGING_DIR}/changelog DESTINATION ${VEXLO_DOC_DIR})
endif()

# This file is included after the window's folder has been added, so the target is known here
# when the window is built. The icons are installed with their rules in cmake/Icons.cmake.
if(TARGET vexlo-converter)
    install(TARGETS vexlo-converter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VEXLO_PACKAGING_DIR}/vexlo-converter.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${VEXLO_PACKAGING_DIR}/io.github.vexlo.converter.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The completion and the manual page say what `vexlo --help` says, with every option of the option
# table (tests/tools/option_words.cpp).
if(VEXLO_BUILD_TESTS)
    add_test(NAME vexlo_bash_completion
             COMMAND bash ${VEXLO_PACKAGING_DIR}/test_completion.sh $<TARGET_FILE:vexlo>
                     $<TARGET_FILE:vexlo_option_words> ${VEXLO_PACKAGING_DIR}/vexlo.bash-completion)
    add_test(NAME vexlo_manual_page
             COMMAND bash ${VEXLO_PACKAGING_DIR}/test_manual.sh $<TARGET_FILE:vexlo>
                     $<TARGET_FILE:vexlo_option_words> ${PROJECT_SOURCE_DIR}/docs/vexlo.1)
endif()
