# A Debian package of what `cmake --install` installs: `cpack -G DEB` in a
# build folder. The libraries it needs are found by dpkg-shlibdeps.

set(CPACK_PACKAGE_NAME binaural-beats)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Binaural Beats developers")
set(CPACK_PACKAGE_CONTACT "The Binaural Beats developers <developers@binauralbeats.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "binaural-beat tones over pink noise, with a sleep timer")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug symbols stay in the build folder, not in the package.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window opens without a sound server, but plays nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
# The long description: CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop application that plays two binaural voices over a bed of pink
noise, for listening on headphones. Each voice is a carrier tone whose left
and right ears differ slightly in pitch. Every setting has a slider and a
number field; a sleep timer stops the sound after whole minutes, and a level
meter shows what is sent to the sound server.

binaural-render writes the same sound to a WAV or FLAC file.")

# Where Debian keeps a package's licence.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/binaural-beats RENAME copyright)

include(CPack)
