// A loadable library that lacks the key library's export.
extern "C" __attribute__((visibility("default"))) int SomethingElse() {
  return 0;
}
