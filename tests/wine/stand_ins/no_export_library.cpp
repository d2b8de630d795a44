// A loadable library that lacks the key library's export.
extern "C" __declspec(dllexport) int SomethingElse() {
  return 0;
}
