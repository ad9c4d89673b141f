# kv_register_deliverable(TARGET): after TARGET (a deliverable library) is built,
# registers it with kvregsvr in the build tree's registry file, so that a built
# tree runs as installed (KV_REGISTRY=${PROJECT_BINARY_DIR}/registry.reg).
function(kv_register_deliverable target)
  set_property(GLOBAL APPEND PROPERTY KV_REGISTERED_DELIVERABLES ${target})
  add_dependencies(${target} kvregsvr)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env "KV_REGISTRY=${PROJECT_BINARY_DIR}/registry.reg"
            $<TARGET_FILE:kvregsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in ${PROJECT_BINARY_DIR}/registry.reg"
    VERBATIM)
endfunction()

# kv_all_deliverables_target(): the target KvAllDeliverables, built once every registered
# deliverable is built and registered; a test that creates objects by ProgID from the build tree's
# registry depends on it. Called once, after every deliverable group.
function(kv_all_deliverables_target)
  get_property(_deliverables GLOBAL PROPERTY KV_REGISTERED_DELIVERABLES)
  add_custom_target(KvAllDeliverables)
  add_dependencies(KvAllDeliverables ${_deliverables})
endfunction()
