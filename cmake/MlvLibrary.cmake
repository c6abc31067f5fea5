# mlv_library(<name> <sources...>): a static library over the given sources, or an
# interface library while a folder has none yet, so that dependents always link.
function(mlv_library name)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    set(${name}_scope PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    set(${name}_scope INTERFACE PARENT_SCOPE)
  endif()
endfunction()
