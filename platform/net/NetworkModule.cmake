# The network module on first use. A program with the target property
# VELTRA_NETWORK_ON_FIRST_USE links, in place of the module, a stub for each
# function the module exports: the first call to any of them loads the module
# (NetworkModule.cpp) and every stub jumps straight to its function from then
# on. Such a program exports the symbols of platform/core and platform/async
# that the module uses (the exports list), and links them in even where it
# does not call them itself. Every other program (tests, tools) links the
# module as a shared library. x86-64 only; elsewhere the property is ignored.
add_library(veltra_network_link INTERFACE)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(stubs_dir ${CMAKE_CURRENT_BINARY_DIR}/network_stubs)
  add_custom_command(
    OUTPUT ${stubs_dir}/NetworkStubs.cpp ${stubs_dir}/NetworkExports.list
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:veltra_network> -DOUT_DIR=${stubs_dir}
            -P ${CMAKE_CURRENT_LIST_DIR}/NetworkStubs.cmake
    DEPENDS veltra_network ${CMAKE_CURRENT_LIST_DIR}/NetworkStubs.cmake
    COMMENT "Stubs of the network module")
  add_library(veltra_network_stubs STATIC ${stubs_dir}/NetworkStubs.cpp ${CMAKE_CURRENT_LIST_DIR}/NetworkModule.cpp)
  target_compile_definitions(veltra_network_stubs PRIVATE VELTRA_NETWORK_MODULE="$<TARGET_FILE:veltra_network>")
  # Core and async after the stubs on the link line: the stubs name what the module takes from them.
  target_link_libraries(veltra_network_stubs PUBLIC veltra_async veltra_core ${CMAKE_DL_LIBS})
  target_link_options(veltra_network_stubs INTERFACE "LINKER:--dynamic-list=${stubs_dir}/NetworkExports.list")
  set_property(TARGET veltra_network_stubs APPEND PROPERTY INTERFACE_LINK_DEPENDS ${stubs_dir}/NetworkExports.list)
  target_link_libraries(veltra_network_link INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:VELTRA_NETWORK_ON_FIRST_USE>>,veltra_network_stubs,veltra_network>)
else()
  target_link_libraries(veltra_network_link INTERFACE veltra_network)
endif()
# What the module takes from the program, after it on the link line.
target_link_libraries(veltra_network INTERFACE veltra_async veltra_core)
