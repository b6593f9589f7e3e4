# SPDX-License-Identifier: MIT
# The generators (tables, the text font) run at build time, so they are built
# with the build machine's compiler in a nested project and imported here
# under their usual target names.
include(ExternalProject)
# The generators' inputs (the font source) are the build machine's files,
# not the target's system root.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
find_program(DEMOS_HOST_CXX NAMES c++ g++ clang++ REQUIRED
  DOC "The build machine's C++ compiler, for the build-time generators")
set(DEMOS_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(DEMOS_HOST_TOOLS gen_trig gen_points gen_textfont)
set(host_tool_files)
foreach(tool ${DEMOS_HOST_TOOLS})
  list(APPEND host_tool_files ${DEMOS_HOST_TOOLS_DIR}/tools/${tool})
endforeach()
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
  BINARY_DIR ${DEMOS_HOST_TOOLS_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${DEMOS_HOST_CXX}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_tool_files})
foreach(tool ${DEMOS_HOST_TOOLS})
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${DEMOS_HOST_TOOLS_DIR}/tools/${tool})
  add_dependencies(${tool} host_tools)
endforeach()
