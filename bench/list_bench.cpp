// The server list with a short and a long list from the demo controller (2 and, by default,
// 5,000 servers over the flags' countries): the time from the press on "Change" to the first
// frame that shows rows, the render time of each frame while the whole list scrolls by, the
// growth of resident memory from before the press to the end of the scroll, and the flags read
// against the countries shown. The app's window as the tests build it, over the test agent; on
// the display there is (Xvfb through the xcb platform) or offscreen. Prints key=value lines;
// asserts nothing.
//
//   list_bench [LONG_COUNT [ROUNDS]]   (each list in a process of its own, medians of ROUNDS)
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/views/connection_view.h"
#include "app/views/flag_cache.h"
#include "app/views/main_page.h"
#include "app/views/page_stack.h"
#include "app/views/server_list_row.h"
#include "app/views/server_list_view.h"
#include "bench_figures.h"
#include "support/app_under_test.h"
#include "support/widget_probe.h"

namespace {

using nlohmann::json;

// Notes the end of the first frame that paints a row of the list: the paint of a row runs
// inside the window's frame, and a zero timer started there fires once that frame is done.
class FirstRowFrame final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !armed_ && qobject_cast<app::ServerListRow*>(watched)) {
      armed_ = true;
      QTimer::singleShot(0, this, [this] { done = true; });
    }
    return QObject::eventFilter(watched, event);
  }
  bool done = false;

 private:
  bool armed_ = false;
};

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

struct Figures {
  double openMs = 0;
  double frameP95Ms = 0;
  double frameMaxMs = 0;
  double framesWithin16 = 0;
  std::size_t frames = 0;
  long residentGrowthKb = 0;
  int flagLoads = 0;
  std::size_t countriesShown = 0;
  int openFlagLoads = 0;  // by the first frame, against the countries it shows
  std::size_t openCountriesShown = 0;
  int rowWidgets = 0;
};

Figures Measure(int count) {
  test_support::AppUnderTest::Options options;
  options.realListPage = true;
  const auto server = [](const char* idx, const char* name, const char* country, int port,
                         const char* interfaceName) {
    return json{{"idx", idx},
                {"server_name", name},
                {"country_code", country},
                {"public_ip", "203.0.113.10"},
                {"dns", "10.77.0.1"},
                {"port", port},
                {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
                {"server_status", 4},
                {"interface", interfaceName}};
  };
  options.servers = {server("1", "Seoul", "kr", 51820, "trvkr1"),
                     server("2", "Tokyo", "jp", 51821, "trvjp1")};
  test_support::AppUnderTest app(options);
  if (count > 2) {
    app.controller().restart(json{{"generated_servers", count - 2}});
  }
  app.load();
  app.window().show();
  if (!QTest::qWaitForWindowExposed(&app.window()) ||
      !test_support::waitFor([&] { return app.state().serverList().size() == count; })) {
    std::fprintf(stderr, "list_bench: the window did not show %d servers\n", count);
    return {};
  }
  QTest::qWait(300);  // the main screen settles

  const int loadsBefore = app::FlagCache::get().loads();
  const long residentBefore = bench::ResidentKb();
  FirstRowFrame firstFrame;
  qApp->installEventFilter(&firstFrame);
  QElapsedTimer clock;
  clock.start();
  test_support::click(app.view().mainPage()->connectionView()->serverRow());
  test_support::waitFor([&] { return firstFrame.done; });
  Figures figures;
  figures.openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  qApp->removeEventFilter(&firstFrame);

  app::PageStack& stack = *app.view().pageStack();
  test_support::waitFor([&] { return stack.pages().size() == 1 && !stack.busy(); });
  auto* list = qobject_cast<app::ServerListView*>(stack.pages().value(0));
  auto* scroll = list ? list->findChild<QScrollArea*>(QStringLiteral("serverList")) : nullptr;
  if (scroll == nullptr) {
    std::fprintf(stderr, "list_bench: no server list page\n");
    return figures;
  }
  // The refresh the page starts brings the same list again; the scroll starts after it.
  test_support::waitFor(
      [&] { return !list->findChild<QWidget*>(QStringLiteral("listProgress"))->isVisible(); });
  QTest::qWait(100);

  // One wheel notch a frame, top to bottom, as a user's fast scroll.
  QScrollBar* bar = scroll->verticalScrollBar();
  const QRect viewport(scroll->viewport()->mapTo(&app.window(), QPoint()),
                       scroll->viewport()->size());
  std::set<QString> shown;
  const auto noteShown = [&] {
    for (app::ServerListRow* row : list->rows()) {
      if (row->isVisible() && test_support::windowRect(row).intersects(viewport)) {
        shown.insert(row->flagCode());
      }
    }
  };
  noteShown();
  figures.openFlagLoads = app::FlagCache::get().loads() - loadsBefore;
  figures.openCountriesShown = shown.size();
  std::vector<double> frames;
  const int step = 3 * bar->singleStep();
  for (int value = bar->minimum(); value < bar->maximum();) {
    value = std::min(bar->maximum(), value + step);
    QElapsedTimer frame;
    frame.start();
    bar->setValue(value);
    QCoreApplication::sendPostedEvents();
    app.window().repaint();
    frames.push_back(static_cast<double>(frame.nsecsElapsed()) / 1e6);
    noteShown();
  }
  QCoreApplication::processEvents();
  figures.residentGrowthKb = bench::ResidentKb() - residentBefore;
  figures.frames = frames.size();
  figures.frameP95Ms = Percentile(frames, 0.95);
  figures.frameMaxMs = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
  figures.framesWithin16 =
      frames.empty() ? 1.0
                     : static_cast<double>(std::count_if(frames.begin(), frames.end(),
                                                         [](double ms) { return ms <= 16.0; })) /
                           static_cast<double>(frames.size());
  figures.flagLoads = app::FlagCache::get().loads() - loadsBefore;
  figures.countriesShown = shown.size();
  figures.rowWidgets = static_cast<int>(list->findChildren<app::ServerListRow*>().size());
  return figures;
}

void Print(int count, const Figures& figures) {
  std::printf("servers=%d\n", count);
  std::printf("open_ms=%.1f\n", figures.openMs);
  std::printf("frames=%zu\n", figures.frames);
  std::printf("frame_p95_ms=%.2f\n", figures.frameP95Ms);
  std::printf("frame_max_ms=%.2f\n", figures.frameMaxMs);
  std::printf("frames_within_16ms=%.3f\n", figures.framesWithin16);
  std::printf("resident_growth_kb=%ld\n", figures.residentGrowthKb);
  std::printf("flag_loads=%d\n", figures.flagLoads);
  std::printf("countries_shown=%zu\n", figures.countriesShown);
  std::printf("open_flag_loads=%d\n", figures.openFlagLoads);
  std::printf("open_countries_shown=%zu\n", figures.openCountriesShown);
  std::printf("row_widgets=%d\n", figures.rowWidgets);
}

// Runs this program for one list and returns its key=value lines.
std::map<std::string, double> RunOne(const QString& self, int count) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(self, {QStringLiteral("--one"), QString::number(count)});
  child.waitForFinished(300000);
  std::map<std::string, double> values;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const qsizetype equals = line.indexOf('=');
    bool number = false;
    const double value = line.mid(equals + 1).toDouble(&number);
    if (equals > 0 && number) {
      values[line.left(equals).toStdString()] = value;
    }
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // One list in this process: `list_bench --one COUNT`.
  if (argc == 3 && std::strcmp(argv[1], "--one") == 0) {
    QApplication application(argc, argv);
    Print(std::max(2, std::atoi(argv[2])), Measure(std::max(2, std::atoi(argv[2]))));
    return 0;
  }
  // Each list in a fresh process, ROUNDS times, the medians printed with "short_" and "long_".
  QCoreApplication application(argc, argv);
  const int longCount = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::printf("platform=%s\n", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "display" : "offscreen");
  std::map<std::string, double> medians[2];
  for (int which = 0; which < 2; ++which) {
    std::map<std::string, std::vector<double>> samples;
    for (int round = 0; round < rounds; ++round) {
      for (const auto& [key, value] :
           RunOne(QCoreApplication::applicationFilePath(), which == 0 ? 2 : longCount)) {
        samples[key].push_back(value);
      }
    }
    for (const auto& [key, values] : samples) {
      medians[which][key] = bench::SpreadOf(values).median;
    }
  }
  for (int which = 0; which < 2; ++which) {
    for (const auto& [key, value] : medians[which]) {
      std::printf("%s_%s=%g\n", which == 0 ? "short" : "long", key.c_str(), value);
    }
  }
  const double shortOpen = medians[0]["open_ms"];
  std::printf("open_ratio=%.2f\n", shortOpen > 0 ? medians[1]["open_ms"] / shortOpen : 0.0);
  std::printf("rounds=%d\n", rounds);
  return 0;
}
