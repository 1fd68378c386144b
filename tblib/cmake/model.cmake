# 3D display side, models and the movie host.
target_sources(tblib PRIVATE
  src/platform/flashhost.cpp)
