# Run at install time (install(SCRIPT)), when CMAKE_INSTALL_PREFIX is the prefix given to
# cmake --install: the desktop entry starts the program by its absolute installed path. KWin
# lends its fake-input keyboard (the paste into native Wayland programs on KDE) only to the
# program an entry names that way, with X-KDE-Wayland-Interfaces; a bare name is not enough.
# Set before it runs: WENDLE_DESKTOP_TEMPLATE, WENDLE_DESKTOP_STAGING (a file in the build
# folder), WENDLE_INSTALL_BINDIR and WENDLE_INSTALL_DATADIR (GNUInstallDirs' values).
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${WENDLE_INSTALL_${dir}}")
    set(${dir} "${WENDLE_INSTALL_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${WENDLE_INSTALL_${dir}}")
  endif()
endforeach()
set(program "${BINDIR}/wendle")
# Quoted always, as the Desktop Entry standard asks of a path with any of its reserved characters
# (a space, a quote of either kind, ...): inside double quotes ", `, $ and \ are escaped with a
# backslash and "%" is doubled; the whole line is then a string value, whose own escapes double
# every backslash and write line breaks and tabs as \n, \r and \t. As the autostart entry does.
string(REPLACE "\\" "\\\\" program "${program}")
foreach(reserved "\"" "`" "$")
  string(REPLACE "${reserved}" "\\${reserved}" program "${program}")
endforeach()
string(REPLACE "%" "%%" program "${program}")
set(program "\"${program}\"")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\n" "\\n" program "${program}")
string(REPLACE "\r" "\\r" program "${program}")
string(REPLACE "\t" "\\t" program "${program}")
set(WENDLE_EXEC "${program}")
configure_file("${WENDLE_DESKTOP_TEMPLATE}" "${WENDLE_DESKTOP_STAGING}" @ONLY)
file(INSTALL DESTINATION "${DATADIR}/applications" TYPE FILE
  FILES "${WENDLE_DESKTOP_STAGING}" RENAME wendle.desktop)
