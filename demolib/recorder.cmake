# Recordings through FFmpeg's libraries (Debian libavformat-dev,
# libavcodec-dev, libswscale-dev, libavutil-dev).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswscale libavutil)
target_sources(demolib PRIVATE src/hosts/recorder/recorder.cpp)
target_link_libraries(demolib PRIVATE PkgConfig::FFMPEG)
