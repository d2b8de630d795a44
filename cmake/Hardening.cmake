# The programs we ship are hardened as Debian builds its own (dpkg-buildflags' "hardening=+all"
# less PIE, which the whole tree has already): fortified libc calls where the compiler optimizes,
# a stack protector, and the relocations read-only with every symbol bound at load time. The
# sanitizer and fuzz trees leave them out: AddressSanitizer replaces the fortified calls.
if(NOT WIN32 AND NOT TARVONETH_SANITIZE AND NOT TARVONETH_FUZZ)
  # _FORTIFY_SOURCE warns without optimization, and warnings are errors.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
