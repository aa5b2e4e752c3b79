# The Debian package scripts/package makes (cpack in a build configured with METRONOME_PACKAGE):
# what cmake --install puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME metronome-widgets)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Widget engine of a metronome app: draws, taps and serves its widgets")
set(CPACK_PACKAGE_CONTACT "metronome-widgets maintainers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs and modules link: as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What they load or read by name, which dpkg-shlibdeps cannot see: the packages holding those
# files on this machine, so they follow the build's ICU and font folders.
if(METRONOME_PACKAGE)
  find_program(DPKG_QUERY dpkg-query REQUIRED)
  function(metronome_package_of pattern out)
    execute_process(COMMAND ${DPKG_QUERY} -S ${pattern} OUTPUT_VARIABLE owners RESULT_VARIABLE failed ERROR_QUIET)
    # "libicu72:amd64: /usr/lib/x86_64-linux-gnu/libicuuc.so.72"
    if(failed OR NOT owners MATCHES "^([^:, ]+)")
      message(FATAL_ERROR "no installed package holds ${pattern}; scripts/setup installs what the package needs")
    endif()
    list(APPEND ${out} ${CMAKE_MATCH_1})
    set(${out} ${${out}} PARENT_SCOPE)
  endfunction()

  # Opened on first use: ICU (the version the calendar was built against) and libsystemd (the bus).
  pkg_check_modules(PACKAGE_ICU REQUIRED QUIET icu-uc)
  string(REGEX MATCH "^[0-9]+" icu_major ${PACKAGE_ICU_VERSION})
  set(depends)
  metronome_package_of("*/libicuuc.so.${icu_major}" depends)
  metronome_package_of("*/libicui18n.so.${icu_major}" depends)
  metronome_package_of("*/libsystemd.so.0" depends)
  # The widget's two font families.
  metronome_package_of("${WIDGET_FONT_DIR_SANS}/*" depends)
  metronome_package_of("${WIDGET_FONT_DIR_MONO}/*" depends)
  # The fallback fonts, for scripts and emoji those two lack; and a session bus, without which
  # the programs still draw but do not hear each other.
  set(recommends)
  metronome_package_of("${WIDGET_FONT_DIR_CJK}/NotoSansCJK-Regular.ttc" recommends)
  metronome_package_of("${WIDGET_FONT_DIR_NOTO}/NotoSans*UI-Regular.ttf" recommends)
  metronome_package_of("${WIDGET_FONT_DIR_NOTO}/NotoSansHebrew-Regular.ttf" recommends)
  metronome_package_of("${WIDGET_FONT_DIR_NOTO}/NotoColorEmoji.ttf" recommends)
  metronome_package_of("*/bin/dbus-daemon" recommends)
  list(REMOVE_DUPLICATES depends)
  list(REMOVE_DUPLICATES recommends)
  list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
  message(STATUS "Package depends on ${CPACK_DEBIAN_PACKAGE_DEPENDS} and the linked libraries' packages; "
                 "recommends ${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
endif()

include(CPack)
