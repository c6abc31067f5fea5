# mlv_deploy_qt_beside(<target>): once <target> (the window's library) is linked, puts
# beside the programs what it needs at run time: Qt's DLLs, the Windows platform plugin
# and the style plugin in the folders Qt looks into next to the program, and the
# compiler's runtime DLLs that Qt and the window's library share. The build folder then
# runs as it is; an install lays out the same files.
function(mlv_deploy_qt_beside target)
  set(runtime_dlls "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND runtime_dlls "${path}")
  endforeach()

  set(qt_dlls $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
  set(plugin_folders platforms)
  set(plugins_platforms Qt6::QWindowsIntegrationPlugin)
  if(TARGET Qt6::QWindowsVistaStylePlugin)
    list(APPEND plugin_folders styles)
    set(plugins_styles Qt6::QWindowsVistaStylePlugin)
  endif()

  set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_dlls} ${runtime_dlls} ${out})
  install(FILES ${qt_dlls} ${runtime_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(folder ${plugin_folders})
    set(files "")
    foreach(plugin ${plugins_${folder}})
      list(APPEND files $<TARGET_FILE:${plugin}>)
    endforeach()
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/${folder}
         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${out}/${folder})
    install(FILES ${files} DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD ${commands} VERBATIM)
endfunction()
