# install_with_binary(TEMPLATE DESTINATION): installs TEMPLATE (a file ending in
# .in, in the calling directory) with @NBSETUP_INSTALLED_BINARY@ replaced by the
# installed nbsetup. It is written at install time, when the prefix is known:
# cmake --install --prefix, or /usr in the Debian package.
include(GNUInstallDirs)

function(install_with_binary template destination)
  get_filename_component(name ${template} NAME_WLE)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${template})
  set(written ${CMAKE_CURRENT_BINARY_DIR}/${name})
  install(CODE "
    file(READ \"${source}\" text)
    string(REPLACE \"@NBSETUP_INSTALLED_BINARY@\"
           \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/nbsetup\" text \"\${text}\")
    file(WRITE \"${written}\" \"\${text}\")
    file(INSTALL \"${written}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\")
  ")
endfunction()
