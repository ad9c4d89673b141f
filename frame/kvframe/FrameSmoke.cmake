# frame_smoke: runs kvframe as the run command does, on the build tree's registry with the fake
# DTM: an upload, a download of a changed tag, and a project saved, loaded and saved again in each
# persistence form.
#   cmake -DKVFRAME=... -DREGISTRY=... -DWORKDIR=... -P FrameSmoke.cmake
foreach(_var KVFRAME REGISTRY WORKDIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "FrameSmoke.cmake needs -D${_var}=...")
  endif()
endforeach()
set(ENV{KV_REGISTRY} "${REGISTRY}")
file(REMOVE_RECURSE "${WORKDIR}")
file(MAKE_DIRECTORY "${WORKDIR}")

# kvframe(EXPECT text... ARGS arg...): runs kvframe, which must succeed and print every text.
function(kvframe)
  cmake_parse_arguments(K "" "" "EXPECT;REFUSE;ARGS" ${ARGN})
  execute_process(COMMAND "${KVFRAME}" ${K_ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kvframe ${K_ARGS} exited with ${rc}\n${out}\n${err}")
  endif()
  foreach(_text IN LISTS K_EXPECT)
    string(FIND "${out}" "${_text}" _at)
    if(_at EQUAL -1)
      message(FATAL_ERROR "kvframe ${K_ARGS} did not print \"${_text}\"\n${out}")
    endif()
  endforeach()
  foreach(_text IN LISTS K_REFUSE)
    string(FIND "${out}" "${_text}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "kvframe ${K_ARGS} printed \"${_text}\"\n${out}")
    endif()
  endforeach()
endfunction()

kvframe(ARGS upload --dtm fake --device sim --latency 1
        EXPECT "<- IDtmEvents.OnUploadFinished(" "True)" "byteArray=\"0026\"")

# The frame's language reaches the DTM once it has its channel; the function document is followed
# by what a frame offers of it.
kvframe(ARGS functions --dtm fake --latency 1 --language 1031
        EXPECT "-> IDtm.SetLanguage(1031)" "functions a frame offers:\n  10009  Fake DTM: Reconnect\n")

# The new tag, 32 bytes of "S".
string(REPEAT "53" 32 _tag)
file(WRITE "${WORKDIR}/tag.xml"
     "<FDT><FakeDtmParameters><Parameter name=\"tag\" byteArray=\"${_tag}\"/></FakeDtmParameters></FDT>")
kvframe(ARGS download --dtm fake --latency 1 --parameters "${WORKDIR}/tag.xml" --verbose
        EXPECT "<- IDtmEvents.OnDownloadFinished(" "<WriteRequest slot=\"0\" index=\"18\"" "byteArray=\"${_tag}\"")

foreach(_kind bag stream storage)
  set(_project "${WORKDIR}/project-${_kind}.kvp")
  kvframe(ARGS --dtm fake --latency 1 --persist ${_kind} project "${_project}" upload
          EXPECT "-> IDtm.InitNew(" "frame: saved the project")
  if(NOT EXISTS "${_project}")
    message(FATAL_ERROR "kvframe saved no project to ${_project}")
  endif()
  kvframe(ARGS --dtm fake --latency 1 --persist ${_kind} project "${_project}" refresh
          EXPECT ".Load() = S_OK" "OnInvokedFunctionFinished(" "frame: saved the project"
          REFUSE "-> IDtm.InitNew(")
endforeach()
message(STATUS "frame_smoke: kvframe uploaded, downloaded and kept a project in three forms")
