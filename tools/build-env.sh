# Sourced by the build scripts (with KALEMBA_ROOT set): every C and C++ compilation goes through ccache when it is
# installed, keyed so that a clone in another folder reuses what an earlier clone compiled
# (paths below the repository root are hashed relative to it, the compiler by its content).
# Assembler files never go through it: the front-end blob's .incbin names a file whose bytes
# the preprocessed text does not hold.
# The caller sets KALEMBA_ROOT to the repository's root.
KALEMBA_CMAKE_LAUNCHER=
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$KALEMBA_ROOT"
  export CCACHE_COMPILERCHECK=content
  # Debug information names the working folder; without this each clone would miss.
  export CCACHE_NOHASHDIR=true
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  KALEMBA_CMAKE_LAUNCHER="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
