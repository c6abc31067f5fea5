# mlv_library(<name> <sources...>): a static library of the project over the given
# sources, its headers included from src/.
function(mlv_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
