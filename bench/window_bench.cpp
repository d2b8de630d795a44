// The client's window against a bare Qt Quick window with one Text, each started as its own
// process on the same platform (the display if there is one, else offscreen): time from start
// to the first frame, resident memory after 5 s idle, and CPU ticks over the next 30 s idle.
// Prints figures and their ratios; asserts nothing.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct Figures {
  double firstFrameMs = 0;
  long residentKb = 0;
  long idleTicks = 0;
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

long CpuTicks(qint64 pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      utime = std::stol(field);
    if (i == 15)
      stime = std::stol(field);
  }
  return utime + stime;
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
  const long before = CpuTicks(process.processId());
  QThread::sleep(static_cast<unsigned long>(idleSeconds));
  figures.idleTicks = CpuTicks(process.processId()) - before;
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
  for (const char* name : {"program", "keys", "services", "logs", "instance"}) {
    std::filesystem::create_directories(root / name);
  }
  std::filesystem::create_directory_symlink(std::filesystem::path(TARVONETH_PROGRAM_DIR) / "data",
                                            root / "program" / "data");
  QProcessEnvironment hostEnv = env;
  hostEnv.insert("TARVONETH_TEST_PROGRAM", QString::fromStdString((root / "program").string()));
  hostEnv.insert("TARVONETH_TEST_KEY_STORE", QString::fromStdString((root / "keys").string()));
  hostEnv.insert("TARVONETH_TEST_SERVICES", QString::fromStdString((root / "services").string()));
  hostEnv.insert("TARVONETH_TEST_LOGS", QString::fromStdString((root / "logs").string()));
  hostEnv.insert("TARVONETH_TEST_INSTANCE", QString::fromStdString((root / "instance").string()));

  const Figures client = Measure(QStringLiteral(TARVONETH_TEST_HOST), hostEnv, idleSeconds);
  const Figures bare = Measure(QStringLiteral(TARVONETH_BARE_WINDOW), env, idleSeconds);
  std::printf("platform: %s\n", env.value("QT_QPA_PLATFORM", "display").toUtf8().constData());
  std::printf("%-14s first frame %7.1f ms   resident %7ld kB   CPU ticks over %d s idle %5ld\n",
              "client", client.firstFrameMs, client.residentKb, idleSeconds, client.idleTicks);
  std::printf("%-14s first frame %7.1f ms   resident %7ld kB   CPU ticks over %d s idle %5ld\n",
              "bare window", bare.firstFrameMs, bare.residentKb, idleSeconds, bare.idleTicks);
  std::printf("ratio client/bare: first frame %.2f   resident %.2f   idle ticks %ld vs %ld\n",
              client.firstFrameMs / bare.firstFrameMs,
              static_cast<double>(client.residentKb) / static_cast<double>(bare.residentKb),
              client.idleTicks, bare.idleTicks);
  return 0;
}
