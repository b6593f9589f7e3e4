# SPDX-License-Identifier: MIT
# Recordings. The programs write .wav themselves (recorder_wav.cpp, with
# libsndfile as --audio-out does); every other kind comes from the recorder
# plugin, a module of its own linked with FFmpeg's libraries (Debian
# libavformat-dev, libavcodec-dev, libavutil-dev) that recorder_open.cpp
# loads with dlopen when such a recording starts, so that a run without one
# loads none of FFmpeg. -DDEMOS_RECORDER=OFF builds no plugin: those kinds
# are refused with the reason.
#
# The plugin is installed in LIBDIR/vgademos (the Debian package
# vgademos-recorder) and found relative to the program, so a moved
# installation still records; the build tree holds it at the same place
# relative to the programs (each in its folder NAME/).
set(DEMOS_RECORDER_FILE recorder.so)
set(DEMOS_RECORDER_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/vgademos)
if(IS_ABSOLUTE "${DEMOS_RECORDER_INSTALL_DIR}")
  set(_full ${DEMOS_RECORDER_INSTALL_DIR})
else()
  set(_full ${CMAKE_INSTALL_PREFIX}/${DEMOS_RECORDER_INSTALL_DIR})
endif()
file(RELATIVE_PATH DEMOS_RECORDER_FROM_BIN ${DEMOS_FULL_BINDIR} ${_full})
# A plugin of the same build only: the version and the checkout's state.
set(DEMOS_RECORDER_BUILD "${PROJECT_VERSION} ${DEMOS_GIT_DESCRIBE}")
string(STRIP "${DEMOS_RECORDER_BUILD}" DEMOS_RECORDER_BUILD)

demolib_layer(demolib_recorder SEES hardware picture ${DEMOS_HOST_VIEW_OF_RUN} hosts/recorder hosts/audio
  SOURCES src/hosts/recorder/recorder_open.cpp src/hosts/recorder/recorder_wav.cpp)
demolib_host(demolib_recorder)
target_link_libraries(demolib_recorder PUBLIC PkgConfig::SNDFILE ${CMAKE_DL_LIBS})
target_compile_definitions(demolib_recorder PRIVATE
  DEMOS_RECORDER_BUILD="${DEMOS_RECORDER_BUILD}" DEMOS_RECORDER_FILE="${DEMOS_RECORDER_FILE}")
if(NOT DEMOS_RECORDER)
  return()
endif()
target_compile_definitions(demolib_recorder PRIVATE
  DEMOS_RECORDER_FROM_BIN="${DEMOS_RECORDER_FROM_BIN}"
  DEMOS_RECORDER_INSTALLED="${_full}/${DEMOS_RECORDER_FILE}")
# The plugin calls back into the program for what must be the run's own
# (its files, the watchdog's progress, the text font): the programs export
# demolib's symbols to it.
target_link_options(demolib INTERFACE "LINKER:--export-dynamic-symbol=_ZN7demolib*"
  "LINKER:--export-dynamic-symbol=_ZNK7demolib*")

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)
demolib_layer(demolib_recorder_ffmpeg SEES hardware picture ${DEMOS_HOST_VIEW_OF_RUN} hosts/recorder
  hosts/audio SOURCES src/hosts/recorder/recorder.cpp)
set_target_properties(demolib_recorder_ffmpeg PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(demolib_recorder_ffmpeg PUBLIC PkgConfig::FFMPEG)
target_compile_definitions(demolib_recorder_ffmpeg PRIVATE
  DEMOS_RECORDER_BUILD="${DEMOS_RECORDER_BUILD}")

get_filename_component(_in_build ${PROJECT_BINARY_DIR}/programs/${DEMOS_RECORDER_FROM_BIN} ABSOLUTE)
string(FIND "${_in_build}/" "${PROJECT_BINARY_DIR}/" _inside)
if(NOT _inside EQUAL 0)
  message(WARNING "The recorder plugin's place relative to the programs (${DEMOS_RECORDER_FROM_BIN}) "
    "lies outside the build tree: the programs record video only once installed")
  set(_in_build ${PROJECT_BINARY_DIR}/recorder)
endif()
find_package(Threads REQUIRED)
add_library(vgademos_recorder MODULE $<TARGET_OBJECTS:demolib_recorder_ffmpeg>)
target_link_libraries(vgademos_recorder PRIVATE PkgConfig::FFMPEG Threads::Threads)
set_target_properties(vgademos_recorder PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${DEMOS_RECORDER_FILE}
  LIBRARY_OUTPUT_DIRECTORY ${_in_build})
install(TARGETS vgademos_recorder LIBRARY DESTINATION ${DEMOS_RECORDER_INSTALL_DIR})
