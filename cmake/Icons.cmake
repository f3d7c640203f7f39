# The desktop icons: the emblem that the artwork program draws, scaled without smoothing to each
# size of the hicolor icon theme (packaging/make_icons.cpp), installed as
# share/icons/hicolor/NxN/apps/vexlo-converter.png for the desktop entry's Icon=vexlo-converter.
# Included from window/CMakeLists.txt after the artwork command, whose emblem it reads.
set(VEXLO_ICON_SIZES 16 32 48 64 128 256)
set(VEXLO_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)

add_executable(vexlo_make_icons ${PROJECT_SOURCE_DIR}/packaging/make_icons.cpp)
target_link_libraries(vexlo_make_icons PRIVATE Qt6::Gui)
target_compile_options(vexlo_make_icons PRIVATE ${VEXLO_WARNINGS})

set(VEXLO_ICONS)
foreach(size IN LISTS VEXLO_ICON_SIZES)
    list(APPEND VEXLO_ICONS ${VEXLO_ICON_DIR}/hicolor/${size}x${size}/apps/vexlo-converter.png)
endforeach()
add_custom_command(
    OUTPUT ${VEXLO_ICONS}
    COMMAND vexlo_make_icons ${VEXLO_ARTWORK_DIR}/emblem.png ${VEXLO_ICON_DIR} ${VEXLO_ICON_SIZES}
    DEPENDS vexlo_make_icons ${VEXLO_ARTWORK_DIR}/emblem.png
    COMMENT "Scaling the emblem to the desktop icons")
add_custom_target(vexlo_icons ALL DEPENDS ${VEXLO_ICONS})

include(GNUInstallDirs)
install(DIRECTORY ${VEXLO_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
