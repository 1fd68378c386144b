# Online high scores: HTTP requests on worker threads and the high-score client.
target_sources(tblib PRIVATE
  src/hiscore/httprequest.cpp
  src/platform/os/oshttp.cpp)
target_link_libraries(tblib PRIVATE CURL::libcurl)
