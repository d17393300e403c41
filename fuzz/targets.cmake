# The fuzz targets and the libraries each links, for the libFuzzer build
# (fuzz/) and the corpus replay in the test suite (tests/fuzz/):
#   brastelwick_each_fuzz_target(FUNCTION) calls FUNCTION(name libs...).
macro(brastelwick_each_fuzz_target function)
  # Models read from a plain file, and from a pack.
  cmake_language(CALL ${function} naf_fuzz geometry gl_real il_real)
  cmake_language(CALL ${function} naf_pack_fuzz geometry gl_real il_real)
  # The archive reader over arbitrary pack bytes and call scripts.
  cmake_language(CALL ${function} pack_fuzz archive)
  # Pictures through the texture load path and the slideshow's check.
  cmake_language(CALL ${function} picture_fuzz effects render platform gl_real il_real)
  # The window icon through its check and DevIL's ICO reader.
  cmake_language(CALL ${function} icon_fuzz window_icon_file il_real)
  # The music module through the sound callbacks and libopenmpt.
  cmake_language(CALL ${function} module_fuzz archive_sound platform gl_real il_real)
  # The credits morph's maps over arbitrary pictures.
  cmake_language(CALL ${function} morph_fuzz effects)
  # The command line.
  cmake_language(CALL ${function} command_line_fuzz shell_core)
endmacro()
