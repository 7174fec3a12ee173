# cmake -DSOURCE=<tree> -DWORK=<scratch folder> -DGENERATOR=<generator> -P MissingDependencies.cmake
# Configures parts of the tree with a dependency hidden from find_package and checks that the
# configure step stops and names the Debian package; then leaves the needing component out.
file(REMOVE_RECURSE ${WORK})

# components: the tree's components with ',' between them.
function(configure name expect_success package components)
  string(REPLACE "," ";" components "${components}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${name} -G ${GENERATOR}
            "-DBRISQUEL_COMPONENTS=${components}" ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_success AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the configure step failed:\n${err}")
  endif()
  if(NOT expect_success)
    if(rc EQUAL 0)
      message(FATAL_ERROR "${name}: the configure step succeeded with a dependency missing:\n${out}")
    endif()
    string(REGEX REPLACE "[ \n]+" " " flat "${err}")
    string(FIND "${flat}" "Install the Debian package ${package}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${name}: the error does not name ${package}:\n${err}")
    endif()
  endif()
  message(STATUS "${name}: as expected")
endfunction()

configure(no-qt OFF qt6-base-dev common,designer/document -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON)
configure(no-svg OFF qt6-svg-dev common,platform/ui -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Svg=ON)
configure(no-benchmark OFF libbenchmark-dev common,bench/formatter -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
configure(qt-left-out ON "" common -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
file(REMOVE_RECURSE ${WORK})
