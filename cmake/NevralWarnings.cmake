# The compiler's warnings for the project's own targets, set on each target (never on the
# directory, so that nothing configured from outside the project inherits them). Called once,
# after every folder is added: a target added later gets its warnings without a line of its own.

set(NEVRAL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)

function(nevral_set_warnings directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${NEVRAL_WARNINGS})
    endif()
  endforeach()
  get_property(folders DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    nevral_set_warnings("${folder}")
  endforeach()
endfunction()
