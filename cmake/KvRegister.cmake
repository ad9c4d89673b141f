# kv_register_deliverable(TARGET): after TARGET (a deliverable library) is built,
# registers it with kvregsvr in the build tree's registry file, so that a built
# tree runs as installed (KV_REGISTRY=${PROJECT_BINARY_DIR}/registry.reg).
function(kv_register_deliverable target)
  add_dependencies(${target} kvregsvr)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env "KV_REGISTRY=${PROJECT_BINARY_DIR}/registry.reg"
            $<TARGET_FILE:kvregsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in ${PROJECT_BINARY_DIR}/registry.reg"
    VERBATIM)
endfunction()
