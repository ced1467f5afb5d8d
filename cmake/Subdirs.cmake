# Adds every direct sub-folder of the current source folder that has a
# CMakeLists.txt, so that each subsystem owns its own build file.
macro(kelmora_add_child_dirs)
  file(GLOB _kelmora_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _kelmora_children)
  foreach(_child ${_kelmora_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
