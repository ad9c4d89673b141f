# The FDT documents of the business library: the library's version block, generated into the build
# tree (company, file description, major.minor.revision), which the information and parameter
# documents show.
set(KV_FDTBUSINESS_COMPANY "Brantovaler")
set(KV_FDTBUSINESS_DESCRIPTION "Kelvarion FDT 1.2 Business Object")
set(KV_FDTBUSINESS_VERSION_MAJOR 1)
set(KV_FDTBUSINESS_VERSION_MINOR 0)
set(KV_FDTBUSINESS_VERSION_REVISION 0)
configure_file(${CMAKE_CURRENT_LIST_DIR}/LibraryVersion.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/fdtbusiness/fdtxml/LibraryVersion.h @ONLY)
target_include_directories(KvFdtBusiness PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# Test doubles of the FDT documents (headers under fdtxml/tests/) for later folders' tests.
add_library(KvFdtXmlTestSupport INTERFACE)
target_link_libraries(KvFdtXmlTestSupport INTERFACE KvFdtBusiness)
kv_test_support(KvFdtXmlTestSupport)
