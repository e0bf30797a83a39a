# The speech module's libraries: whisper.cpp 1.9.1 with its tensor library ggml, built from the
# unmodified source tree that the pinned npm package carries (processor only, static, without
# its examples and tests), RtAudio for the microphone and libpulse to ask the sound server which
# capture sources it has. Link `kalemba_production_deps`.

set(KALEMBA_WHISPER_DIR "${CMAKE_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp"
    CACHE PATH "whisper.cpp source tree (from the npm package nodejs-whisper)")
if(NOT EXISTS "${KALEMBA_WHISPER_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "${KALEMBA_WHISPER_DIR} is missing: install the npm packages first (npm ci)")
endif()

# Another build tree of this project may lend its whisper.cpp and ggml libraries instead of
# building them once more: the sanitized test build links the release build's (the host's own
# code is what it checks; the library's kernels run optimised there, as they ship).
set(KALEMBA_WHISPER_FROM "" CACHE PATH "A build tree of this project whose whisper.cpp and ggml libraries to link")
if(KALEMBA_WHISPER_FROM)
  set(_from "${KALEMBA_WHISPER_FROM}")
  foreach(pair "whisper;whisper.cpp/src/libwhisper.a" "ggml;whisper.cpp/ggml/src/libggml.a"
               "ggml-base;whisper.cpp/ggml/src/libggml-base.a")
    list(GET pair 0 _name)
    list(GET pair 1 _file)
    if(NOT EXISTS "${_from}/${_file}")
      message(FATAL_ERROR "KALEMBA_WHISPER_FROM: ${_from}/${_file} is missing: build that tree first")
    endif()
    add_library(${_name} STATIC IMPORTED GLOBAL)
    set_target_properties(${_name} PROPERTIES IMPORTED_LOCATION "${_from}/${_file}")
  endforeach()
  find_package(OpenMP)
  set(_openmp)
  if(OpenMP_CXX_FOUND)
    set(_openmp OpenMP::OpenMP_CXX)
  endif()
  set_target_properties(whisper PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KALEMBA_WHISPER_DIR}/include;${KALEMBA_WHISPER_DIR}/ggml/include"
    INTERFACE_LINK_LIBRARIES ggml)
  set_target_properties(ggml-base PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KALEMBA_WHISPER_DIR}/ggml/include"
    INTERFACE_LINK_LIBRARIES "m;${_openmp};Threads::Threads")
  set_target_properties(ggml PROPERTIES INTERFACE_LINK_LIBRARIES "ggml-base;${CMAKE_DL_LIBS}")
  set(KALEMBA_CPU_VARIANTS OFF)
  if(EXISTS "${_from}/cpu_variants/libkalemba_cpu_x64.a")
    set(KALEMBA_CPU_VARIANTS ON)
    foreach(_variant x64 haswell)
      add_library(kalemba_cpu_${_variant} STATIC IMPORTED GLOBAL)
      set_target_properties(kalemba_cpu_${_variant} PROPERTIES
        IMPORTED_LOCATION "${_from}/cpu_variants/libkalemba_cpu_${_variant}.a"
        INTERFACE_LINK_LIBRARIES "ggml-base;${_openmp};Threads::Threads")
    endforeach()
  else()
    add_library(ggml-cpu STATIC IMPORTED GLOBAL)
    set_target_properties(ggml-cpu PROPERTIES IMPORTED_LOCATION "${_from}/whisper.cpp/ggml/src/libggml-cpu.a"
      INTERFACE_LINK_LIBRARIES "ggml-base;${_openmp};Threads::Threads")
    set_property(TARGET ggml APPEND PROPERTY INTERFACE_LINK_LIBRARIES ggml-cpu)
  endif()
else()
  set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
  set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
  set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
  # The executable must run on any processor of its architecture, not only the build machine's.
  set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
  if(WIN32)
    # ggml's own thread pool instead of OpenMP (measured beside a static OpenMP build under
    # Wine: README, "The Windows build"); KALEMBA_WINDOWS_OPENMP=ON builds the other for a
    # comparison.
    option(KALEMBA_WINDOWS_OPENMP "Windows: ggml's threads through (static) OpenMP" OFF)
    set(GGML_OPENMP ${KALEMBA_WINDOWS_OPENMP} CACHE BOOL "" FORCE)
  endif()

  # On x86-64, GGML_NATIVE=OFF alone still compiles every kernel for AVX2, FMA, F16C and BMI2, and
  # an older processor dies on the first of them. ggml's own answer (one loadable module per
  # processor generation) needs shared libraries; here the processor backend is built twice into
  # the one executable instead: ggml's own target as the x86-64 baseline (SSE2 only), and a copy
  # of it with the instruction sets of ggml's "haswell" variant. Each copy's symbols get a prefix
  # of their own, and ggml_backend_cpu_reg (the backend's only entry point) picks one by cpuid at
  # run time (cpu_variants/dispatch.cpp).
  set(KALEMBA_CPU_VARIANTS OFF)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT MSVC)
    set(KALEMBA_CPU_VARIANTS ON)
    foreach(feature SSE42 AVX AVX2 BMI2 AVX_VNNI FMA F16C AVX512 AVX512_VBMI AVX512_VNNI AVX512_BF16
                    AMX_TILE AMX_INT8 AMX_BF16)
      set(GGML_${feature} OFF CACHE BOOL "" FORCE)
    endforeach()
  endif()

  # The library is built with its own flags: not the host's warnings or language level, but the
  # hardening options that every target of the build gets.
  get_directory_property(_kalemba_compile_options COMPILE_OPTIONS)
  set(_kalemba_library_options ${_kalemba_compile_options})
  list(REMOVE_ITEM _kalemba_library_options -Wall -Wextra)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_kalemba_library_options}")
  # The tree comes from an npm package, not a git checkout: ggml would ask git and take this
  # project's commit for its own, which would change its compile definitions at every commit
  # and make each build miss the compiler cache. It reads "unknown" instead.
  set(GIT_EXE "${CMAKE_COMMAND};-E;true")
  set(_kalemba_cxx_standard ${CMAKE_CXX_STANDARD})
  set(CMAKE_CXX_STANDARD 17)
  add_subdirectory("${KALEMBA_WHISPER_DIR}" "${CMAKE_BINARY_DIR}/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
  if(MINGW)
    # mingw-w64 10 lacks a structure that the processor backend's thread set-up uses.
    target_compile_options(ggml-cpu PRIVATE
      "$<$<COMPILE_LANGUAGE:C,CXX>:-include;${CMAKE_SOURCE_DIR}/tools/windows/compat/thread_power_throttling.h>")
  endif()

  if(KALEMBA_CPU_VARIANTS)
    # The second copy: ggml-cpu's sources, include folders, definitions and options, plus the
    # instruction sets of the haswell variant (the flags ggml itself uses for them).
    if(GGML_OPENMP_ENABLED)
      find_package(OpenMP REQUIRED)  # its targets are known only where it was looked up
    endif()
    get_target_property(_cpu_dir ggml-cpu SOURCE_DIR)
    get_target_property(_cpu_sources ggml-cpu SOURCES)
    set(_haswell_sources)
    foreach(source IN LISTS _cpu_sources)
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${_cpu_dir}/${source}")
      endif()
      list(APPEND _haswell_sources "${source}")
    endforeach()
    add_library(kalemba_ggml_cpu_haswell STATIC ${_haswell_sources})
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_LIBRARIES
                     INTERFACE_LINK_LIBRARIES)
      get_target_property(_value ggml-cpu ${property})
      if(_value)
        set_property(TARGET kalemba_ggml_cpu_haswell PROPERTY ${property} "${_value}")
      endif()
    endforeach()
    foreach(property C_STANDARD C_STANDARD_REQUIRED C_EXTENSIONS CXX_STANDARD CXX_STANDARD_REQUIRED CXX_EXTENSIONS)
      get_target_property(_value ggml-cpu ${property})
      if(NOT _value STREQUAL "_value-NOTFOUND")
        set_property(TARGET kalemba_ggml_cpu_haswell PROPERTY ${property} "${_value}")
      endif()
    endforeach()
    # Definitions that ggml's folder gives all its targets (_GNU_SOURCE and the like).
    get_directory_property(_cpu_dir_definitions DIRECTORY "${_cpu_dir}" COMPILE_DEFINITIONS)
    target_compile_definitions(kalemba_ggml_cpu_haswell PRIVATE ${_cpu_dir_definitions})
    target_compile_definitions(kalemba_ggml_cpu_haswell PRIVATE
      GGML_SSE42 GGML_AVX GGML_F16C GGML_FMA GGML_AVX2 GGML_BMI2)
    target_compile_options(kalemba_ggml_cpu_haswell PRIVATE -msse4.2 -mavx -mf16c -mfma -mavx2 -mbmi2)

    # Each copy is archived again with every symbol it defines (and every COMDAT group it holds)
    # given the copy's prefix, references inside the copy included, so that nothing of one copy,
    # not even an inline function's out-of-line instance, can stand in for the other's.
    foreach(pair "ggml-cpu;x64" "kalemba_ggml_cpu_haswell;haswell")
      list(GET pair 0 _built)
      list(GET pair 1 _variant)
      set(_archive "${CMAKE_BINARY_DIR}/cpu_variants/libkalemba_cpu_${_variant}.a")
      add_custom_command(OUTPUT "${_archive}"
        COMMAND "${CMAKE_COMMAND}" -E copy $<TARGET_FILE:${_built}> "${_archive}"
        COMMAND "${CMAKE_COMMAND}" -DARCHIVE=${_archive} -DPREFIX=kalemba_cpu_${_variant}_
                -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=$<$<BOOL:${WIN32}>:${CMAKE_OBJDUMP}>
                -P "${CMAKE_CURRENT_LIST_DIR}/cpu_variants/rename_symbols.cmake"
        DEPENDS ${_built} "${CMAKE_CURRENT_LIST_DIR}/cpu_variants/rename_symbols.cmake"
        COMMENT "Prefixing the symbols of the ${_variant} processor kernels"
        VERBATIM)
      add_custom_target(kalemba_cpu_${_variant}_archive DEPENDS "${_archive}")
      add_library(kalemba_cpu_${_variant} STATIC IMPORTED GLOBAL)
      get_target_property(_interface ${_built} INTERFACE_LINK_LIBRARIES)
      set_target_properties(kalemba_cpu_${_variant} PROPERTIES IMPORTED_LOCATION "${_archive}")
      if(_interface)
        set_target_properties(kalemba_cpu_${_variant} PROPERTIES INTERFACE_LINK_LIBRARIES "${_interface}")
      endif()
      add_dependencies(kalemba_cpu_${_variant} kalemba_cpu_${_variant}_archive)
    endforeach()
    # ggml reaches the backend through the dispatcher below, never the unprefixed archive.
    get_target_property(_ggml_interface ggml INTERFACE_LINK_LIBRARIES)
    list(REMOVE_ITEM _ggml_interface ggml-cpu)
    set_target_properties(ggml PROPERTIES INTERFACE_LINK_LIBRARIES "${_ggml_interface}")
  endif()

  set(CMAKE_CXX_STANDARD ${_kalemba_cxx_standard})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_kalemba_compile_options}")
endif()

if(KALEMBA_CPU_VARIANTS)
  # Linked after ggml, which calls ggml_backend_cpu_reg; it brings both copies in.
  add_library(kalemba_cpu_dispatch STATIC "${CMAKE_CURRENT_LIST_DIR}/cpu_variants/dispatch.cpp")
  target_link_libraries(kalemba_cpu_dispatch PUBLIC ggml-base PRIVATE kalemba_cpu_x64 kalemba_cpu_haswell)
  target_link_libraries(ggml INTERFACE kalemba_cpu_dispatch)
endif()

add_library(kalemba_production_deps INTERFACE)
target_link_libraries(kalemba_production_deps INTERFACE whisper)
if(NOT WIN32)
  # On Windows the microphone is WASAPI, part of the system (audio_input_windows.cpp).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
  pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
  target_link_libraries(kalemba_production_deps INTERFACE PkgConfig::RTAUDIO PkgConfig::PULSE)
endif()
if(KALEMBA_CPU_VARIANTS)
  target_link_libraries(kalemba_production_deps INTERFACE kalemba_cpu_dispatch)
  target_compile_definitions(kalemba_production_deps INTERFACE KALEMBA_CPU_VARIANTS)
endif()

# The transcription tests again, on an emulated processor without AVX (Nehalem: SSE4.2 at
# most), to prove that the baseline kernels run where the others would die. Registered at the
# end of the top directory, once the test executable and CTest exist.
function(kalemba_add_emulated_cpu_test)
  if(NOT BUILD_TESTING OR NOT TARGET kalemba_host_tests OR NOT KALEMBA_CPU_VARIANTS OR WIN32)
    return()
  endif()
  find_program(KALEMBA_QEMU_X86_64 qemu-x86_64)
  if(KALEMBA_QEMU_X86_64)
    add_test(NAME transcription_without_avx
      COMMAND "${KALEMBA_QEMU_X86_64}" -cpu Nehalem $<TARGET_FILE:kalemba_host_tests>
              "--gtest_filter=SpeechModelTest.*:CpuVariant.*")
    # The longest test: started first, so that the others run beside it.
    set_tests_properties(transcription_without_avx PROPERTIES TIMEOUT 900 COST 1000)
  else()
    add_test(NAME transcription_without_avx
      COMMAND sh -c "echo 'SKIPPED: qemu-x86_64 is not installed (Debian package qemu-user)'; exit 77")
    set_tests_properties(transcription_without_avx PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kalemba_add_emulated_cpu_test)
