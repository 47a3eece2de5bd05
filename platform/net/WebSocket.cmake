# The WebSocket half of veltra_net (MessageWebSocket, DataReader, DataWriter),
# included from this folder's CMakeLists.txt.
target_sources(veltra_net PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WebSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebSocketStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebSocketThread.cpp
)
target_link_libraries(veltra_net PRIVATE Qt6::WebSockets)
