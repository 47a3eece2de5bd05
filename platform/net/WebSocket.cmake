# The WebSocket half of the network module (MessageWebSocket, DataReader,
# DataWriter), included from this folder's CMakeLists.txt.
target_sources(veltra_network PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WebSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebSocketStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebSocketThread.cpp
)
target_link_libraries(veltra_network PRIVATE Qt6::WebSockets)
