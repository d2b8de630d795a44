// The client's window against a bare Qt Widgets window with one label, each started as its own
// process on the same platform (the display if there is one, else offscreen): time from start
// to the first frame, resident memory after 5 s idle, and CPU time over the next 30 s idle. The
// client's window talks to the service's test build over temporary folders, as it talks to
// tarvonethd. Prints figures and their ratios; asserts nothing.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/support/service_process.h"

namespace {

struct Figures {
  double firstFrameMs = 0;
  long residentKb = 0;
  long idleCpuUs = 0;
};

long ResidentKb(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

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

Figures Measure(const QString& program, const QProcessEnvironment& env, int idleSeconds) {
  QProcess process;
  process.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  process.start(program, {});
  Figures figures;
  while (process.waitForReadyRead(20000)) {
    if (process.readAllStandardOutput().contains("first frame")) {
      figures.firstFrameMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      break;
    }
  }
  QThread::sleep(5);
  figures.residentKb = ResidentKb(process.processId());
  const long before = CpuMicroseconds(process.processId());
  QThread::sleep(static_cast<unsigned long>(idleSeconds));
  figures.idleCpuUs = CpuMicroseconds(process.processId()) - before;
  process.terminate();
  process.waitForFinished(20000);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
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

  const Figures client = Measure(QStringLiteral(TARVONETH_TEST_HOST), hostEnv, idleSeconds);
  const Figures bare = Measure(QStringLiteral(TARVONETH_BARE_WINDOW), env, idleSeconds);
  std::printf("platform: %s\n", env.value("QT_QPA_PLATFORM", "display").toUtf8().constData());
  std::printf("%-14s first frame %7.1f ms   resident %7ld kB   CPU us over %d s idle %7ld\n",
              "client", client.firstFrameMs, client.residentKb, idleSeconds, client.idleCpuUs);
  std::printf("%-14s first frame %7.1f ms   resident %7ld kB   CPU us over %d s idle %7ld\n",
              "bare window", bare.firstFrameMs, bare.residentKb, idleSeconds, bare.idleCpuUs);
  std::printf("ratio client/bare: first frame %.2f   resident %.2f   idle CPU %ld vs %ld us\n",
              client.firstFrameMs / bare.firstFrameMs,
              static_cast<double>(client.residentKb) / static_cast<double>(bare.residentKb),
              client.idleCpuUs, bare.idleCpuUs);
  return 0;
}
