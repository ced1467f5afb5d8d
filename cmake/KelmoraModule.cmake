# kelmora_add_module(NAME SOURCES ... LIBS ... [FOR target])
# A module: a library the program opens with dlopen when it first needs it
# (platform/picture/ReaderModule), so that the libraries it links are not
# loaded at every start. It resolves the program's own code from the program
# that opens it (KELMORA_EXPORTS) and links no copy of the core. Modules are
# built into one folder of the build tree, where the build's programs find
# them, and installed beside the companion programs. FOR names the library
# whose programs open it (kelmora_core unless told), which the module is
# built with.
include(GNUInstallDirs)
set(KELMORA_MODULE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kelmora)
set(KELMORA_MODULE_BUILD_DIR ${CMAKE_BINARY_DIR}/modules)

function(kelmora_add_module name)
  cmake_parse_arguments(M "" "FOR" "SOURCES;LIBS" ${ARGN})
  if(NOT M_FOR)
    set(M_FOR kelmora_core)
  endif()
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${KELMORA_MODULE_BUILD_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  add_dependencies(${M_FOR} ${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${KELMORA_MODULE_DIR})
endfunction()
