# SPDX-License-Identifier: MIT
# cmake --build BUILD --target uninstall: removes what the last installation
# from BUILD put there (install_manifest.txt, which cmake --install writes)
# and then the folders that installation made, once they are empty; folders
# that were there before are left, whatever they hold. Included before any
# install rule, so that the first thing an installation does is note which
# of its folders are not there yet (in BUILD/install_folders.txt).
set(DEMOS_INSTALL_FOLDERS ${DEMOS_INSTALL_BINDIR} ${DEMOS_INSTALL_DATADIR} ${CMAKE_INSTALL_LIBDIR}/vgademos
  ${CMAKE_INSTALL_MANDIR}/man6 ${CMAKE_INSTALL_DATAROOTDIR}/applications
  ${CMAKE_INSTALL_DATAROOTDIR}/metainfo ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
  ${CMAKE_INSTALL_DOCDIR})
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND DEMOS_INSTALL_FOLDERS ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(_record ${PROJECT_BINARY_DIR}/install_folders.txt)
install(CODE "
  set(_made)
  if(EXISTS \"${_record}\")
    file(STRINGS \"${_record}\" _made)
  endif()
  foreach(_folder ${DEMOS_INSTALL_FOLDERS})
    if(NOT IS_ABSOLUTE \"\${_folder}\")
      set(_folder \"\${CMAKE_INSTALL_PREFIX}/\${_folder}\")
    endif()
    set(_folder \"\$ENV{DESTDIR}\${_folder}\")
    # The folder and each of its parents that the installation will make.
    while(NOT EXISTS \"\${_folder}\" AND NOT \"\${_folder}\" STREQUAL \"/\")
      list(APPEND _made \"\${_folder}\")
      get_filename_component(_folder \"\${_folder}\" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES _made)
  list(JOIN _made \"\\n\" _text)
  file(WRITE \"${_record}\" \"\${_text}\\n\")
")

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt -DFOLDERS=${_record}
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall_files.cmake
  COMMENT "Removing the installed files"
  VERBATIM)
