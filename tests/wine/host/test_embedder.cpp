/*
 * Gives the host a test engine with a real child window as its view, in place of a full engine.
 * CreateViewController() records what the host asked for, then hands over a controller that owns
 * both engine and window, keeping plain pointers to them for the tests. Those pointers are valid
 * only while that controller lives.
 */
#include "host/test_embedder.h"

namespace wine_test {
namespace {

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateView(int width, int height) {
  // A window class can be registered only once per process under a given name, so the result is
  // kept for all later views.
  static const bool registered = [] {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = &ViewProc;
    viewClass.hInstance = ::GetModuleHandleW(nullptr);
    viewClass.lpszClassName = L"TARVONETH_TEST_VIEW";
    return ::RegisterClassW(&viewClass) != 0;
  }();
  if (!registered) {
    return nullptr;
  }
  // A child window needs a parent from the start: a message-only one until the host adopts it.
  return ::CreateWindowExW(0, L"TARVONETH_TEST_VIEW", L"view", WS_CHILD | WS_VISIBLE, 0, 0, width,
                           height, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// Destroys the view window with the controller, as an engine does.
class OwningViewController final : public engine::ViewController {
 public:
  OwningViewController(std::unique_ptr<engine::testing::TestEngine> engine, HWND view)
      : inner_(std::move(engine), view), view_(view) {}
  ~OwningViewController() override {
    // The host's window destroys its child windows along with itself, so the view may already be
    // gone.
    if (::IsWindow(view_)) {
      ::DestroyWindow(view_);
    }
  }
  engine::Engine* engine() override { return inner_.engine(); }
  engine::NativeWindow view() override { return inner_.view(); }
  std::optional<std::intptr_t> HandleTopLevelWindowProc(
      const engine::WindowMessage& message) override {
    return inner_.HandleTopLevelWindowProc(message);
  }

 private:
  engine::testing::TestViewController inner_;
  HWND view_;
};

}  // namespace

std::unique_ptr<engine::ViewController> TestEmbedder::CreateViewController(
    int width, int height, const engine::EngineProject& project) {
  viewWidth = width;
  viewHeight = height;
  appLibrary = project.appLibraryPath();
  // A controller with neither engine nor view stands for a failed start; the engine and view
  // members keep their earlier values.
  if (startFails) {
    return std::make_unique<engine::testing::TestViewController>(nullptr, nullptr);
  }
  auto testEngine = std::make_unique<engine::testing::TestEngine>();
  // The pointer is taken before ownership moves into the controller below.
  engine = testEngine.get();
  view = CreateView(width, height);
  return std::make_unique<OwningViewController>(std::move(testEngine), view);
}

}  // namespace wine_test
