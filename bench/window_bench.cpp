// The client's window against a bare Qt Widgets window with one label, each started as its own
// process on the same platform (the display if there is one, else offscreen): time from start
// to the first frame, resident memory after 5 s idle, and CPU time over the next N s idle. The
// bare window runs twice per round: as it is, and making one HTTPS request after its first frame
// (to a closed port on loopback), which loads the TLS library as the client's first request does.
// The client's window talks to the service's test build over temporary folders, as it talks to
// tarvonethd. N rounds, the three windows interleaved (each goes first in turn), so that all see
// the same machine; prints each round, then medians with their spread, and the ratios of the
// medians with the spread of the rounds' own ratios. Asserts nothing.
//
//   window_bench [idle seconds, default 30] [rounds, default 5]
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "bench_figures.h"
#include "service/support/service_process.h"

namespace {

using bench::Spread;
using bench::SpreadOf;

struct Figures {
  double firstFrameMs = 0;
  long residentKb = 0;
  long idleCpuUs = 0;
};

// Time on a CPU in microseconds over all the process's threads, from the scheduler's own
// nanosecond counts (the tick counts of /proc/PID/stat are 10 ms coarse: an idle window shows 0
// there whatever it does).
long CpuMicroseconds(qint64 pid) {
  long long nanoseconds = 0;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream file(tasks.filePath(task + QStringLiteral("/schedstat")).toStdString());
    long long taskNanoseconds = 0;
    file >> taskNanoseconds;
    nanoseconds += taskNanoseconds;
  }
  return static_cast<long>(nanoseconds / 1000);
}

Figures Measure(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& env, int idleSeconds) {
  QProcess process;
  process.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  Figures figures;
  while (process.waitForReadyRead(20000)) {
    if (process.readAllStandardOutput().contains("first frame")) {
      figures.firstFrameMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      break;
    }
  }
  QThread::sleep(5);
  figures.residentKb = bench::ResidentKb(std::to_string(process.processId()));
  const long before = CpuMicroseconds(process.processId());
  QThread::sleep(static_cast<unsigned long>(idleSeconds));
  figures.idleCpuUs = CpuMicroseconds(process.processId()) - before;
  process.terminate();
  process.waitForFinished(20000);
  return figures;
}

// One window's figures over the rounds, a line for people and one for scripts:
//   client       first frame    87.8 ms (80.1-95.3)   resident   59700 kB (59000-60100)   ...
//   window_client first_frame_ms=87.8 first_frame_ms_min=80.1 ... idle_cpu_us=120 ... rounds=5
void PrintWindow(const char* label, const char* key, const std::vector<Figures>& rounds,
                 int idleSeconds) {
  std::vector<double> frame, resident, cpu;
  for (const Figures& figures : rounds) {
    frame.push_back(figures.firstFrameMs);
    resident.push_back(static_cast<double>(figures.residentKb));
    cpu.push_back(static_cast<double>(figures.idleCpuUs));
  }
  const Spread f = SpreadOf(frame), r = SpreadOf(resident), c = SpreadOf(cpu);
  std::printf(
      "%-12s first frame %7.1f ms (%.1f-%.1f)   resident %7.0f kB (%.0f-%.0f)   "
      "CPU us over %d s idle %7.0f (%.0f-%.0f)\n",
      label, f.median, f.low, f.high, r.median, r.low, r.high, idleSeconds, c.median, c.low,
      c.high);
  std::printf(
      "window_%s first_frame_ms=%.1f first_frame_ms_min=%.1f first_frame_ms_max=%.1f "
      "resident_kb=%.0f "
      "resident_kb_min=%.0f resident_kb_max=%.0f idle_cpu_us=%.0f idle_cpu_us_min=%.0f "
      "idle_cpu_us_max=%.0f "
      "idle_seconds=%d rounds=%zu\n",
      key, f.median, f.low, f.high, r.median, r.low, r.high, c.median, c.low, c.high, idleSeconds,
      rounds.size());
}

// The ratio of the medians, and the lowest and highest of the rounds' own ratios.
void PrintRatio(const char* key, const std::vector<double>& client,
                const std::vector<double>& bare) {
  std::vector<double> perRound;
  for (size_t i = 0; i < client.size(); ++i) {
    if (bare[i] > 0) {
      perRound.push_back(client[i] / bare[i]);
    }
  }
  const double bareMedian = SpreadOf(bare).median;
  if (perRound.empty() || bareMedian <= 0) {
    return;
  }
  const Spread rounds = SpreadOf(perRound);
  std::printf("%s=%.2f %s_min=%.2f %s_max=%.2f ", key, SpreadOf(client).median / bareMedian, key,
              rounds.low, key, rounds.high);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains("DISPLAY") && !env.contains("WAYLAND_DISPLAY")) {
    env.insert("QT_QPA_PLATFORM", "offscreen");
  }
  QTemporaryDir folders;
  const std::filesystem::path root = folders.path().toStdString();
  for (const char* name : {"program", "instance"}) {
    std::filesystem::create_directories(root / name);
  }
  std::filesystem::create_directory_symlink(std::filesystem::path(TARVONETH_PROGRAM_DIR) / "data",
                                            root / "program" / "data");
  test_support::ServiceProcess service;
  if (!service.Start()) {
    std::fprintf(stderr, "window_bench: the service did not start:\n%s\n",
                 service.Output().c_str());
    return 1;
  }
  QProcessEnvironment hostEnv = env;
  hostEnv.insert("TARVONETH_TEST_PROGRAM", QString::fromStdString((root / "program").string()));
  hostEnv.insert("TARVONETH_TEST_AGENT_SOCKET", QString::fromStdString(service.socket().string()));
  hostEnv.insert("TARVONETH_TEST_INSTANCE", QString::fromStdString((root / "instance").string()));

  std::printf("platform: %s\n", env.value("QT_QPA_PLATFORM", "display").toUtf8().constData());
  std::vector<Figures> client, bare, bareHttps;
  const QStringList https{QStringLiteral("--https"), QStringLiteral("https://127.0.0.1:1/")};
  for (int round = 1; round <= rounds; ++round) {
    const std::function<void()> runs[] = {
        [&] {
          client.push_back(Measure(QStringLiteral(TARVONETH_TEST_HOST), {}, hostEnv, idleSeconds));
        },
        [&] {
          bare.push_back(Measure(QStringLiteral(TARVONETH_BARE_WINDOW), {}, env, idleSeconds));
        },
        [&] {
          bareHttps.push_back(
              Measure(QStringLiteral(TARVONETH_BARE_WINDOW), https, env, idleSeconds));
        },
    };
    // Each window goes first in turn.
    for (int i = 0; i < 3; ++i) {
      runs[(round - 1 + i) % 3]();
    }
    std::printf(
        "round %d: client first frame %.1f ms, resident %ld kB, idle CPU %ld us; "
        "bare window first frame %.1f ms, resident %ld kB, idle CPU %ld us; "
        "with one HTTPS request resident %ld kB\n",
        round, client.back().firstFrameMs, client.back().residentKb, client.back().idleCpuUs,
        bare.back().firstFrameMs, bare.back().residentKb, bare.back().idleCpuUs,
        bareHttps.back().residentKb);
    std::fflush(stdout);
  }
  std::printf("\nmedians over %d rounds (min-max):\n", rounds);
  PrintWindow("client", "client", client, idleSeconds);
  PrintWindow("bare window", "bare", bare, idleSeconds);
  PrintWindow("bare + HTTPS", "bare_https", bareHttps, idleSeconds);
  const auto column = [](const std::vector<Figures>& figures, auto member) {
    std::vector<double> values;
    for (const Figures& f : figures) {
      values.push_back(static_cast<double>(f.*member));
    }
    return values;
  };
  std::printf("window_ratio ");
  PrintRatio("first_frame", column(client, &Figures::firstFrameMs),
             column(bare, &Figures::firstFrameMs));
  PrintRatio("resident", column(client, &Figures::residentKb), column(bare, &Figures::residentKb));
  PrintRatio("resident_https", column(client, &Figures::residentKb),
             column(bareHttps, &Figures::residentKb));
  std::printf("rounds=%d\n", rounds);
  return 0;
}
