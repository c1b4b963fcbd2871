# The Debian package: cpack -G DEB in a build folder makes xpassign_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME xpassign)
set(CPACK_PACKAGE_VENDOR "xpassign developers")
set(CPACK_PACKAGE_CONTACT "xpassign developers <xpassign@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY xpassign)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The programs need only the C and C++ runtime of the compiler that built them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
set(CPACK_PACKAGE_DESCRIPTION "xpassign assigns the crosspeaks of several NMR spectra of a \
protein to the residues of its sequence by a Monte Carlo annealing search. The package holds the \
programs, their manual pages and a worked example in /usr/share/xpassign/examples.")
include(CPack)
