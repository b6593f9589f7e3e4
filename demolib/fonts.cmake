target_sources(demolib PRIVATE src/romfont.cpp)
