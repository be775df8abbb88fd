# Installs the windows build's release package into PACKAGE, as scripts/build.sh does.
foreach(file module/qorZQUkr.ewk tools/ukrtts/ukrtts.exe windows_kit/host.exe windows_kit/qorold.dll
             windows_kit/qorzq.dll)
  if(NOT EXISTS ${WINDOWS_BUILD}/${file})
    message(FATAL_ERROR "${WINDOWS_BUILD}/${file} is missing: the emulated suite runs the windows preset's "
                        "files; build them first (scripts/test.sh windows emulated)")
  endif()
endforeach()
file(REMOVE_RECURSE ${PACKAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WINDOWS_BUILD} --prefix ${PACKAGE} --strip
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "installing ${WINDOWS_BUILD} into ${PACKAGE} failed")
endif()
