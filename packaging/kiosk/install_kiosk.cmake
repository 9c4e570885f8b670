# Run by `cmake --install` and cpack (packaging/CMakeLists.txt): writes the kiosk
# files, which name each other and the panel by their installed paths, with
# the prefix installed to. PANEL_KIOSK_SOURCE: this folder; PANEL_KIOSK_USER
# and PANEL_KIOSK_HOME: the package's own user for the kiosk and its home
# (packaging/debian/postinst.in makes it).
#
# Each compositor has two units from one template: one that runs as the
# package's user (panel-corvel-kiosk.service, panel-corvel-kiosk-weston.service)
# and one that runs as the user named after the @. Both carry the confinement
# of sandbox.in; they differ in the user, the folders it may write and the
# runtime folder of the Wayland display.
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(PANEL_KIOSK_PANEL "${CMAKE_INSTALL_PREFIX}/bin/panel-corvel")
set(PANEL_KIOSK_LAUNCHER "${CMAKE_INSTALL_PREFIX}/libexec/panel-corvel/panel-corvel-kiosk")
set(PANEL_KIOSK_WESTON_INI "${CMAKE_INSTALL_PREFIX}/share/panel-corvel/kiosk/weston.ini")
set(PANEL_KIOSK_DOC "${CMAKE_INSTALL_PREFIX}/share/doc/panel-corvel/README.md")
set(_units "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(READ "${PANEL_KIOSK_SOURCE}/sandbox.in" PANEL_KIOSK_SANDBOX)

# kiosk_file(TEMPLATE INSTALLED_PATH MODE): TEMPLATE of this folder, with the
# variables set at the time, written to INSTALLED_PATH under the prefix.
function(kiosk_file _in _out _mode)
  set(_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(_mode STREQUAL "755")
    list(APPEND _permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  message(STATUS "Installing: $ENV{DESTDIR}${_out}")
  configure_file("${PANEL_KIOSK_SOURCE}/${_in}" "$ENV{DESTDIR}${_out}" @ONLY FILE_PERMISSIONS ${_permissions})
  set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "$ENV{DESTDIR}${_out}" PARENT_SCOPE)
endfunction()

kiosk_file(weston.ini.in "${PANEL_KIOSK_WESTON_INI}" 644)
kiosk_file(panel-corvel-kiosk.in "${PANEL_KIOSK_LAUNCHER}" 755)

# The package's user. Its home is its state folder, made by systemd if
# missing and the one folder it may write: the panel saves its layout and
# brightness into .config/panel-corvel there.
set(PANEL_KIOSK_WHO "user ${PANEL_KIOSK_USER}")
set(PANEL_KIOSK_WHO_NOTE "It runs as
# the package's own user ${PANEL_KIOSK_USER}, made by the package (for a user
# of your own, the unit of the same name with @ and that user's name):")
string(REGEX REPLACE "^/var/lib/" "" _state "${PANEL_KIOSK_HOME}")
set(PANEL_KIOSK_USER_SETTINGS "User=${PANEL_KIOSK_USER}
Group=${PANEL_KIOSK_USER}
# Its home, the only folder it may write but for its runtime folder and /tmp.
StateDirectory=${_state}
ProtectHome=yes
RemoveIPC=yes
RuntimeDirectory=panel-corvel
RuntimeDirectoryMode=0700")
set(PANEL_KIOSK_RUNTIME_PATH /run/panel-corvel)
foreach(_unit "panel-corvel-kiosk;panel-corvel-kiosk-weston" "panel-corvel-kiosk-weston;panel-corvel-kiosk")
  list(GET _unit 0 _name)
  list(GET _unit 1 _other)
  set(PANEL_KIOSK_UNIT_EXAMPLE "${_name}.service")
  set(PANEL_KIOSK_OTHER_UNIT "${_other}.service")
  set(PANEL_KIOSK_CONFLICTS "${_other}.service")
  kiosk_file("${_name}.service.in" "${_units}/${_name}.service" 644)
endforeach()

# The user named after the @, with its own home and configuration: its home
# stays writable (the panel saves into its ~/.config/panel-corvel), other
# homes as far as their permissions let that user.
set(PANEL_KIOSK_WHO "user %i")
set(PANEL_KIOSK_WHO_NOTE "It runs as the user named after the @, not root (cage
# refuses to run as root), with that user's home and configuration; for the
# user pi:")
set(PANEL_KIOSK_USER_SETTINGS "User=%i
# That user's home stays writable: the panel saves its layout and
# brightness into ~/.config/panel-corvel.
ReadWritePaths=-/home
RuntimeDirectory=panel-corvel-%i
RuntimeDirectoryMode=0700")
set(PANEL_KIOSK_RUNTIME_PATH /run/panel-corvel-%i)
foreach(_unit "panel-corvel-kiosk;panel-corvel-kiosk-weston" "panel-corvel-kiosk-weston;panel-corvel-kiosk")
  list(GET _unit 0 _name)
  list(GET _unit 1 _other)
  set(PANEL_KIOSK_UNIT_EXAMPLE "${_name}@pi.service")
  set(PANEL_KIOSK_OTHER_UNIT "${_other}@.service")
  set(PANEL_KIOSK_CONFLICTS "${_other}@%i.service panel-corvel-kiosk.service panel-corvel-kiosk-weston.service")
  kiosk_file("${_name}.service.in" "${_units}/${_name}@.service" 644)
endforeach()
