# Sound: Ogg Vorbis sounds, the sound manager and its thread, streams, and the SDL-backed device.
target_sources(tblib PRIVATE
  src/platform/sound.cpp
  src/platform/oggsource.cpp
  src/platform/soundmanager.cpp
  src/platform/soundstream.cpp
  src/platform/os/ossound.cpp)
target_link_libraries(tblib PRIVATE PkgConfig::VORBIS PkgConfig::SDL2)
