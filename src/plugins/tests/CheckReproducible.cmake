# Draws the resources of every board again and compares them with the ones
# compiled into the plug-ins: the generator must give the same bytes each run.
#   -DPYTHON=... -DGENERATOR=... -DBUILT=<resources folder> -DSCRATCH=<folder> -DPRODUCTS=a;b
file(REMOVE_RECURSE "${SCRATCH}")
foreach(product IN LISTS PRODUCTS)
    execute_process(COMMAND "${PYTHON}" "${GENERATOR}" ${product} "${SCRATCH}/${product}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the generator failed for ${product}")
    endif()
    file(GLOB files RELATIVE "${SCRATCH}/${product}" "${SCRATCH}/${product}/*")
    foreach(name IN LISTS files)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
            "${SCRATCH}/${product}/${name}" "${BUILT}/${product}/${name}" RESULT_VARIABLE differs)
        if(NOT differs EQUAL 0)
            message(FATAL_ERROR "${product}/${name} came out different on a second run")
        endif()
    endforeach()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
