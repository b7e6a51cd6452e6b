# Installs grinbox@.service for the install prefix (cmake --install): the shipped file names
# run-door and the door under /usr; under any other prefix its ExecStart names them there,
# each path one quoted argument of sh on the command line as systemd reads it (as install.sh
# writes it). GRINBOX_UNIT is the shipped file, GRINBOX_LAUNCHER and GRINBOX_DOOR the two
# paths below the prefix.

# systemd_word(OUT TEXT): TEXT as one argument of a unit's command line: in double quotes,
# \ and " escaped, % doubled (a specifier otherwise) and $ doubled (a variable otherwise).
function(systemd_word out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "%" "%%" text "${text}")
  string(REPLACE "$" "$$" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# in_prefix(OUT PATH): PATH below the install prefix, unless it is a full path already.
function(in_prefix out path)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

file(READ "${GRINBOX_UNIT}" unit)
in_prefix(launcher "${GRINBOX_LAUNCHER}")
in_prefix(door "${GRINBOX_DOOR}")
set(shipped "ExecStart=/bin/sh /usr/libexec/grinbox/run-door /usr/bin/GRINV101\n")
if(NOT launcher STREQUAL "/usr/libexec/grinbox/run-door" OR NOT door STREQUAL "/usr/bin/GRINV101")
  string(ASCII 1 first)
  string(ASCII 31 last)
  string(ASCII 127 delete)
  if("${launcher}${door}" MATCHES "[${first}-${last}${delete}]")
    message(FATAL_ERROR "The install prefix holds a control character, which the service "
                        "could not name: ${CMAKE_INSTALL_PREFIX}")
  endif()
  systemd_word(launcher "${launcher}")
  systemd_word(door "${door}")
  string(REPLACE "${shipped}" "ExecStart=/bin/sh ${launcher} ${door}\n" unit "${unit}")
endif()
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system/grinbox@.service")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${unit}")
file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Listed with what cmake --install put in place, so make uninstall removes it too.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
