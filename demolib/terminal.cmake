target_sources(demolib PRIVATE src/terminal.cpp)
