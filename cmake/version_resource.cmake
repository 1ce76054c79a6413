# The Windows resources of a program: its version information (product,
# version and file description, from the VERSION of the project() line, the
# one place where the version is written) and, when given, its manifest.
#
#   add_version_resource(target "description" [MANIFEST template])
#
# The manifest template may name the version as @PROJECT_VERSION@.
function(add_version_resource target description)
  cmake_parse_arguments(ARG "" "MANIFEST" "" ${ARGN})
  set(VERSION_TARGET ${target})
  set(VERSION_FILE_NAME ${target}.exe)
  set(VERSION_DESCRIPTION "${description}")
  set(VERSION_MANIFEST "")
  if(ARG_MANIFEST)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${ARG_MANIFEST} ${manifest} @ONLY)
    # Resource 1 of type 24 (RT_MANIFEST): the manifest the loader reads for
    # an executable.
    set(VERSION_MANIFEST "1 24 \"${manifest}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(ARG_MANIFEST)
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
  endif()
endfunction()
