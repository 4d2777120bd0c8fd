# Builds the layer probes (see CMakeLists.txt here): each builds only when
# its library sees exactly the libraries it links. If any fails, builds
# them one at a time to name each library whose walls are wrong.
string(REPLACE "," ";" probes "${PROBES}")
file(READ ${SUMMARY} summary)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probes}
    RESULT_VARIABLE result OUTPUT_VARIABLE together ERROR_VARIABLE together)
if(result EQUAL 0)
    message(STATUS "Every library sees what it links and nothing else:\n${summary}")
    return()
endif()

set(wrong "")
foreach(probe ${probes})
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${probe}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(APPEND wrong "${probe} did not build:\n${output}\n")
    endif()
endforeach()
if(NOT wrong)
    set(wrong "The probes did not build together, but each did alone:\n${together}\n")
endif()
message(FATAL_ERROR "${wrong}What each library should see:\n${summary}")
