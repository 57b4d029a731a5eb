# lp_moc(TARGET GLOB...): runs moc on the headers matching the globs that declare Q_OBJECT and adds
# the results to TARGET. Explicit moc steps (rather than AUTOMOC) so that a header added later is
# picked up by an existing build directory: each header is an ordinary custom command.
function(lp_moc target)
  set(_headers)
  foreach(_pattern ${ARGN})
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_pattern})
    foreach(_h ${_found})
      file(STRINGS ${_h} _q REGEX "Q_OBJECT")
      if(_q)
        list(APPEND _headers ${_h})
      endif()
    endforeach()
  endforeach()
  if(_headers)
    qt6_wrap_cpp(_mocs ${_headers} TARGET ${target})
    target_sources(${target} PRIVATE ${_mocs})
  endif()
endfunction()
