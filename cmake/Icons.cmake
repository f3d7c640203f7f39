# The desktop icons: the emblem that the artwork program draws, scaled without smoothing to each
# size of the hicolor icon theme (packaging/make_icons.cpp), installed as
# share/icons/hicolor/NxN/apps/vexlo-converter.png for the desktop entry's Icon=vexlo-converter.
# Also the web app's icons, into VEXLO_WEB_ICON_DIR: the web build has no Qt and takes copies kept
# in web/artwork/, which the window tests compare with these.
# Included from window/CMakeLists.txt after the artwork command, whose emblem it reads.
set(VEXLO_ICON_SIZES 16 32 48 64 128 256)
set(VEXLO_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(VEXLO_WEB_ICON_SIZES 48 96 192 512)
set(VEXLO_WEB_MASKABLE_ICON_SIZES 192 512)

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

set(VEXLO_WEB_ICONS)
foreach(size IN LISTS VEXLO_WEB_ICON_SIZES)
    list(APPEND VEXLO_WEB_ICONS ${VEXLO_WEB_ICON_DIR}/icon-${size}.png)
endforeach()
foreach(size IN LISTS VEXLO_WEB_MASKABLE_ICON_SIZES)
    list(APPEND VEXLO_WEB_ICONS ${VEXLO_WEB_ICON_DIR}/icon-maskable-${size}.png)
endforeach()
add_custom_command(
    OUTPUT ${VEXLO_WEB_ICONS}
    COMMAND vexlo_make_icons --web ${VEXLO_ARTWORK_DIR}/emblem.png ${VEXLO_WEB_ICON_DIR} ${VEXLO_WEB_ICON_SIZES}
    COMMAND vexlo_make_icons --maskable ${VEXLO_ARTWORK_DIR}/emblem.png ${VEXLO_WEB_ICON_DIR}
            ${VEXLO_WEB_MASKABLE_ICON_SIZES}
    DEPENDS vexlo_make_icons ${VEXLO_ARTWORK_DIR}/emblem.png
    COMMENT "Scaling the emblem to the web app's icons")
add_custom_target(vexlo_icons ALL DEPENDS ${VEXLO_ICONS} ${VEXLO_WEB_ICONS})

include(GNUInstallDirs)
install(DIRECTORY ${VEXLO_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
