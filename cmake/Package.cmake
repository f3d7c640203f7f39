# The Debian package of Vexlo Converter, made by `bash scripts/package.sh` (cpack -G DEB in a
# release build): everything the install rules (cmake/Install.cmake) put under /usr. Its Depends
# line is computed by dpkg-shlibdeps from the shared libraries that the programs and the picture
# module link, so `apt install ./vexlo-converter_VERSION_amd64.deb` brings in Qt and libjpeg.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexlo-converter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vexlo Converter developers")
# The same address stands in packaging/changelog.
set(CPACK_PACKAGE_CONTACT "Vexlo Converter developers <maintainers@vexlo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo to Commodore 64 hires FLI picture converter")
# scripts/package.sh configures the build for /usr too: the picture module then goes to
# /usr/lib/<multiarch>/vexlo, where it is private to the package.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vexlo-converter_1.0.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font the window asks for first that Debian has (window/window_font.cpp): its captions are
# laid out for it, and without it the window falls back to DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
# The summary above is the first line of the package's description, this its body.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vexlo Converter turns any photo into a real Commodore 64 picture: a hires FLI
bitmap with two colours in every 8 x 1 cell under a sprite overlay in one
colour, which it chooses by trying all 16. The result is saved as a .prg
program that loads and runs on a PAL C64 and shows the picture, or as a .raw
image of the C64's 16 KB video bank.

The package holds the desktop program vexlo-converter and the command line
vexlo, which makes the same conversion for batches and scripts.")

include(CPack)
