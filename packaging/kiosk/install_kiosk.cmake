# Run by `cmake --install` and cpack (packaging/CMakeLists.txt): writes the kiosk
# files, which name each other and the panel by their installed paths, with
# the prefix installed to. PANEL_KIOSK_SOURCE: this folder.
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(PANEL_KIOSK_PANEL "${CMAKE_INSTALL_PREFIX}/bin/panel-corvel")
set(PANEL_KIOSK_LAUNCHER "${CMAKE_INSTALL_PREFIX}/libexec/panel-corvel/panel-corvel-kiosk")
set(PANEL_KIOSK_WESTON_INI "${CMAKE_INSTALL_PREFIX}/share/panel-corvel/kiosk/weston.ini")
set(PANEL_KIOSK_DOC "${CMAKE_INSTALL_PREFIX}/share/doc/panel-corvel/README.md")
foreach(_file "weston.ini.in;${PANEL_KIOSK_WESTON_INI};644"
              "panel-corvel-kiosk.in;${PANEL_KIOSK_LAUNCHER};755"
              "panel-corvel-kiosk@.service.in;${CMAKE_INSTALL_PREFIX}/lib/systemd/system/panel-corvel-kiosk@.service;644"
              "panel-corvel-kiosk-weston@.service.in;${CMAKE_INSTALL_PREFIX}/lib/systemd/system/panel-corvel-kiosk-weston@.service;644")
  list(GET _file 0 _in)
  list(GET _file 1 _out)
  list(GET _file 2 _mode)
  set(_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(_mode STREQUAL "755")
    list(APPEND _permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  message(STATUS "Installing: $ENV{DESTDIR}${_out}")
  configure_file("${PANEL_KIOSK_SOURCE}/${_in}" "$ENV{DESTDIR}${_out}" @ONLY FILE_PERMISSIONS ${_permissions})
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${_out}")
endforeach()
