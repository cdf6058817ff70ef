# Installation and the Debian package built by scripts/build-deb (CPack):
# the program, its manual page, a desktop entry with its icon, and the
# coast-station and MID tables as read-only defaults of the data directory.
include(GNUInstallDirs)

install(TARGETS selvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(${CMAKE_SOURCE_DIR}/docs/selvane.1 ${CMAKE_BINARY_DIR}/selvane.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/selvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/selvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/selvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/samples/data/coaststn.txt ${CMAKE_SOURCE_DIR}/samples/data/mid_ccc.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/selvane)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/settings.md
              ${CMAKE_SOURCE_DIR}/docs/json-lines.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/selvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvane)
set(CPACK_PACKAGE_VENDOR "Selvane")
set(CPACK_PACKAGE_CONTACT "Selvane developers <selvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "receiver-decoder for maritime DSC, NAVTEX and DGPS radio data signals")
# CPack puts the summary first; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Selvane decodes VHF and MF/HF Digital Selective Calling, NAVTEX and DGPS (RTCM SC-104 v2) from receiver audio: a sound card, a WAV recording, or an SDR program on a pipe or by UDP. Message lines are shown, logged and sent on as NMEA 0183, JSON lines, MQTT and an RTCM stream for gpsd.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gpsd, mosquitto-clients, rtl-sdr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
