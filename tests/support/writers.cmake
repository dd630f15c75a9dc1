# The writers of the game's file formats that need no test framework, in one
# library: the test suites reach them through test_support, and
# tools/make-sample-data writes its data folder with them (it builds without
# GoogleTest, -DVOSTREL_TESTS=OFF). tests/CMakeLists.txt leaves these files
# out of test_support's own sources.
set(vostrel_writer_sources
  ${CMAKE_SOURCE_DIR}/tests/support/ani_writer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/image_writers.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/mod2_writer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/prt_writer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/shared_data_writer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/wav_writer.cpp)
# The image writers make PNG (on zlib) and JPEG (libjpeg) files.
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
add_library(vostrel_writers STATIC ${vostrel_writer_sources})
target_include_directories(vostrel_writers PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vostrel_writers PUBLIC ZLIB::ZLIB JPEG::JPEG)
