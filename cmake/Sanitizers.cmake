# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer for every target of the
# tree. The test script builds the unit tests this way in a tree of its own; the first finding
# ends the program with a report, so a test that triggers one fails.
option(TARVONETH_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(TARVONETH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
