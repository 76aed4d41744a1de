# Each subsystem folder is globbed so that adding a file needs no edit here.
# ferrow_glob(<var> <folder>...) collects the .cpp files of those folders (recursively).
function(ferrow_glob out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
