# SPDX-License-Identifier: MIT
# Recordings through FFmpeg's libraries (Debian libavformat-dev,
# libavcodec-dev, libavutil-dev).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil)
demolib_layer(demolib_recorder SEES hardware picture ${DEMOS_HOST_VIEW_OF_RUN} hosts/recorder hosts/audio SOURCES
  src/hosts/recorder/recorder.cpp)
demolib_host(demolib_recorder)
target_link_libraries(demolib_recorder PUBLIC PkgConfig::FFMPEG)
