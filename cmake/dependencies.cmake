# Third-party libraries, all from Debian packages (see scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(libzip REQUIRED)
find_package(ZLIB REQUIRED)
find_package(TBB REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
# libonig also exports the POSIX names regcomp, regexec and regfree (its own
# emulation). Loaded before the C library, it would take those names for the
# whole process: Mesa's GL driver, which matches its settings to the program
# name with regcomp, would get Oniguruma's, and under AddressSanitizer (whose
# regexec is bound to the C library's by symbol version) compiling with one
# and matching with the other hangs the window's start. Linked ahead of it,
# the C library keeps the POSIX names (passed through -Wl: the C++ driver
# moves a plain -lc to the end of the line).
get_target_property(_onig_libs PkgConfig::ONIG INTERFACE_LINK_LIBRARIES)
set_target_properties(PkgConfig::ONIG PROPERTIES INTERFACE_LINK_LIBRARIES "-Wl,-lc;${_onig_libs}")
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)

# OpenCV 4.6 on Debian 12 ships no CMake config for the split -dev packages.
find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
find_library(OPENCV_IMGCODECS_LIB opencv_imgcodecs REQUIRED)
find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
add_library(marl_opencv INTERFACE)
target_include_directories(marl_opencv SYSTEM INTERFACE "${OPENCV_INCLUDE_DIR}")
target_link_libraries(marl_opencv INTERFACE "${OPENCV_IMGCODECS_LIB}" "${OPENCV_IMGPROC_LIB}" "${OPENCV_CORE_LIB}")

find_path(CLIPPER_INCLUDE_DIR polyclipping/clipper.hpp REQUIRED)
find_library(CLIPPER_LIB polyclipping REQUIRED)
add_library(marl_clipper INTERFACE)
target_include_directories(marl_clipper SYSTEM INTERFACE "${CLIPPER_INCLUDE_DIR}")
target_link_libraries(marl_clipper INTERFACE "${CLIPPER_LIB}")

find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
find_library(HPDF_LIB hpdf REQUIRED)
add_library(marl_hpdf INTERFACE)
target_include_directories(marl_hpdf SYSTEM INTERFACE "${HPDF_INCLUDE_DIR}")
target_link_libraries(marl_hpdf INTERFACE "${HPDF_LIB}")

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(marl_asio INTERFACE)
target_include_directories(marl_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(marl_asio INTERFACE ASIO_STANDALONE)
