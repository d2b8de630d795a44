// The product version block, in a section of its own so that the version reader finds it in the
// executable file.
#include "engine/qt/version_reader.h"

extern "C" __attribute__((used, section(".tarvoneth.version")))
const char kTarvonethProductVersion[] = TARVONETH_PRODUCT_VERSION;
