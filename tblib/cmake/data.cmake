# Engine data services: XML, data codec, preferences, string table, asset registry, platform services.
target_sources(tblib PRIVATE
  src/core/blowfish.cpp
  src/core/blowfish_tables.cpp
  src/core/datacodec.cpp
  src/core/xmlnode.cpp
  src/core/xmlreader.cpp
  src/core/stringtable.cpp
  src/platform/asset.cpp
  src/platform/asset_glue.cpp
  src/platform/prefs.cpp
  src/platform/datafiles.cpp
  src/platform/openurl.cpp
  src/platform/clipboard.cpp
  src/platform/screensaver.cpp
  src/platform/os/osdatafile.cpp
  src/platform/os/osclipboard.cpp)

# Hosting on X11; without Xlib no hosting window is ever a window.
if(TARGET X11::X11)
  target_sources(tblib PRIVATE src/platform/os/x11host.cpp)
  target_link_libraries(tblib PRIVATE X11::X11)
else()
  target_sources(tblib PRIVATE src/platform/os/x11host_none.cpp)
endif()

# libFuzzer targets (only with TB_FUZZ); they live here because the tests folder is not built then.
tb_add_fuzzer(fuzz_xml SOURCES ${PROJECT_SOURCE_DIR}/tests/data/fuzz_xml.cpp LIBS tblib)
tb_add_fuzzer(fuzz_codec SOURCES ${PROJECT_SOURCE_DIR}/tests/data/fuzz_codec.cpp LIBS tblib)
tb_add_fuzzer(fuzz_prefs SOURCES ${PROJECT_SOURCE_DIR}/tests/data/fuzz_prefs.cpp LIBS tblib)
tb_add_fuzzer(fuzz_stringtable SOURCES ${PROJECT_SOURCE_DIR}/tests/data/fuzz_stringtable.cpp LIBS tblib)
