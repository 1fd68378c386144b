# Online high scores: HTTP requests on worker threads, the high-score client and its local file.
target_sources(tblib PRIVATE
  src/hiscore/httprequest.cpp
  src/hiscore/hiscoreclient.cpp
  src/hiscore/hiscorefile.cpp
  src/platform/os/oshttp.cpp
  src/platform/os/osmodule.cpp)
target_link_libraries(tblib PRIVATE CURL::libcurl ${CMAKE_DL_LIBS})
