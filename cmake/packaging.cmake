# The Debian package (cpack -G DEB, run by scripts/package): everything cmake --install puts
# under the prefix, installed under /usr. The library dependencies are found by dpkg-shlibdeps
# from the installed executables, so they follow whatever the build linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME w5-workshop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "W5 Workshop developers <w5-workshop@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Workshop tool for W5 LPG/CNG gas-injection controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects to a W5 family gas-injection ECU and its OBD adapter over the interface cable to \
read live values, configure, calibrate, diagnose, record and update the firmware. Includes \
the command-line tool w5-cli and the device simulator w5-simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# udev's rule, read by udev itself; the desktop entry and icons need nothing at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_STRIP_FILES ON)
include(CPack)
