# The drawing cases of the frame benchmark, one library for the benchmark
# (bench/) and for the test that checks its cases (tests/bench/); whichever
# folder comes first defines it. SDL2 and libjpeg are the peers.
if(NOT TARGET frame_cases)
  pkg_check_modules(FRAME_PEER_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
  pkg_check_modules(FRAME_PEER_JPEG REQUIRED IMPORTED_TARGET GLOBAL libjpeg)
  mergebox_test_library(frame_cases SOURCES ${PROJECT_SOURCE_DIR}/bench/frame/frame_cases.cpp OPTIMIZED
                        LIBS graphics PkgConfig::FRAME_PEER_SDL2 PkgConfig::FRAME_PEER_JPEG)
endif()
